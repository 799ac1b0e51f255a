/*
 * Sizes a top-level window for its screen. window_room takes room for the frame off the screen's
 * available area, fit_window bounds the size and the minimum by that room, and fit_to_screen
 * applies the result to the widget and centres the window when its size was cut.
 */
#include "forms/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tamsel {

namespace {

// Room left for a title bar and borders drawn by the system.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;

}  // namespace

WindowFit fit_window(QSize wanted, QSize minimum, QSize room)
{
    // With no screen known the room is empty, and bounding by it would shrink the window to
    // nothing.
    if (room.isEmpty()) return {wanted, minimum};
    return {wanted.boundedTo(room), minimum.boundedTo(room)};
}

QSize window_room(const QRect& available, bool framed)
{
    if (!framed) return available.size();
    return QSize(std::max(0, available.width() - kFrameWidth), std::max(0, available.height() - kFrameHeight));
}

void fit_to_screen(QWidget* window, QSize wanted, QSize minimum)
{
    const QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const bool framed = !window->windowFlags().testFlag(Qt::FramelessWindowHint);
    const WindowFit fit = fit_window(wanted, minimum, window_room(available, framed));
    window->setMinimumSize(fit.minimum);
    window->resize(fit.size);
    if (fit.size == wanted || available.isEmpty()) return;
    // Centring uses the outer size, frame included. For example, an available area of 1366×728 and
    // a wanted size of 1200×850 give a room of 1350×688 and a size of 1200×688. The outer size is
    // then 1216×728, placed 75 pixels from the left and 0 from the top.
    const QSize outer = fit.size + (framed ? QSize(kFrameWidth, kFrameHeight) : QSize());
    window->move(available.x() + std::max(0, (available.width() - outer.width()) / 2),
                 available.y() + std::max(0, (available.height() - outer.height()) / 2));
}

}  // namespace tamsel
