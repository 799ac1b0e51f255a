/*
 * Turns each glyph of the enum into a QIcon whose engine renders the SVG file on demand and then
 * tints it. A process-wide store holds the icons folder and one lazily read renderer per glyph.
 * setIconsDir resets those renderers and the shared pixmap cache, so the next draw reads the files
 * again. A draw goes from paint to pixmap, then a cache lookup, then render and colour fill. The
 * colour is chosen at draw time from the engine's tint, so THEME icons follow theme changes
 * without being recreated.
 */
#include "fluent/icon.h"

#include <QCoreApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <array>
#include <memory>

namespace fluent {

namespace {

// Glyph files of the icon package; CMake copies exactly these (keep both lists in step).
constexpr std::array<const char*, FLUENT_ICON_COUNT> FILES = {
    "add_20_regular",               // ADD
    "camera_20_regular",            // CAMERA
    "checkbox_checked_20_regular",  // CHECKBOX
    "checkmark_circle_20_regular",  // COMPLETED
    "delete_20_regular",            // DELETE
    "arrow_down_20_regular",        // DOWN
    "edit_20_regular",              // EDIT
    "folder_20_regular",            // FOLDER
    "arrow_move_20_regular",        // MOVE
    "people_20_regular",            // PEOPLE
    "image_20_regular",             // PHOTO
    "save_20_regular",              // SAVE
    "save_edit_20_regular",         // SAVE_AS
    "search_20_regular",            // SEARCH
    "settings_20_regular",          // SETTING
    "arrow_sync_20_regular",        // SYNC
    "arrow_up_20_regular",          // UP
    "arrow_clockwise_20_regular",   // UPDATE
    "eye_20_regular",               // VIEW
    "checkmark_20_regular",         // ACCEPT
    "arrow_download_20_regular",    // ARROW_DOWN
    "calendar_20_regular",          // CALENDAR
    "dismiss_circle_20_regular",    // CANCEL
    "chevron_down_20_regular",      // CHEVRON_DOWN
    "chevron_left_20_regular",      // CHEVRON_LEFT
    "chevron_right_20_regular",     // CHEVRON_RIGHT
    "chevron_up_20_regular",        // CHEVRON_UP
    "dismiss_20_regular",           // CLOSE
    "document_20_regular",          // DOCUMENT
    "home_20_regular",              // HOME
    "info_20_regular",              // INFO
    "navigation_20_regular",        // MENU
    "subtract_20_regular",          // MINIMIZE
    "maximize_20_regular",          // MAXIMIZE
    "square_multiple_20_regular",   // RESTORE
    "warning_20_regular",           // WARNING
    "error_circle_20_regular",      // ERROR_CIRCLE
    "info_20_filled",               // INFO_FILLED
    "checkmark_circle_20_filled",   // SUCCESS_FILLED
    "warning_20_filled",            // WARNING_FILLED
    "dismiss_circle_20_filled",     // ERROR_FILLED
};

// How an engine picks its colour: THEME reads the current theme's colours at each draw, LIGHT and
// DARK are pinned to one theme, ON_ACCENT follows the on-accent text colour, and FIXED uses the
// colour passed in.
enum class Tint { THEME, LIGHT, DARK, ON_ACCENT, FIXED };

// Index i of both arrays belongs to FluentIcon value i. loaded marks glyphs already tried, so a
// missing or invalid file is looked up once rather than on every draw, and its renderer slot stays
// null.
struct IconStore {
    QString dir;
    bool dirSet = false;
    std::array<std::unique_ptr<QSvgRenderer>, FLUENT_ICON_COUNT> renderers;
    std::array<bool, FLUENT_ICON_COUNT> loaded{};
};

// Function-local static built on first use, shared by every engine and every free function below.
IconStore& store()
{
    static IconStore s;
    return s;
}

// The glyph's renderer, read once per process (and again after the folder changes); null when unreadable.
QSvgRenderer* renderer(FluentIcon name)
{
    IconStore& s = store();
    const int i = int(name);
    // An out-of-range value, such as a cast int, gives null instead of indexing past the arrays.
    if (i < 0 || i >= FLUENT_ICON_COUNT) return nullptr;
    if (!s.loaded[size_t(i)]) {
        // Marked before the attempt, so a failure sticks until setIconsDir clears the flags.
        s.loaded[size_t(i)] = true;
        const QString path = iconsDir() + QLatin1Char('/') + iconFileName(name);
        if (QFile::exists(path)) {
            auto r = std::make_unique<QSvgRenderer>(path);
            // An unparsable file leaves the slot null, which makes makeIcon return an empty QIcon
            // and isNull report true.
            if (r->isValid()) s.renderers[size_t(i)] = std::move(r);
        }
    }
    return s.renderers[size_t(i)].get();
}

// Disabled mode dims each tint in its own way: FIXED halves the alpha (255 becomes 127), LIGHT and
// DARK switch to their own literal colour, ON_ACCENT takes translucent white in the dark theme,
// and THEME uses the disabled text colour.
QColor tintColor(Tint tint, const QColor& fixed, QIcon::Mode mode)
{
    const bool disabled = mode == QIcon::Disabled;
    switch (tint) {
        case Tint::FIXED:
            if (disabled) {
                QColor c = fixed;
                c.setAlpha(fixed.alpha() / 2);
                return c;
            }
            return fixed;
        case Tint::LIGHT:
            return disabled ? QColor(0xa0, 0xa0, 0xa0) : QColor(0x1b, 0x1b, 0x1b);
        case Tint::DARK:
            return disabled ? QColor(0x78, 0x78, 0x78) : QColor(0xff, 0xff, 0xff);
        case Tint::ON_ACCENT:
            if (disabled) return isDarkTheme() ? QColor(255, 255, 255, 135) : QColor(Qt::white);
            return fluent::colors().onAccent;
        // THEME falls through to the shared return below, which reads colours() at call time.
        case Tint::THEME:
            break;
    }
    return disabled ? colors().disabledText : colors().text;
}

class FluentIconEngine final : public QIconEngine {
public:
    FluentIconEngine(FluentIcon name, Tint tint, const QColor& color) : name_(name), tint_(tint), color_(color) {}

    // The cache key holds the glyph index, the pixel size and the final RGBA. One glyph in two
    // sizes or colours therefore gets two entries, and a theme change yields new keys instead of
    // stale hits, e.g. "fluent:3:40x40:ff1b1b1b" for COMPLETED at 40 px in the light tint.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty()) return {};
        const QColor c = tintColor(tint_, color_, mode);
        const QString key = QStringLiteral("fluent:%1:%2x%3:%4")
                                .arg(int(name_))
                                .arg(size.width())
                                .arg(size.height())
                                .arg(c.rgba(), 0, 16);
        QPixmap pm;
        if (QPixmapCache::find(key, &pm)) return pm;
        QSvgRenderer* r = renderer(name_);
        // A glyph that cannot be read gives a null pixmap, which paint skips.
        if (!r) return {};
        pm = QPixmap(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            r->render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
            // SourceIn keeps the glyph's alpha and replaces its colour, so only the SVG's shape
            // shows, never its own colours.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(pm.rect(), c);
        }
        // The painter's scope has closed by this line, so the pixmap is complete before it is
        // cached.
        QPixmapCache::insert(key, pm);
        return pm;
    }

    // Renders in device pixels and tags the result with the ratio: a 20×20 rect on a 2.0 screen
    // asks for a 40×40 pixmap and draws it back into 20×20 logical pixels. Without a device the
    // ratio is 1.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        if (pm.isNull()) return;
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    // Any requested size is served exactly, because the SVG scales.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new FluentIconEngine(name_, tint_, color_); }
    QString key() const override { return QStringLiteral("fluent"); }
    // Follows the file, so an icon made before setIconsDir turns null if the new folder lacks the
    // glyph.
    bool isNull() override { return renderer(name_) == nullptr; }

private:
    FluentIcon name_;
    Tint tint_;
    QColor color_;
};

// Checks the file first, so a missing glyph gives a default, null QIcon rather than an engine that
// draws nothing.
QIcon makeIcon(FluentIcon name, Tint tint, const QColor& color = {})
{
    if (!renderer(name)) return {};
    return QIcon(new FluentIconEngine(name, tint, color));
}

}  // namespace

QString iconFileName(FluentIcon name)
{
    const int i = int(name);
    // Same range check as renderer; an out-of-range value gives an empty name.
    if (i < 0 || i >= FLUENT_ICON_COUNT) return {};
    return QString::fromLatin1(FILES[size_t(i)]) + QStringLiteral(".svg");
}

QString iconsDir()
{
    IconStore& s = store();
    // Until setIconsDir is called, the path is rebuilt on each call from the executable's folder.
    if (s.dirSet) return s.dir;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/icons");
}

void setIconsDir(const QString& dir)
{
    IconStore& s = store();
    s.dir = dir;
    s.dirSet = true;
    // Clears every renderer and load flag so glyphs are read again from the new folder.
    // QPixmapCache::clear empties the whole application cache, including entries that are not
    // icons.
    for (auto& r : s.renderers) r.reset();
    s.loaded.fill(false);
    QPixmapCache::clear();
}

QIcon icon(FluentIcon name, Theme theme)
{
    switch (theme) {
        case Theme::LIGHT:
            return makeIcon(name, Tint::LIGHT);
        case Theme::DARK:
            return makeIcon(name, Tint::DARK);
        // AUTO falls through to THEME, whose colour is looked up at draw time rather than now.
        case Theme::AUTO:
            break;
    }
    return makeIcon(name, Tint::THEME);
}

QIcon coloredIcon(FluentIcon name, const QColor& color)
{
    return makeIcon(name, Tint::FIXED, color);
}

QIcon onAccentIcon(FluentIcon name)
{
    return makeIcon(name, Tint::ON_ACCENT);
}

bool iconAvailable(FluentIcon name)
{
    return renderer(name) != nullptr;
}

}  // namespace fluent
