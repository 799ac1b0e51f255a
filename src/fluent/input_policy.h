#pragma once

// Where pointer input on a page goes. A wheel over a closed drop-down, or over a value widget (date field, number
// field) that the user is not working in, scrolls the page instead of changing the value. Text fields and tables take
// no dropped files: a file drop goes on to the window, which knows what files are for. Every widget of this layer that
// holds a value or text is set up this way; other widgets put on a page can be set up with the same two calls.

class QMimeData;
class QWidget;

namespace fluent {

// `widget` takes the wheel only while it has the keyboard focus; otherwise the wheel goes on to its parents, so
// the page under it scrolls. The wheel itself does not give it the focus.
void setWheelNeedsFocus(QWidget* widget);

// The wheel over `widget` always goes on to its parents, focused or not: for drop-downs, which the focus reaches
// by a mere pick from their list, so a hand scrolling the page would change the pick.
void passWheel(QWidget* widget);

// `widget` (and, for a scrolling view, its viewport) refuses drags that carry local files, so they reach the
// nearest parent that takes drops. Plain text and other drags stay with the widget.
void passFileDrops(QWidget* widget);

// True when `mime` carries at least one local file.
bool carriesFiles(const QMimeData* mime);

}  // namespace fluent
