#pragma once

// The side navigation panel of FluentWindow: a menu button, the items of the top section, a stretch and the items
// of the bottom section. Expanded it shows icons and texts; collapsed only icons. Below the minimum expand width
// of its window it stays collapsed and expands as an overlay instead.

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QVariantAnimation;

namespace fluent {

enum class NavigationItemPosition { TOP, BOTTOM, SCROLL };
enum class NavigationDisplayMode { COMPACT, EXPANDED, MENU };

class NavigationItem final : public QWidget {
    Q_OBJECT
public:
    NavigationItem(const QString& routeKey, const QIcon& icon, const QString& text, NavigationItemPosition position,
                   QWidget* parent = nullptr);

    QString routeKey() const { return route_; }
    QString text() const { return text_; }
    QIcon icon() const { return icon_; }
    void setText(const QString& text);
    void setIcon(const QIcon& icon);
    NavigationItemPosition position() const { return position_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setCompacted(bool compacted);

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF body() const;  // the drawn item, inside the gaps that separate it from its neighbours

    QString route_;
    QIcon icon_;
    QString text_;
    NavigationItemPosition position_;
    bool selected_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    bool compacted_ = false;
};

class NavigationInterface final : public QWidget {
    Q_OBJECT
public:
    explicit NavigationInterface(QWidget* parent = nullptr);

    // Width of the expanded panel (200 unless set).
    void setExpandWidth(int width);
    int expandWidth() const { return expandWidth_; }
    // The smallest width of the window at which the panel expands beside the pages.
    void setMinimumExpandWidth(int width);
    int minimumExpandWidth() const { return minimumExpandWidth_; }
    static constexpr int COMPACT_WIDTH = 48;

    void expand(bool useAni = true);
    void collapse(bool useAni = true);
    void toggle();
    bool isExpanded() const { return mode_ != NavigationDisplayMode::COMPACT; }
    NavigationDisplayMode displayMode() const { return mode_; }

    NavigationItem* addItem(const QString& routeKey, const QIcon& icon, const QString& text,
                            std::function<void()> onClick,
                            NavigationItemPosition position = NavigationItemPosition::TOP);
    void removeItem(const QString& routeKey);
    // Items in display order: the top section, then the bottom section.
    QList<NavigationItem*> items() const;
    NavigationItem* item(const QString& routeKey) const;
    void setCurrentItem(const QString& routeKey);
    QString currentRoute() const;

    NavigationItem* menuButton() const { return menuButton_; }

    // The width the panel takes from its window's layout (overlay expansion takes none) and its drawn width.
    int reservedWidth() const;
    int currentWidth() const { return currentWidth_; }
    // Called by the window when its width changes.
    void adjustToWindowWidth(int windowWidth);

signals:
    void displayModeChanged(fluent::NavigationDisplayMode mode);
    // Emitted while the width animates, so the window can lay itself out.
    void geometryUpdateRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setMode(NavigationDisplayMode mode, bool useAni);
    int targetWidth() const;

    QVBoxLayout* topLayout_ = nullptr;
    QVBoxLayout* bottomLayout_ = nullptr;
    NavigationItem* menuButton_ = nullptr;
    QList<NavigationItem*> topItems_;
    QList<NavigationItem*> bottomItems_;
    int expandWidth_ = 200;
    int minimumExpandWidth_ = 1008;
    int windowWidth_ = 0;
    bool wantExpanded_ = false;
    NavigationDisplayMode mode_ = NavigationDisplayMode::COMPACT;
    QVariantAnimation* animation_ = nullptr;
    int currentWidth_ = COMPACT_WIDTH;
};

}  // namespace fluent
