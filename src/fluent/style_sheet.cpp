// The one application sheet every widget of the layer shares. Widgets only name their class; colours are filled in
// per theme, so a theme switch re-styles everything without touching a widget.

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>

#include "fluent/theme.h"

namespace fluent {

namespace {

// Qt selectors write the namespaced class fluent::X as fluent--X. Every @name is a placeholder
// that applicationStyleSheet replaces for the current theme. In the dark theme, the icon paths
// check-@onAccentMode.svg and chevron-down-@mode.svg become check-black.svg and
// chevron-down-dark.svg. combobox-popup: 0 opens the drop-down list as a plain list under the box,
// which the QAbstractItemView rules then style. The [keyFocus] and [borderVisible] rules match
// only while those dynamic properties hold that text. Any rule written for fluent--TableWidget is
// copied for fluent--TableView.
const char16_t* const SHEET =
    uR"QSS(
QToolTip { color: @text; background-color: @menu; border: 1px solid @menuBorder; padding: 4px 8px; font-size: 12px; }
/* The tray notice Qt draws itself (no native notices on the desktop) paints a pale yellow bubble in every theme, and
   an application sheet drops the dark text it sets for its labels. */
QBalloonTip QLabel { color: #1b1b1b; }

fluent--FluentLabel { background: transparent; color: @text; }
fluent--FluentLabel:disabled { color: @textDisabled; }
fluent--CaptionLabel { color: @text2; }

fluent--PushButton, fluent--ToolButton {
    color: @text; background-color: @ctrl; border: 1px solid @ctrlBorder; border-bottom: 1px solid @ctrlBottom;
    border-radius: 5px; padding: 5px 12px; outline: none;
}
fluent--PushButton:hover, fluent--ToolButton:hover { background-color: @ctrlHover; }
fluent--PushButton:pressed, fluent--ToolButton:pressed {
    background-color: @ctrlPressed; color: @text2; border-bottom: 1px solid @ctrlBorder;
}
fluent--PushButton:disabled, fluent--ToolButton:disabled {
    background-color: @ctrlDisabled; color: @textDisabled; border: 1px solid @ctrlBorder;
}
fluent--PrimaryPushButton {
    color: @onAccent; background-color: @accent; border: 1px solid @accentBorder; border-bottom: 1px solid @accentBottom;
}
fluent--PrimaryPushButton:hover {
    background-color: @accentHover; border: 1px solid @accentBorder; border-bottom: 1px solid @accentBottom;
}
fluent--PrimaryPushButton:pressed {
    color: @onAccentPressed; background-color: @accentPressed; border: 1px solid @accentPressed;
}
fluent--PrimaryPushButton:disabled {
    color: @onAccentDisabled; background-color: @accentDisabled; border: 1px solid transparent;
}
fluent--ToolButton { padding: 5px; }
fluent--TransparentToolButton { background-color: transparent; border: none; padding: 4px; }
fluent--TransparentToolButton:hover { background-color: @subtleHover; border: none; }
fluent--TransparentToolButton:pressed { background-color: @subtlePressed; border: none; }
fluent--TransparentToolButton:disabled { background-color: transparent; border: none; }
fluent--FastCalendarPicker { text-align: left; padding-left: 11px; }

fluent--CheckBox { color: @text; background: transparent; spacing: 8px; }
fluent--CheckBox:disabled { color: @textDisabled; }
fluent--CheckBox::indicator {
    width: 18px; height: 18px; border-radius: 5px; border: 1px solid @checkBorder; background-color: @checkBg;
}
fluent--CheckBox::indicator:hover { background-color: @checkHover; }
fluent--CheckBox::indicator:pressed { background-color: @checkPressed; }
fluent--CheckBox::indicator:checked {
    background-color: @accent; border: 1px solid @accent; image: url(:/fluent/check-@onAccentMode.svg);
}
fluent--CheckBox::indicator:checked:hover { background-color: @accentHover; border: 1px solid @accentHover; }
fluent--CheckBox::indicator:checked:pressed { background-color: @accentPressed; border: 1px solid @accentPressed; }
fluent--CheckBox::indicator:disabled { background-color: transparent; border: 1px solid @textDisabled; }
fluent--CheckBox::indicator:checked:disabled {
    background-color: @accentDisabled; border: 1px solid transparent; image: url(:/fluent/check-@onAccentMode.svg);
}

fluent--LineEdit {
    color: @text; background-color: @input; border: 1px solid @inputBorder; border-bottom: 1px solid @inputBottom;
    border-radius: 5px; padding: 0px 10px 1px 10px; min-height: 30px;
    selection-background-color: @accent; selection-color: @onAccent;
}
fluent--LineEdit:hover { background-color: @inputHover; }
fluent--LineEdit:focus { background-color: @inputFocus; border-bottom: 2px solid @accent; padding-bottom: 0px; }
fluent--LineEdit:disabled {
    color: @textDisabled; background-color: @ctrlDisabled; border: 1px solid @ctrlBorder; padding-bottom: 1px;
}

fluent--ComboBox {
    color: @text; background-color: @ctrl; border: 1px solid @ctrlBorder; border-bottom: 1px solid @ctrlBottom;
    border-radius: 5px; padding: 5px 30px 5px 11px; min-height: 20px; combobox-popup: 0;
}
fluent--ComboBox:hover { background-color: @ctrlHover; }
fluent--ComboBox:on { background-color: @ctrlPressed; }
fluent--ComboBox:disabled { color: @textDisabled; background-color: @ctrlDisabled; border: 1px solid @ctrlBorder; }
/* The keyboard's focus stroke; the padding shrinks by the wider border so the text stays put. */
fluent--ComboBox[keyFocus="true"] { border: 2px solid @text; padding: 4px 29px 4px 10px; }
fluent--ComboBox::drop-down {
    subcontrol-origin: padding; subcontrol-position: center right; width: 30px; border: none; background: transparent;
}
fluent--ComboBox::down-arrow { image: url(:/fluent/chevron-down-@mode.svg); width: 10px; height: 10px; }
fluent--ComboBox::down-arrow:disabled { image: url(:/fluent/chevron-down-disabled-@mode.svg); }
fluent--EditableComboBox {
    background-color: @input; border: 1px solid @inputBorder; border-bottom: 1px solid @inputBottom;
    padding: 0px 30px 1px 10px; min-height: 30px;
}
fluent--EditableComboBox:hover { background-color: @inputHover; }
fluent--EditableComboBox:on, fluent--EditableComboBox:focus {
    background-color: @inputFocus; border-bottom: 2px solid @accent; padding-bottom: 0px;
}
fluent--EditableComboBox:disabled {
    color: @textDisabled; background-color: @ctrlDisabled; border: 1px solid @ctrlBorder; padding-bottom: 1px;
}
fluent--EditableComboBox QLineEdit {
    background: transparent; border: none; padding: 0px; color: @text;
    selection-background-color: @accent; selection-color: @onAccent;
}
fluent--ComboBox QAbstractItemView {
    background-color: @menu; border: 1px solid @menuBorder; padding: 4px; outline: none; color: @text;
    selection-background-color: @subtleSelected; selection-color: @text;
}
fluent--ComboBox QAbstractItemView::item { min-height: 32px; padding: 0px 8px; border-radius: 5px; border: none; }
fluent--ComboBox QAbstractItemView::item:hover { background-color: @subtleHover; }
fluent--ComboBox QAbstractItemView::item:selected { background-color: @subtleSelected; color: @text; }

fluent--ScrollArea { background: transparent; border: none; }

fluent--TableWidget {
    color: @text; background-color: @card; border: 1px solid @cardBorder; border-radius: 8px;
    gridline-color: @divider; outline: none; selection-background-color: @selRow; selection-color: @text;
}
fluent--TableWidget[borderVisible="false"] { border: none; }
fluent--TableWidget::item { padding: 0px 10px; border: none; border-bottom: 1px solid @divider; }
fluent--TableWidget::item:hover { background-color: @hoverRow; }
fluent--TableWidget::item:selected { background-color: @selRow; color: @text; }
fluent--TableWidget QHeaderView { background: transparent; border: none; }
fluent--TableWidget QHeaderView::section {
    background-color: transparent; color: @text2; border: none; border-bottom: 1px solid @divider;
    padding: 0px 10px; font-size: 13px;
}
fluent--TableWidget QHeaderView::section:horizontal { border-right: 1px solid @divider; }
fluent--TableWidget QHeaderView::section:horizontal:last { border-right: none; }
fluent--TableWidget QHeaderView::section:vertical { padding: 0px 6px; }
fluent--TableWidget QTableCornerButton::section { background: transparent; border: none; }
fluent--TableWidget QLineEdit { background-color: @input; border: 1px solid @accent; padding: 0px 4px; }

fluent--ListWidget {
    color: @text; background-color: @list; border: 1px solid @listBorder; border-radius: 8px; outline: none;
    padding: 4px;
}
fluent--ListWidget::item { padding: 6px 8px; border: none; border-radius: 5px; color: @text; }
fluent--ListWidget::item:hover { background-color: @subtleHover; }
fluent--ListWidget::item:selected { background-color: @subtleSelected; color: @text; }

QScrollBar:vertical { background: transparent; width: 12px; margin: 0px; border: none; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 0px; border: none; }
QScrollBar::handle:vertical { background-color: @scroll; border-radius: 3px; min-height: 40px; margin: 2px 3px; }
QScrollBar::handle:horizontal { background-color: @scroll; border-radius: 3px; min-width: 40px; margin: 3px 2px; }
QScrollBar::handle:hover { background-color: @scrollHover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QMenu { color: @text; background-color: @menu; border: 1px solid @menuBorder; padding: 4px; }
QMenu::item { padding: 6px 24px 6px 12px; border-radius: 4px; background: transparent; }
QMenu::item:selected { background-color: @subtleHover; }
QMenu::item:disabled { color: @textDisabled; }
QMenu::separator { height: 1px; background: @divider; margin: 4px 8px; }

fluent--CalendarPopup QWidget#qt_calendar_navigationbar { background-color: @menu; }
fluent--CalendarPopup QToolButton {
    color: @text; background: transparent; border: none; border-radius: 5px; padding: 4px 8px; font-weight: 600;
}
fluent--CalendarPopup QToolButton:hover { background-color: @subtleHover; }
fluent--CalendarPopup QToolButton:pressed { background-color: @subtlePressed; }
fluent--CalendarPopup QToolButton::menu-indicator { image: none; width: 0px; }
fluent--CalendarPopup QSpinBox {
    color: @text; background-color: @input; border: 1px solid @inputBorder; border-radius: 4px; padding: 2px 4px;
    selection-background-color: @accent; selection-color: @onAccent;
}
fluent--CalendarPopup QAbstractItemView {
    color: @text; background-color: @menu; border: none; outline: none;
    selection-background-color: @accent; selection-color: @onAccent;
}
fluent--CalendarPopup QAbstractItemView:disabled { color: @textDisabled; }
)QSS";

// Opaque colours become #rrggbb; white gives #ffffff. Any other alpha becomes rgba() with the
// alpha as a fraction to three places, so QColor(0, 0, 0, 10) gives "rgba(0, 0, 0, 0.039)".
QString rgba(const QColor& c)
{
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

// The model table looks exactly like the item table: every rule written for TableWidget is repeated for TableView
// (the sheet's rules do not nest, so each ends at its closing brace).
QString withTableViewRules(const QString& sheet)
{
    // Walks the sheet one rule at a time. Each chunk runs from the end of the previous rule
    // through the next '}', so it also carries the blank lines and comments before its selector.
    QString views;
    qsizetype start = 0;
    while (start < sheet.size()) {
        const qsizetype close = sheet.indexOf(u'}', start);
        // After the last brace, the remainder becomes a final chunk with no '{', which the open >
        // 0 test drops.
        const qsizetype end = close < 0 ? sheet.size() : close + 1;
        // The chunk is a view into the sheet; text is copied only when the chunk matches.
        const QStringView rule = QStringView(sheet).sliced(start, end - start);
        const qsizetype open = rule.indexOf(u'{');
        // Only the chunk's text before '{' is searched, so a TableWidget name inside a declaration
        // would not count. Every occurrence in a matched chunk is renamed, so "fluent--TableWidget
        // QHeaderView::section:horizontal" becomes "fluent--TableView
        // QHeaderView::section:horizontal".
        if (open > 0 && rule.first(open).contains(u"fluent--TableWidget"))
            views +=
                rule.toString().replace(QStringLiteral("fluent--TableWidget"), QStringLiteral("fluent--TableView"));
        start = end;
    }
    // The copies are appended after all original rules, still holding their @ tokens.
    return sheet + views + u'\n';
}

// Mixes two colours channel by channel in floating point: t = 0 gives a, t = 1 gives b. With white
// and a red channel of 0 at t = 0.12, red comes out at 0.88. Alpha is not mixed, so the result is
// always opaque.
QColor blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

}  // namespace

// Builds the finished sheet for one theme. It picks the accent, collects token/value pairs for
// that theme, orders them by name length, then substitutes each pair into the sheet and its
// table-view copies.
QString applicationStyleSheet(bool dark, const QColor& themeColor)
{
    // The light theme uses the theme colour unchanged.
    QColor accent = themeColor;
    if (dark) {
        // Lifted so that it reads on #202020 and carries black text (the widgets' palette does the same).
        float h = 0, s = 0, l = 0, a = 1;
        accent.getHslF(&h, &s, &l, &a);
        // getHslF reports a hue of -1 for a grey accent, so the hue is clamped to 0 before
        // fromHslF. Lightness is raised to at least 0.68 with hue and saturation kept: an accent
        // at lightness 0.45 comes out at 0.68, and one at 0.80 is unchanged.
        accent = QColor::fromHslF(h < 0 ? 0 : h, s, l < 0.68f ? 0.68f : l, a);
    }
    // Pure white and black are the targets that the accent shades blend toward.
    const QColor white = Qt::white;
    const QColor black = Qt::black;

    // A list of pairs rather than a map, so the stable sort below keeps insertion order among
    // names of equal length.
    QList<QPair<QString, QString>> tokens;
    // add stores a token with its text; addColor first formats the colour through rgba.
    auto add = [&](const char* name, const QString& value) { tokens.append({QString::fromLatin1(name), value}); };
    auto addColor = [&](const char* name, const QColor& value) { add(name, rgba(value)); };

    // These two tokens are words, not colours, used inside the icon paths.
    add("@mode", dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // The tick icon matches the text on accent: black in the dark theme, where the lifted accent
    // carries black text, and white in the light theme.
    add("@onAccentMode", dark ? QStringLiteral("black") : QStringLiteral("white"));
    // Hover and pressed shades move the accent 10% and 20% toward white in light and toward black
    // in dark. The border moves 6% the other way. The bottom edge darkens in both themes, by 30%
    // in light and 25% in dark.
    addColor("@accentHover", blend(accent, dark ? black : white, 0.10));
    addColor("@accentPressed", blend(accent, dark ? black : white, 0.20));
    addColor("@accentBorder", blend(accent, dark ? white : black, 0.06));
    addColor("@accentBottom", blend(accent, black, dark ? 0.25 : 0.30));
    // Disabled accent surfaces are neutral translucent tints, not shades of the accent.
    addColor("@accentDisabled", dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 55));
    addColor("@accent", accent);
    addColor("@onAccentPressed", dark ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 200));
    addColor("@onAccentDisabled", dark ? QColor(255, 255, 255, 135) : white);
    addColor("@onAccent", dark ? black : white);
    // Light theme: near-black text on near-white controls. Subtle fills are translucent black
    // tints (alpha 5 to 110), so they darken whatever lies beneath.
    if (!dark) {
        addColor("@textDisabled", QColor(0xa0, 0xa0, 0xa0));
        addColor("@text2", QColor(0x5f, 0x5f, 0x5f));
        addColor("@text", QColor(0x1b, 0x1b, 0x1b));
        addColor("@ctrlHover", QColor(0xf6, 0xf6, 0xf6));
        addColor("@ctrlPressed", QColor(0xf3, 0xf3, 0xf3));
        addColor("@ctrlDisabled", QColor(0xf5, 0xf5, 0xf5));
        addColor("@ctrlBorder", QColor(0xe5, 0xe5, 0xe5));
        addColor("@ctrlBottom", QColor(0xcc, 0xcc, 0xcc));
        addColor("@ctrl", QColor(0xfd, 0xfd, 0xfd));
        addColor("@inputHover", QColor(0xf9, 0xf9, 0xf9));
        addColor("@inputFocus", white);
        addColor("@inputBorder", QColor(0xe5, 0xe5, 0xe5));
        addColor("@inputBottom", QColor(0x8a, 0x8a, 0x8a));
        addColor("@input", QColor(0xfd, 0xfd, 0xfd));
        addColor("@checkBorder", QColor(0x8a, 0x8a, 0x8a));
        addColor("@checkHover", QColor(0, 0, 0, 15));
        addColor("@checkPressed", QColor(0, 0, 0, 30));
        addColor("@checkBg", QColor(0, 0, 0, 5));
        addColor("@cardBorder", QColor(0xe5, 0xe5, 0xe5));
        addColor("@card", white);
        addColor("@divider", QColor(0xee, 0xee, 0xee));
        // Selected rows are white with 12% of the accent, so the row tint follows the theme
        // colour.
        addColor("@selRow", blend(white, accent, 0.12));
        addColor("@hoverRow", QColor(0xf7, 0xf7, 0xf7));
        addColor("@listBorder", QColor(0, 0, 0, 14));
        addColor("@list", QColor(255, 255, 255, 110));
        addColor("@menuBorder", QColor(0xdc, 0xdc, 0xdc));
        addColor("@menu", QColor(0xf9, 0xf9, 0xf9));
        addColor("@subtleHover", QColor(0, 0, 0, 10));
        addColor("@subtlePressed", QColor(0, 0, 0, 6));
        addColor("@subtleSelected", QColor(0, 0, 0, 16));
        addColor("@scrollHover", QColor(0, 0, 0, 110));
        addColor("@scroll", QColor(0, 0, 0, 70));
    } else {
        // Dark theme: white text on dark greys. Most subtle fills are translucent white tints, so
        // they lighten what lies beneath.
        addColor("@textDisabled", QColor(0x78, 0x78, 0x78));
        addColor("@text2", QColor(0xc5, 0xc5, 0xc5));
        addColor("@text", white);
        addColor("@ctrlHover", QColor(0x32, 0x32, 0x32));
        addColor("@ctrlPressed", QColor(0x27, 0x27, 0x27));
        addColor("@ctrlDisabled", QColor(0x2a, 0x2a, 0x2a));
        addColor("@ctrlBorder", QColor(0x30, 0x30, 0x30));
        addColor("@ctrlBottom", QColor(0x2a, 0x2a, 0x2a));
        addColor("@ctrl", QColor(0x2d, 0x2d, 0x2d));
        addColor("@inputHover", QColor(0x32, 0x32, 0x32));
        addColor("@inputFocus", QColor(0x1f, 0x1f, 0x1f));
        addColor("@inputBorder", QColor(0x30, 0x30, 0x30));
        addColor("@inputBottom", QColor(0x9a, 0x9a, 0x9a));
        addColor("@input", QColor(0x2d, 0x2d, 0x2d));
        addColor("@checkBorder", QColor(0x9a, 0x9a, 0x9a));
        addColor("@checkHover", QColor(255, 255, 255, 15));
        addColor("@checkPressed", QColor(255, 255, 255, 8));
        // The unchecked box background stays a black tint (alpha 25), unlike the white check hover
        // and pressed tints around it.
        addColor("@checkBg", QColor(0, 0, 0, 25));
        addColor("@cardBorder", QColor(0x38, 0x38, 0x38));
        addColor("@card", QColor(0x2b, 0x2b, 0x2b));
        addColor("@divider", QColor(0x36, 0x36, 0x36));
        // Selected rows blend the dark card colour with 22% of the lifted accent.
        addColor("@selRow", blend(QColor(0x2b, 0x2b, 0x2b), accent, 0.22));
        addColor("@hoverRow", QColor(0x32, 0x32, 0x32));
        addColor("@listBorder", QColor(255, 255, 255, 16));
        addColor("@list", QColor(255, 255, 255, 8));
        addColor("@menuBorder", QColor(0x3c, 0x3c, 0x3c));
        addColor("@menu", QColor(0x2c, 0x2c, 0x2c));
        addColor("@subtleHover", QColor(255, 255, 255, 15));
        addColor("@subtlePressed", QColor(255, 255, 255, 10));
        addColor("@subtleSelected", QColor(255, 255, 255, 22));
        addColor("@scrollHover", QColor(255, 255, 255, 130));
        addColor("@scroll", QColor(255, 255, 255, 80));
    }

    // Longer names first, so "@accent" never eats the start of "@accentHover".
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    // Copies are made before substitution, so the single pass below fills the table-view rules
    // too.
    QString sheet = withTableViewRules(QString::fromUtf16(SHEET));
    // replace changes every occurrence. With the length order, "@textDisabled" (13 characters) and
    // "@text2" (6) are filled before "@text" (5). No value contains '@', so a later token never
    // matches inside an earlier value.
    for (const auto& [name, value] : std::as_const(tokens)) sheet.replace(name, value);
    return sheet;
}

}  // namespace fluent
