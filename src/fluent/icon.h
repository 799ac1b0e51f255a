#pragma once

// The icon set: SVG glyphs from the assets folder beside the program, rendered at the size and pixel ratio asked
// for and tinted for the current theme when they are drawn. A missing file gives an empty (null) icon.

#include <QColor>
#include <QIcon>
#include <QString>

#include "fluent/theme.h"

// Windows headers define DELETE as a macro; the member name is part of our interface.
#if defined(_WIN32) && defined(DELETE)
#undef DELETE
#endif

namespace fluent {

enum class FluentIcon {
    ADD,
    CAMERA,
    CHECKBOX,
    COMPLETED,
    DELETE,
    DOWN,
    EDIT,
    FOLDER,
    MOVE,
    PEOPLE,
    PHOTO,
    SAVE,
    SAVE_AS,
    SEARCH,
    SETTING,
    SYNC,
    UP,
    UPDATE,
    VIEW,
    // Used by the layer's own chrome and offered to pages as well.
    ACCEPT,
    ARROW_DOWN,
    CALENDAR,
    CANCEL,
    CHEVRON_DOWN,
    CHEVRON_LEFT,
    CHEVRON_RIGHT,
    CHEVRON_UP,
    CLOSE,
    DOCUMENT,
    HOME,
    INFO,
    MENU,
    MINIMIZE,
    MAXIMIZE,
    RESTORE,
    WARNING,
    ERROR_CIRCLE,
    INFO_FILLED,
    SUCCESS_FILLED,
    WARNING_FILLED,
    ERROR_FILLED,
};
inline constexpr int FLUENT_ICON_COUNT = int(FluentIcon::ERROR_FILLED) + 1;

// File name of the glyph in the icons folder ("add_20_regular.svg").
QString iconFileName(FluentIcon name);

// Folder the glyphs are read from: "assets/icons" beside the executable unless set otherwise (tests).
QString iconsDir();
void setIconsDir(const QString& dir);

// The glyph tinted with the text colour of `theme` (AUTO: of the theme current when it is drawn); disabled states
// use the disabled text colour.
QIcon icon(FluentIcon name, Theme theme = Theme::AUTO);

// The glyph in a fixed colour.
QIcon coloredIcon(FluentIcon name, const QColor& color);

// The glyph in the colour of text on an accent fill (primary buttons), following the theme.
QIcon onAccentIcon(FluentIcon name);

// True when the glyph file of `name` can be read.
bool iconAvailable(FluentIcon name);

}  // namespace fluent
