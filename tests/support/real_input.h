#pragma once

// Wheel turns and drags delivered as the window system delivers them: to the top-level window at a point, marked
// spontaneous, so that Qt itself finds the widget under the pointer, gives the focus a wheel gives, and passes on
// what a widget refuses to its parents. Sending an event straight to a widget skips all of that.

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace tamsel::test {

inline bool deliver(QWidget* widget, QEvent* event)
{
    QSpontaneKeyEvent::setSpontaneous(event);
    return QApplication::instance()->notify(widget->window()->windowHandle(), event);
}

// Where the centre of `widget` lies in its top-level window.
inline QPoint centre_in_window(const QWidget* widget)
{
    return widget->mapTo(widget->window(), widget->rect().center());
}

// One notch of the wheel over the centre of `widget`: down (towards the user) for `notches` > 0.
inline void turn_wheel(QWidget* widget, int notches)
{
    const QPointF at = centre_in_window(widget);
    QWheelEvent event(at, widget->window()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    deliver(widget, &event);
}

// Drags `mime` over the centre of `widget` and lets go. True when the drop was accepted by whoever took it.
inline bool drop_on(QWidget* widget, const QMimeData& mime)
{
    const QPoint at = centre_in_window(widget);
    const auto refused = [widget] {
        QDragLeaveEvent leave;
        deliver(widget, &leave);
        return false;
    };
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    deliver(widget, &enter);
    if (!enter.isAccepted()) return refused();
    // The system sends the move as the entry was answered; the widget may still refuse it.
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    move.accept();
    deliver(widget, &move);
    if (!move.isAccepted()) return refused();
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    deliver(widget, &drop);
    return drop.isAccepted();
}

}  // namespace tamsel::test
