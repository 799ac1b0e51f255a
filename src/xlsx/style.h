#pragma once

// The cell style model: plain value types, copied freely. A Style read from one workbook refers to nothing in it,
// so it can be changed, stored and written into another workbook (see WorkbookWriter).
//
// Defaults mirror the default cell of a new workbook (Calibri 11, no fill, no border, general alignment,
// "General", locked): a default-constructed Style writes as an unformatted cell.

#include <QString>
#include <QStringView>

#include <optional>

namespace tamsel::xlsx {

// A colour as the file states it, with its resolved RGB value.
//  - None: the file states no colour (the application's default applies).
//  - Auto: "automatic" (auto="1", or the system colours indexed 64 and 65); written as no colour.
//  - Rgb, Theme, Indexed: `argb` holds the resolved 0xAARRGGBB value (theme colours through the workbook's theme,
//    then the tint; indexed ones through the workbook's palette), so the writer can reproduce them as RGB.
struct Color {
    enum class Kind { None, Auto, Rgb, Theme, Indexed };
    Kind kind = Kind::None;
    quint32 argb = 0;
    int theme = -1;    // Theme: the theme colour index (0 light 1, 1 dark 1, 2 light 2, 3 dark 2, 4-9 accents, ...)
    int indexed = -1;  // Indexed: the palette index
    double tint = 0;   // Theme/Indexed/Rgb: the tint the file applies (-1..1), already part of `argb`

    // An opaque RGB colour from 0xRRGGBB.
    static Color from_rgb(quint32 rgb) { return Color{Kind::Rgb, 0xFF000000u | (rgb & 0xFFFFFFu)}; }
    // From six (RRGGBB) or eight (AARRGGBB) hexadecimal digits, an optional leading '#'; nullopt otherwise.
    static std::optional<Color> from_hex(QStringView hex);

    // True when the colour is a concrete one (Rgb, Theme or Indexed other than the automatic system colours).
    bool is_set() const { return kind == Kind::Rgb || kind == Kind::Theme || kind == Kind::Indexed; }
    // The resolved 0xRRGGBB (meaningful when is_set()).
    quint32 rgb() const { return argb & 0xFFFFFFu; }
    // "RRGGBB", upper case; "" when not set.
    QString hex() const;

    bool operator==(const Color&) const = default;
};

enum class Underline { None, Single, Double, SingleAccounting, DoubleAccounting };
enum class VerticalScript { Baseline, Superscript, Subscript };

struct Font {
    QString name = QStringLiteral("Calibri");
    double size = 11;  // points
    bool bold = false;
    bool italic = false;
    Underline underline = Underline::None;
    bool strike = false;
    VerticalScript script = VerticalScript::Baseline;
    Color color;
    bool outline = false;
    bool shadow = false;
    bool condense = false;
    bool extend = false;
    int family = 0;    // 0: not stated (1 roman, 2 swiss, 3 modern, 4 script, 5 decorative)
    int charset = -1;  // -1: not stated (134: GB2312, ...)
    QString scheme;    // "", "minor" or "major": with a scheme, spreadsheet applications show the theme's font

    bool operator==(const Font&) const = default;
};

// The pattern types in file order ("none", "solid", "mediumGray", ...).
enum class Pattern {
    None,
    Solid,
    MediumGray,
    DarkGray,
    LightGray,
    DarkHorizontal,
    DarkVertical,
    DarkDown,
    DarkUp,
    DarkGrid,
    DarkTrellis,
    LightHorizontal,
    LightVertical,
    LightDown,
    LightUp,
    LightGrid,
    LightTrellis,
    Gray125,
    Gray0625
};

// A pattern fill. For Solid the cell shows `foreground`; `background` only matters for the other patterns.
// Gradient fills are read as Pattern::None.
struct Fill {
    Pattern pattern = Pattern::None;
    Color foreground;
    Color background;

    // The usual coloured cell: a solid fill of `rgb` (0xRRGGBB).
    static Fill solid(quint32 rgb) { return Fill{Pattern::Solid, Color::from_rgb(rgb), {}}; }

    bool operator==(const Fill&) const = default;
};

// Line styles in file order ("none", "thin", "medium", ...).
enum class LineStyle {
    None,
    Thin,
    Medium,
    Dashed,
    Dotted,
    Thick,
    Double,
    Hair,
    MediumDashed,
    DashDot,
    MediumDashDot,
    DashDotDot,
    MediumDashDotDot,
    SlantDashDot
};

// One side of a border; a side "has a line" when style != None.
struct BorderEdge {
    LineStyle style = LineStyle::None;
    Color color;

    bool has_line() const { return style != LineStyle::None; }
    bool operator==(const BorderEdge&) const = default;
};

struct Border {
    BorderEdge left;
    BorderEdge right;
    BorderEdge top;
    BorderEdge bottom;
    BorderEdge diagonal;
    bool diagonal_up = false;
    bool diagonal_down = false;

    bool operator==(const Border&) const = default;
};

enum class HorizontalAlignment { General, Left, Center, Right, Fill, Justify, CenterContinuous, Distributed };
enum class VerticalAlignment { Bottom, Top, Center, Justify, Distributed };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::General;
    VerticalAlignment vertical = VerticalAlignment::Bottom;
    bool wrap = false;
    int rotation = 0;  // as stored: 0-90 counter-clockwise degrees, 91-180 for -1..-90 (clockwise), 255 vertical
    int indent = 0;
    bool shrink = false;
    int reading_order = 0;  // 0 context, 1 left-to-right, 2 right-to-left

    bool operator==(const Alignment&) const = default;
};

struct Protection {
    bool locked = true;
    bool hidden = false;

    bool operator==(const Protection&) const = default;
};

// A cell style: the six parts of a cell's format. `number_format` is the format code ("General", "0.00", "@",
// "yyyy-mm-dd", ...); built-in formats read from a file are given by their code (see builtin_number_format).
struct Style {
    Font font;
    Fill fill;
    Border border;
    Alignment alignment;
    QString number_format = QStringLiteral("General");
    Protection protection;

    bool operator==(const Style&) const = default;
};

// The code of a built-in number format id (0-49 and the East Asian date formats 50-58), "" for an id without one.
// Ids whose code depends on the reader's locale (5-8, 27-36, 50-58) give the Simplified Chinese codes.
QString builtin_number_format(int id);

// The built-in id whose code is exactly `code` among the locale-independent ones (0-4, 9-22, 37-40, 45-49), or -1.
int builtin_number_format_id(QStringView code);

// True for a number format that shows a date or a time: the built-in ids 14-22, 27-36, 45-47 and 50-58, and any
// other format whose code has a date or time letter (d, m, y, h, s; either case) outside quoted text, brackets
// ([Red], [$-804]...), backslash escapes and the _x / *x padding pairs. `id` may be -1 when only the code is known.
bool is_date_format(int id, QStringView code);

}  // namespace tamsel::xlsx
