#pragma once

// Windows that fit the screen: each top-level window keeps its designed size and minimum wherever they fit, but
// never opens larger than the screen's available area (without the task bar) and never asks for a minimum larger
// than it.

#include <QRect>
#include <QSize>

class QWidget;

namespace tamsel {

struct WindowFit {
    QSize size;     // to open at
    QSize minimum;  // the smallest the user can make it
};

// `wanted` and `minimum`, each dimension bounded by `room`, the space a window's inside may take. An empty `room`
// (no screen known) changes nothing.
WindowFit fit_window(QSize wanted, QSize minimum, QSize room);

// The space inside a window's frame that `available` leaves; `framed` windows keep room for the system's title bar
// and borders, which are unknown before the window is first shown.
QSize window_room(const QRect& available, bool framed);

// Sizes the top-level `window` for the available area of the screen it opens on. When the wanted size did not fit,
// the window is also placed inside that area: the system's default placement could push its bottom off-screen.
void fit_to_screen(QWidget* window, QSize wanted, QSize minimum);

}  // namespace tamsel
