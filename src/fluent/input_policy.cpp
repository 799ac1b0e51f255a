#include "fluent/input_policy.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace fluent {

namespace {

// Owned by the widget it watches.
class WheelFilter final : public QObject {
    Q_OBJECT
public:
    WheelFilter(QWidget* widget, bool focused_takes) : QObject(widget), widget_(widget), focused_takes_(focused_takes)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An ignored wheel event travels on to the parents: the scroll area under the widget scrolls.
        if (watched == widget_ && event->type() == QEvent::Wheel && !(focused_takes_ && widget_->hasFocus())) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    QWidget* widget_;
    bool focused_takes_;
};

void filter_wheel(QWidget* widget, bool focused_takes)
{
    if (!widget || widget->findChild<WheelFilter*>(QString(), Qt::FindDirectChildrenOnly)) return;
    // A widget with wheel focus would take the focus from the very wheel event it is to let pass.
    if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new WheelFilter(widget, focused_takes));
}

// Owned by the widget it was made for; may also watch that widget's viewport.
class FileDropPass final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                // A refused drag entry is offered to the parents that take drops, up to the window.
                if (carriesFiles(static_cast<QDropEvent*>(event)->mimeData())) {
                    event->ignore();
                    return true;
                }
                return false;
            default:
                return false;
        }
    }
};

}  // namespace

void setWheelNeedsFocus(QWidget* widget)
{
    filter_wheel(widget, true);
}

void passWheel(QWidget* widget)
{
    filter_wheel(widget, false);
}

void passFileDrops(QWidget* widget)
{
    if (!widget || widget->findChild<FileDropPass*>(QString(), Qt::FindDirectChildrenOnly)) return;
    auto* filter = new FileDropPass(widget);
    widget->installEventFilter(filter);
    // A scrolling view gets its drags on the viewport; installed last, this filter runs before the view's own.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) area->viewport()->installEventFilter(filter);
}

bool carriesFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}

}  // namespace fluent

#include "input_policy.moc"
