/*
 * Parses a workbook's styles part into a Styles and answers per-cell-format queries on it.
 * Styles::read first reads the theme colours (or keeps the defaults), then StylesParser walks the
 * styleSheet children in any order, filling the font, fill, border, cell format and number format
 * tables. Colours are only recorded while reading. resolve() runs after the whole part is read,
 * turning theme and indexed references into ARGB with their tint, because the custom palette may
 * come after the elements that use it. Lookups clamp out-of-range indexes so every query returns a
 * usable value.
 */
#include "xlsx/styles.h"

#include "xlsx/package.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tamsel::xlsx {

using namespace Qt::StringLiterals;
using detail::xml_bool;
using detail::XmlPart;

namespace {

// The default indexed palette (0-63).
constexpr std::array<quint32, 64> kPalette{
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF, 0xFF0000,
    0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080,
    0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080,
    0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99,
    0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699,
    0x969696, 0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Theme colours in the order cells index them (light 1, dark 1, light 2, dark 2, accents 1-6, links), with the
// values of the default office theme for a workbook without a theme part.
constexpr std::array<quint32, 12> kDefaultTheme{0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
                                                0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};
// Element names of the theme's colour scheme, in the same order.
constexpr std::array<const char16_t*, 12> kThemeNames{u"lt1",     u"dk1",     u"lt2",     u"dk2",
                                                      u"accent1", u"accent2", u"accent3", u"accent4",
                                                      u"accent5", u"accent6", u"hlink",   u"folHlink"};

// Parses a whole integer; empty or malformed text gives `fallback`, so missing attributes and bad
// values are treated alike.
int to_int(QStringView s, int fallback)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : fallback;
}

// Infinite and NaN results are rejected along with malformed text, so no non-finite size or tint
// enters a style.
double to_double(QStringView s, double fallback)
{
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

// Base-16 parse; on failure `*ok` is false and the result is 0, so callers must check `ok` before
// trusting the value.
quint32 parse_hex(QStringView s, bool* ok)
{
    const uint v = s.toUInt(ok, 16);
    return *ok ? static_cast<quint32>(v) : 0;
}

// Lightens (tint > 0) or darkens (tint < 0) a colour in HLS space, as spreadsheet tints work.
quint32 apply_tint(quint32 argb, double tint)
{
    // A zero or non-finite tint returns the colour unchanged, and values outside -1..1 are clamped
    // before use.
    if (tint == 0 || !std::isfinite(tint)) return argb;
    tint = std::clamp(tint, -1.0, 1.0);
    const double r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0, b = (argb & 0xFF) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // The standard RGB-to-HLS conversion, with hue, saturation and lightness each in 0..1. Greys
    // (mx == mn) keep hue and saturation at 0.
    double h = 0, s = 0, l = (mx + mn) / 2;
    if (mx != mn) {
        const double d = mx - mn;
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        if (mx == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    // A negative tint scales lightness toward 0, a positive one moves it toward 1. Black with tint
    // 0.5 gets l = 0 * 0.5 + 0.5 = 0.5, which becomes grey 128 after rounding; white with tint
    // -0.25 gets l = 0.75, which becomes 191.
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    // Converts one channel back from HLS; `t` is the hue shifted by a third for red and blue and
    // wrapped into 0..1.
    auto hue = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    // With zero saturation all three channels equal the new lightness, so greys stay grey.
    double r2 = l, g2 = l, b2 = l;
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r2 = hue(p, q, h + 1.0 / 3);
        g2 = hue(p, q, h);
        b2 = hue(p, q, h - 1.0 / 3);
    }
    auto byte = [](double v) { return static_cast<quint32>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    // The alpha byte of the input is kept as it was; only the RGB bytes are replaced.
    return (argb & 0xFF000000u) | (byte(r2) << 16) | (byte(g2) << 8) | byte(b2);
}

// Maps `value` to the enum whose underlying value is its position in `names`, so each list must be
// written in the enum's declaration order. No match, including an empty value, gives `fallback`.
template <typename E>
E enum_of(QStringView value, std::initializer_list<const char16_t*> names, E fallback)
{
    int i = 0;
    for (const char16_t* name : names) {
        if (value == QStringView(name)) return static_cast<E>(i);
        ++i;
    }
    return fallback;
}

}  // namespace

// Reads styles.xml into a Styles; colours are resolved once the whole part (and its palette) is known.
class StylesParser final {
public:
    // Holds a reference to the Styles being filled and its own copy of the theme colours; the
    // parser must not outlive `styles`.
    StylesParser(Styles& styles, std::array<quint32, 12> theme) : s_(styles), theme_(theme) {}

    void parse(XmlPart& x)
    {
        // The root element must be styleSheet; unknown children below it are skipped, so sections
        // may appear in any order.
        if (!x.next_child() || x.xml().name() != u"styleSheet") x.fail(QStringLiteral("缺少 styleSheet 元素"));
        while (x.next_child()) {
            if (x.is(u"numFmts"))
                num_formats(x);
            else if (x.is(u"fonts"))
                list(x, u"font", s_.fonts_, [&] { s_.fonts_.push_back(font(x)); });
            else if (x.is(u"fills"))
                list(x, u"fill", s_.fills_, [&] { s_.fills_.push_back(fill(x)); });
            else if (x.is(u"borders"))
                list(x, u"border", s_.borders_, [&] { s_.borders_.push_back(border(x)); });
            else if (x.is(u"cellXfs"))
                list(x, u"xf", s_.xfs_, [&] { s_.xfs_.push_back(xf(x)); });
            else if (x.is(u"colors"))
                colors(x);
            else
                x.skip();
        }
        // Resolution has to wait until here: a colors section after fonts, fills or borders still
        // changes how their indexed colours resolve.
        resolve();
    }

private:
    // Reads the `item` children of one collection element through `read`; other children are
    // skipped. `records` is only used for its size, which is checked before each read so a table
    // never grows past kMaxStyleRecords.
    template <typename T, typename F>
    void list(XmlPart& x, QStringView item, const std::vector<T>& records, F&& read)
    {
        while (x.next_child()) {
            if (!x.is(item)) {
                x.skip();
                continue;
            }
            if (records.size() >= static_cast<std::size_t>(detail::kMaxStyleRecords))
                x.fail(QStringLiteral("样式过多"));
            read();
        }
    }

    void num_formats(XmlPart& x)
    {
        while (x.next_child()) {
            if (x.is(u"numFmt")) {
                if (s_.formats_.size() >= detail::kMaxStyleRecords) x.fail(QStringLiteral("样式过多"));
                const int id = to_int(x.attr("numFmtId"), -1);
                // A missing or negative numFmtId drops the entry. A repeated id replaces the
                // earlier code, since QHash::insert overwrites.
                if (id >= 0) s_.formats_.insert(id, x.attr("formatCode").toString());
            }
            // Called for every child, numFmt included, because only its attributes are read here.
            x.skip();
        }
    }

    Color color(XmlPart& x)
    {
        Color c;
        bool ok = false;
        // Order of precedence: auto, then rgb, then theme, then indexed. A malformed rgb leaves
        // the kind None and does not fall through to theme or indexed.
        if (xml_bool(x.attr("auto"), false)) {
            c.kind = Color::Kind::Auto;
        } else if (const QStringView rgb = x.attr("rgb"); !rgb.isEmpty()) {
            const quint32 v = parse_hex(rgb, &ok);
            if (ok) {
                c.kind = Color::Kind::Rgb;
                // Up to six digits are taken as RGB and made opaque; longer values are used as
                // ARGB, so "FF0000" and "FFFF0000" give the same colour.
                c.argb = rgb.size() <= 6 ? (0xFF000000u | v) : v;
            }
        } else if (const int theme = to_int(x.attr("theme"), -1); theme >= 0) {
            c.kind = Color::Kind::Theme;
            c.theme = theme;
        } else if (const int indexed = to_int(x.attr("indexed"), -1); indexed >= 0) {
            // Indexes 64 and 65 become Auto but keep their index; Auto colours are never resolved
            // or tinted.
            c.kind = indexed == 64 || indexed == 65 ? Color::Kind::Auto : Color::Kind::Indexed;
            c.indexed = indexed;
        }
        // The tint is recorded whatever the kind and is only applied later in resolve_one.
        c.tint = to_double(x.attr("tint"), 0);
        x.skip();
        return c;
    }

    Font font(XmlPart& x)
    {
        Font f;
        // The name is cleared so a font without a name element ends up with an empty name rather
        // than the Calibri default.
        f.name.clear();
        while (x.next_child()) {
            const QStringView val = x.attr("val");
            // Flag elements pass true as the fallback for `val`, so an element with no val turns
            // the property on.
            if (x.is(u"b"))
                f.bold = xml_bool(val, true);
            else if (x.is(u"i"))
                f.italic = xml_bool(val, true);
            else if (x.is(u"strike"))
                f.strike = xml_bool(val, true);
            else if (x.is(u"outline"))
                f.outline = xml_bool(val, true);
            else if (x.is(u"shadow"))
                f.shadow = xml_bool(val, true);
            else if (x.is(u"condense"))
                f.condense = xml_bool(val, true);
            else if (x.is(u"extend"))
                f.extend = xml_bool(val, true);
            else if (x.is(u"u"))
                f.underline =
                    val.isEmpty()
                        ? Underline::Single
                        : enum_of(val, {u"none", u"single", u"double", u"singleAccounting", u"doubleAccounting"},
                                  Underline::Single);
            else if (x.is(u"vertAlign"))
                f.script = enum_of(val, {u"baseline", u"superscript", u"subscript"}, VerticalScript::Baseline);
            else if (x.is(u"sz"))
                f.size = to_double(val, f.size);
            else if (x.is(u"name"))
                f.name = val.toString();
            else if (x.is(u"family"))
                f.family = to_int(val, 0);
            else if (x.is(u"charset"))
                f.charset = to_int(val, -1);
            else if (x.is(u"scheme"))
                f.scheme = val == u"none" ? QString() : val.toString();
            // Each child is consumed once: color() reads the color element to its end, and every
            // other element, including those handled above, is skipped here.
            if (x.is(u"color"))
                f.color = color(x);  // reads to the element's end
            else
                x.skip();
        }
        return f;
    }

    Fill fill(XmlPart& x)
    {
        Fill f;
        while (x.next_child()) {
            // Only patternFill is read, so a gradient fill leaves the Fill at its defaults. If
            // several patternFill children appear, the last one's pattern wins.
            if (!x.is(u"patternFill")) {
                x.skip();  // gradient fills are not modelled
                continue;
            }
            f.pattern = enum_of(
                x.attr("patternType"),
                {u"none", u"solid", u"mediumGray", u"darkGray", u"lightGray", u"darkHorizontal", u"darkVertical",
                 u"darkDown", u"darkUp", u"darkGrid", u"darkTrellis", u"lightHorizontal", u"lightVertical",
                 u"lightDown", u"lightUp", u"lightGrid", u"lightTrellis", u"gray125", u"gray0625"},
                Pattern::None);
            // The colour children are read inside patternFill; anything else in it is skipped.
            while (x.next_child()) {
                if (x.is(u"fgColor"))
                    f.foreground = color(x);
                else if (x.is(u"bgColor"))
                    f.background = color(x);
                else
                    x.skip();
            }
        }
        return f;
    }

    BorderEdge edge(XmlPart& x)
    {
        BorderEdge e;
        // A missing or unknown style attribute gives LineStyle::None, so the edge has no line even
        // if it has a colour.
        e.style =
            enum_of(x.attr("style"),
                    {u"none", u"thin", u"medium", u"dashed", u"dotted", u"thick", u"double", u"hair", u"mediumDashed",
                     u"dashDot", u"mediumDashDot", u"dashDotDot", u"mediumDashDotDot", u"slantDashDot"},
                    LineStyle::None);
        while (x.next_child()) {
            if (x.is(u"color"))
                e.color = color(x);
            else
                x.skip();
        }
        return e;
    }

    Border border(XmlPart& x)
    {
        Border b;
        b.diagonal_up = xml_bool(x.attr("diagonalUp"), false);
        b.diagonal_down = xml_bool(x.attr("diagonalDown"), false);
        while (x.next_child()) {
            // start and end are read as left and right, so either spelling fills the same side; if
            // both appear, the later one wins.
            if (x.is(u"left") || x.is(u"start"))
                b.left = edge(x);
            else if (x.is(u"right") || x.is(u"end"))
                b.right = edge(x);
            else if (x.is(u"top"))
                b.top = edge(x);
            else if (x.is(u"bottom"))
                b.bottom = edge(x);
            else if (x.is(u"diagonal"))
                b.diagonal = edge(x);
            else
                x.skip();
        }
        return b;
    }

    Styles::Xf xf(XmlPart& x)
    {
        Styles::Xf f;
        // Missing, malformed or negative ids all become 0, so style() only has to check the upper
        // bound.
        f.number_format = std::max(0, to_int(x.attr("numFmtId"), 0));
        f.font = std::max(0, to_int(x.attr("fontId"), 0));
        f.fill = std::max(0, to_int(x.attr("fillId"), 0));
        f.border = std::max(0, to_int(x.attr("borderId"), 0));
        while (x.next_child()) {
            if (x.is(u"alignment")) {
                Alignment& a = f.alignment;
                a.horizontal = enum_of(x.attr("horizontal"),
                                       {u"general", u"left", u"center", u"right", u"fill", u"justify",
                                        u"centerContinuous", u"distributed"},
                                       HorizontalAlignment::General);
                a.vertical = enum_of(x.attr("vertical"), {u"bottom", u"top", u"center", u"justify", u"distributed"},
                                     VerticalAlignment::Bottom);
                a.wrap = xml_bool(x.attr("wrapText"), false);
                // Ranges are enforced at read time: rotation 0..255, indent 0..250 and reading
                // order 0..2, matching the Alignment field comments.
                a.rotation = std::clamp(to_int(x.attr("textRotation"), 0), 0, 255);
                a.indent = std::clamp(to_int(x.attr("indent"), 0), 0, 250);
                a.shrink = xml_bool(x.attr("shrinkToFit"), false);
                a.reading_order = std::clamp(to_int(x.attr("readingOrder"), 0), 0, 2);
            } else if (x.is(u"protection")) {
                // Without a protection element, the Xf keeps Protection's defaults (locked, not
                // hidden); here a missing attribute gives the same values.
                f.protection.locked = xml_bool(x.attr("locked"), true);
                f.protection.hidden = xml_bool(x.attr("hidden"), false);
            }
            x.skip();
        }
        return f;
    }

    void colors(XmlPart& x)
    {
        while (x.next_child()) {
            if (!x.is(u"indexedColors")) {
                x.skip();
                continue;
            }
            // Each indexedColors element replaces the palette built so far, so only the last one
            // counts.
            palette_.clear();
            while (x.next_child()) {
                // At most 256 entries are kept. A malformed rgb still takes a slot as 0, so the
                // entries after it keep their positions.
                if (x.is(u"rgbColor") && palette_.size() < 256) {
                    bool ok = false;
                    const quint32 v = parse_hex(x.attr("rgb"), &ok);
                    palette_.push_back(ok ? v : 0);
                }
                x.skip();
            }
        }
    }

    void resolve_one(Color& c) const
    {
        switch (c.kind) {
            case Color::Kind::Theme:
                // Theme indexes past the twelve known slots resolve to opaque black; negative ones
                // never reach here because color() requires theme >= 0.
                c.argb = 0xFF000000u | (c.theme < static_cast<int>(theme_.size()) ? theme_[c.theme] : 0);
                break;
            case Color::Kind::Indexed: {
                // The custom palette takes precedence for any index it covers; other indexes use
                // the default 64-colour palette, and anything beyond that is black.
                const bool custom = c.indexed < static_cast<int>(palette_.size());
                const quint32 v = custom ? palette_[c.indexed]
                                         : (c.indexed < static_cast<int>(kPalette.size()) ? kPalette[c.indexed] : 0);
                c.argb = 0xFF000000u | v;
                break;
            }
            // An rgb colour is already ARGB and only needs its tint.
            case Color::Kind::Rgb:
                break;
            default:
                // None and Auto colours return here without a tint, so their argb stays 0.
                return;
        }
        c.argb = apply_tint(c.argb, c.tint);
    }

    void resolve()
    {
        for (Font& f : s_.fonts_) resolve_one(f.color);
        for (Fill& f : s_.fills_) {
            resolve_one(f.foreground);
            resolve_one(f.background);
        }
        for (Border& b : s_.borders_) {
            for (BorderEdge* e : {&b.left, &b.right, &b.top, &b.bottom, &b.diagonal}) resolve_one(e->color);
        }
        // A part without cellXfs still leaves format 0 in place, because read() cleared the
        // default one and count() must stay at least 1.
        if (s_.xfs_.empty()) s_.xfs_.emplace_back();
        for (Styles::Xf& xf : s_.xfs_)
            xf.is_date = is_date_format(xf.number_format, s_.formats_.value(xf.number_format));
    }

    Styles& s_;
    std::array<quint32, 12> theme_;
    // Empty until a colors section is read, in which case every indexed colour uses kPalette.
    std::vector<quint32> palette_;
};

namespace {

std::array<quint32, 12> read_theme(const std::shared_ptr<const detail::Archive>& archive, const QString& part)
{
    // A missing theme part, or one without certain slots, leaves those slots at the default
    // theme's values.
    std::array<quint32, 12> theme = kDefaultTheme;
    if (part.isEmpty() || archive->locate(part) < 0) return theme;
    XmlPart x(archive, part, detail::kMaxOtherPart);
    // theme > themeElements > clrScheme > dk1... > srgbClr/sysClr
    int depth = 0;
    int slot = -1;
    for (;;) {
        const auto token = x.next();
        if (token == QXmlStreamReader::EndDocument) break;
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = x.xml().name();
            if (depth == 4) {
                slot = -1;
                for (std::size_t i = 0; i < kThemeNames.size(); ++i) {
                    if (name == QStringView(kThemeNames[i])) slot = static_cast<int>(i);
                }
            } else if (depth == 5 && slot >= 0) {
                bool ok = false;
                quint32 v = 0;
                // srgbClr gives its value directly; sysClr gives the last value stored with it in
                // lastClr.
                if (name == u"srgbClr")
                    v = parse_hex(x.attr("val"), &ok);
                else if (name == u"sysClr")
                    v = parse_hex(x.attr("lastClr"), &ok);
                // Alpha bits are dropped here; resolve_one adds an opaque alpha when a theme
                // colour is used.
                if (ok) theme[static_cast<std::size_t>(slot)] = v & 0xFFFFFFu;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return theme;
}

}  // namespace

Styles::Styles()
{
    // The single default format, so count() is at least 1 and xfs_.front() in style() is always
    // valid.
    xfs_.emplace_back();
}

Styles Styles::read(const std::shared_ptr<const detail::Archive>& archive, const QString& part,
                    const QString& theme_part)
{
    Styles styles;
    // Without a styles part, the default-constructed Styles with its one format is returned.
    if (part.isEmpty() || archive->locate(part) < 0) return styles;
    // The default format is removed so the file's first xf becomes index 0; resolve() puts one
    // back if the file has none.
    styles.xfs_.clear();
    // The theme is read first because the parser needs it to resolve theme colours once parsing
    // ends.
    StylesParser parser(styles, read_theme(archive, theme_part));
    XmlPart x(archive, part, detail::kMaxOtherPart);
    parser.parse(x);
    return styles;
}

Style Styles::style(int index) const
{
    // An out-of-range index falls back to the first format, which exists because count() is at
    // least 1.
    const Xf& xf = index >= 0 && index < count() ? xfs_[static_cast<std::size_t>(index)] : xfs_.front();
    Style s;
    // A font, fill or border id past the end of its table leaves that part at the Style defaults.
    if (xf.font < static_cast<int>(fonts_.size())) s.font = fonts_[static_cast<std::size_t>(xf.font)];
    if (xf.fill < static_cast<int>(fills_.size())) s.fill = fills_[static_cast<std::size_t>(xf.fill)];
    if (xf.border < static_cast<int>(borders_.size())) s.border = borders_[static_cast<std::size_t>(xf.border)];
    s.alignment = xf.alignment;
    s.protection = xf.protection;
    s.number_format = number_format(index);
    return s;
}

int Styles::number_format_id(int index) const
{
    return index >= 0 && index < count() ? xfs_[static_cast<std::size_t>(index)].number_format : 0;
}

QString Styles::number_format(int index) const
{
    const int id = number_format_id(index);
    // A custom code comes first, then the built-in table, then "General". Id 14 with no numFmt
    // gives "mm-dd-yy"; id 164 with no numFmt gives "General". A custom entry with an empty code
    // falls through to the built-in one.
    QString code = formats_.value(id);
    if (code.isEmpty()) code = builtin_number_format(id);
    return code.isEmpty() ? QStringLiteral("General") : code;
}

bool Styles::is_date(int index) const
{
    // An out-of-range index is never a date.
    return index >= 0 && index < count() && xfs_[static_cast<std::size_t>(index)].is_date;
}

}  // namespace tamsel::xlsx
