#pragma once

// The application-wide theme (light or dark and one accent colour) and the per-widget style sheets that follow it.
// Every widget of this layer reads its colours from here; setTheme re-styles all of them and re-applies the sheets
// registered with addStyleSheet, without rebuilding any widget.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace fluent {

enum class Theme { LIGHT, DARK, AUTO };

// AUTO counts as LIGHT: the program chooses its theme from its own settings, not from the desktop.
void setTheme(Theme theme);
Theme theme();
bool isDarkTheme();

void setThemeColor(const QColor& color);
void setThemeColor(const QString& color);  // "#2563eb"
QColor themeColor();

// Emits when the theme or the accent colour changes, after the application style has been rebuilt.
class ThemeNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void themeChanged(fluent::Theme theme);
    void themeColorChanged(const QColor& color);
};
ThemeNotifier* themeNotifier();

// Colours of the current theme, for widgets that paint themselves.
struct ThemeColors {
    QColor windowBackground;  // the frame around the pages
    QColor text;
    QColor secondaryText;
    QColor disabledText;
    QColor accent;  // theme colour adjusted for the theme (lighter in dark)
    QColor accentHover;
    QColor accentPressed;
    QColor onAccent;  // text and icons on an accent fill
    QColor cardBackground;
    QColor cardBorder;
    QColor subtleHover;  // hover fill of flat items
    QColor subtlePressed;
    QColor subtleSelected;  // selected navigation item
    QColor divider;
    QColor layerBorder;  // edge of the page area
};
const ThemeColors& colors();

// Per-widget sheets for each theme. The pair is stored on the widget and the one of the current theme is applied now.
void setCustomStyleSheet(QWidget* widget, const QString& lightQss, const QString& darkQss);

// A widget's sheet pair as the style-sheet manager applies it.
class CustomStyleSheet final {
public:
    explicit CustomStyleSheet(QWidget* widget);
    QWidget* widget() const { return widget_; }
    QString lightStyleSheet() const;
    QString darkStyleSheet() const;
    QString content(Theme theme) const;  // the sheet for `theme` (AUTO: the current one)

private:
    QPointer<QWidget> widget_;
};

// Keeps the registered widgets and re-applies their sheets after every theme change. Destroyed widgets drop out.
class StyleSheetManager final : public QObject {
    Q_OBJECT
public:
    static StyleSheetManager* instance();
    void addStyleSheet(QWidget* widget, const CustomStyleSheet& sheet);
    void removeStyleSheet(QWidget* widget);
    int count() const { return int(widgets_.size()); }
    void applyAll();

private:
    using QObject::QObject;
    QList<QPointer<QWidget>> widgets_;
};

// Registers `widget` and applies the sheet of the current theme at once.
void addStyleSheet(QWidget* widget, const CustomStyleSheet& sheet);

// Installs the application style, palette and fonts once; every widget of this layer calls it when it is built.
void ensureStyle();

// The application style sheet for the given look (shared by every widget; exposed for the gallery and tests).
QString applicationStyleSheet(bool dark, const QColor& accent);

}  // namespace fluent
