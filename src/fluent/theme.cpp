/*
 * Holds one process-wide theme state (light or dark, an accent colour and the colour set derived
 * from them) and pushes it into the running QApplication as a palette, a font, the Fusion style
 * and style sheets. Each setter updates the state, rebuilds the colour set with makePalette,
 * re-applies the look once the style is installed and then emits on the shared notifier. Widgets
 * registered with the manager keep a light and a dark sheet as widget properties, and applyLook
 * re-applies the matching one after every change. ensureStyle must have run with a QApplication
 * alive before anything is applied to the application.
 */
#include "fluent/theme.h"

#include "platform/platform.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace fluent {

namespace {

const char* const LIGHT_PROPERTY = "fluentLightQss";
const char* const DARK_PROPERTY = "fluentDarkQss";

// theme is never AUTO here, because setTheme maps AUTO to LIGHT before storing it.
struct ThemeState {
    Theme theme = Theme::LIGHT;
    QColor color = QColor(0x25, 0x63, 0xeb);
    ThemeColors palette;
    bool installed = false;
};

ThemeState& state()
{
    // Function-local static, so the state is built on first use and shared by every caller.
    static ThemeState s;
    return s;
}

QColor mix(const QColor& a, const QColor& b, double t)  // t = share of b
{
    // Straight per-channel blend: t = 0.10 keeps 90% of a and adds 10% of b, alpha included.
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t), float(a.alphaF() * (1 - t) + b.alphaF() * t));
}

// In dark mode the accent is lifted so that it reads on #202020 and carries black text.
QColor darkAccent(const QColor& c)
{
    float h = 0, s = 0, l = 0, a = 1;
    c.getHslF(&h, &s, &l, &a);
    // Lightness is raised to a floor of 0.68 and never lowered; the default accent has lightness
    // (0xeb + 0x25) / 2 / 255 ≈ 0.53, so it is lifted to 0.68.
    if (l < 0.68f) l = 0.68f;
    // getHslF reports a hue of -1 for greys, so it is clamped to 0 before rebuilding the colour.
    return QColor::fromHslF(h < 0 ? 0 : h, s, l, a);
}

ThemeColors makePalette(bool dark, const QColor& color)
{
    ThemeColors p;
    if (!dark) {
        p.windowBackground = QColor(0xf3, 0xf3, 0xf3);
        p.text = QColor(0x1b, 0x1b, 0x1b);
        p.secondaryText = QColor(0x5f, 0x5f, 0x5f);
        p.disabledText = QColor(0xa0, 0xa0, 0xa0);
        p.accent = color;
        // Light hover and pressed states move toward white by 10% and 20%; the dark branch moves
        // toward black instead.
        p.accentHover = mix(color, Qt::white, 0.10);
        p.accentPressed = mix(color, Qt::white, 0.20);
        p.onAccent = Qt::white;
        p.cardBackground = QColor(0xff, 0xff, 0xff);
        p.cardBorder = QColor(0xe5, 0xe5, 0xe5);
        p.subtleHover = QColor(0, 0, 0, 10);
        p.subtlePressed = QColor(0, 0, 0, 6);
        p.subtleSelected = QColor(0, 0, 0, 15);
        p.divider = QColor(0xeb, 0xeb, 0xeb);
        p.layerBorder = QColor(0xe3, 0xe3, 0xe3);
    } else {
        const QColor accent = darkAccent(color);
        p.windowBackground = QColor(0x20, 0x20, 0x20);
        p.text = QColor(0xff, 0xff, 0xff);
        p.secondaryText = QColor(0xc5, 0xc5, 0xc5);
        p.disabledText = QColor(0x78, 0x78, 0x78);
        p.accent = accent;
        p.accentHover = mix(accent, Qt::black, 0.10);
        p.accentPressed = mix(accent, Qt::black, 0.20);
        p.onAccent = Qt::black;
        p.cardBackground = QColor(0x2b, 0x2b, 0x2b);
        p.cardBorder = QColor(0x38, 0x38, 0x38);
        p.subtleHover = QColor(255, 255, 255, 15);
        p.subtlePressed = QColor(255, 255, 255, 10);
        p.subtleSelected = QColor(255, 255, 255, 20);
        p.divider = QColor(0x36, 0x36, 0x36);
        p.layerBorder = QColor(0x33, 0x33, 0x33);
    }
    return p;
}

void applyPalette(bool dark)
{
    // Reads the cached colour set, so s.palette must already match `dark` when this runs.
    const ThemeColors& f = state().palette;
    QPalette pal;
    const QColor base = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xff, 0xff, 0xff);
    const QColor button = dark ? QColor(0x2d, 0x2d, 0x2d) : QColor(0xfb, 0xfb, 0xfb);
    pal.setColor(QPalette::Window, f.windowBackground);
    pal.setColor(QPalette::WindowText, f.text);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::AlternateBase, dark ? QColor(0x32, 0x32, 0x32) : QColor(0xf7, 0xf7, 0xf7));
    pal.setColor(QPalette::Text, f.text);
    pal.setColor(QPalette::Button, button);
    pal.setColor(QPalette::ButtonText, f.text);
    pal.setColor(QPalette::BrightText, dark ? Qt::black : Qt::white);
    pal.setColor(QPalette::Highlight, f.accent);
    pal.setColor(QPalette::HighlightedText, f.onAccent);
    pal.setColor(QPalette::ToolTipBase, dark ? QColor(0x2c, 0x2c, 0x2c) : QColor(0xf9, 0xf9, 0xf9));
    pal.setColor(QPalette::ToolTipText, f.text);
    pal.setColor(QPalette::PlaceholderText, f.secondaryText);
    pal.setColor(QPalette::Link, f.accent);
    pal.setColor(QPalette::LinkVisited, f.accent);
    pal.setColor(QPalette::Light, dark ? QColor(0x45, 0x45, 0x45) : Qt::white);
    pal.setColor(QPalette::Midlight, dark ? QColor(0x3a, 0x3a, 0x3a) : QColor(0xe8, 0xe8, 0xe8));
    pal.setColor(QPalette::Mid, dark ? QColor(0x30, 0x30, 0x30) : QColor(0xd0, 0xd0, 0xd0));
    pal.setColor(QPalette::Dark, dark ? QColor(0x1a, 0x1a, 0x1a) : QColor(0xa0, 0xa0, 0xa0));
    pal.setColor(QPalette::Shadow, Qt::black);
    // Disabled text and highlight share one grey so disabled rows and selections fade the same
    // way.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, f.disabledText);
    pal.setColor(QPalette::Disabled, QPalette::Highlight, f.disabledText);
    QApplication::setPalette(pal);
}

QFont applicationFont()
{
    QFont font = QApplication::font();
    font.setFamilies(
        tamsel::platform::ui_font_families(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()));
    font.setPixelSize(14);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void applyLook()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication (for example under a plain QCoreApplication) nothing is applied.
    if (!app) return;
    const bool dark = isDarkTheme();
    applyPalette(dark);
    // The palette goes first, then the application sheet, then the per-widget sheets, which sit on
    // top of it.
    app->setStyleSheet(applicationStyleSheet(dark, state().color));
    StyleSheetManager::instance()->applyAll();
}

}  // namespace

void ensureStyle()
{
    ThemeState& s = state();
    // Once installed, later calls do nothing; without a QApplication the flag stays false, so a
    // later call tries again.
    if (s.installed) return;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    // Set before applyLook so that anything reached from it which calls ensureStyle again returns
    // at once.
    s.installed = true;
    s.palette = makePalette(isDarkTheme(), s.color);
    // One predictable base style on every platform; the sheet draws the rest.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setFont(applicationFont());
    applyLook();
}

void setTheme(Theme theme)
{
    ThemeState& s = state();
    // AUTO resolves to LIGHT, so "changed" compares resolved themes and AUTO after LIGHT emits
    // nothing.
    const Theme effective = theme == Theme::AUTO ? Theme::LIGHT : theme;
    const bool changed = effective != s.theme;
    s.theme = effective;
    // Rebuilt even when the theme is unchanged, which also refreshes it after an earlier
    // setThemeColor.
    s.palette = makePalette(isDarkTheme(), s.color);
    if (!s.installed) {
        // A first call installs the whole style, and that already applies the new look.
        ensureStyle();
    } else if (changed) {
        applyLook();
    }
    // Emitted after the look is rebuilt; it is still emitted when no QApplication existed to
    // install into.
    if (changed) emit themeNotifier()->themeChanged(effective);
}

Theme theme()
{
    return state().theme;
}

bool isDarkTheme()
{
    return state().theme == Theme::DARK;
}

void setThemeColor(const QColor& color)
{
    ThemeState& s = state();
    // Invalid or identical colours are ignored, so no rebuild or signal happens for them.
    if (!color.isValid() || color == s.color) return;
    s.color = color;
    s.palette = makePalette(isDarkTheme(), s.color);
    if (s.installed) applyLook();
    // Emitted even before installation, when only the stored colour has changed.
    emit themeNotifier()->themeColorChanged(color);
}

void setThemeColor(const QString& color)
{
    // A string QColor cannot parse gives an invalid colour, which the overload above ignores.
    setThemeColor(QColor(color));
}

QColor themeColor()
{
    return state().color;
}

ThemeNotifier* themeNotifier()
{
    static ThemeNotifier notifier;
    return &notifier;
}

const ThemeColors& colors()
{
    ThemeState& s = state();
    // A default QColor is invalid, so this builds the colour set on first use if no setter has run
    // yet.
    if (!s.palette.text.isValid()) s.palette = makePalette(isDarkTheme(), s.color);
    return s.palette;
}

void setCustomStyleSheet(QWidget* widget, const QString& lightQss, const QString& darkQss)
{
    if (!widget) return;
    ensureStyle();
    // Both sheets are stored as properties so that CustomStyleSheet can read them back later; the
    // widget is not registered with the manager here.
    widget->setProperty(LIGHT_PROPERTY, lightQss);
    widget->setProperty(DARK_PROPERTY, darkQss);
    const QString& sheet = isDarkTheme() ? darkQss : lightQss;
    // Assigning only on a difference avoids a needless re-polish of the widget.
    if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

CustomStyleSheet::CustomStyleSheet(QWidget* widget) : widget_(widget) {}

QString CustomStyleSheet::lightStyleSheet() const
{
    // The QPointer turns null when the widget is destroyed, and then both sheets read as empty.
    return widget_ ? widget_->property(LIGHT_PROPERTY).toString() : QString();
}

QString CustomStyleSheet::darkStyleSheet() const
{
    return widget_ ? widget_->property(DARK_PROPERTY).toString() : QString();
}

QString CustomStyleSheet::content(Theme t) const
{
    // theme() never returns AUTO, so this resolves to LIGHT or DARK.
    if (t == Theme::AUTO) t = theme();
    return t == Theme::DARK ? darkStyleSheet() : lightStyleSheet();
}

StyleSheetManager* StyleSheetManager::instance()
{
    static StyleSheetManager manager;
    return &manager;
}

void StyleSheetManager::addStyleSheet(QWidget* widget, const CustomStyleSheet& sheet)
{
    if (!widget) return;
    // Dead entries are purged first; contains then keeps one entry per widget.
    widgets_.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
    if (!widgets_.contains(widget)) widgets_.append(widget);
    // The sheet is read from the properties of the widget that `sheet` wraps.
    const QString qss = sheet.content(Theme::AUTO);
    if (widget->styleSheet() != qss) widget->setStyleSheet(qss);
}

void StyleSheetManager::removeStyleSheet(QWidget* widget)
{
    // Only stops re-application; the sheet already set on the widget stays.
    widgets_.removeAll(widget);
}

void StyleSheetManager::applyAll()
{
    // Purging before the loop keeps w non-null when it is dereferenced below.
    widgets_.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
    for (const QPointer<QWidget>& w : std::as_const(widgets_)) {
        const QString qss = CustomStyleSheet(w).content(Theme::AUTO);
        if (w->styleSheet() != qss) w->setStyleSheet(qss);
    }
}

void addStyleSheet(QWidget* widget, const CustomStyleSheet& sheet)
{
    // Installs the style first so that the theme the sheet is chosen for is the one in force.
    ensureStyle();
    StyleSheetManager::instance()->addStyleSheet(widget, sheet);
}

}  // namespace fluent
