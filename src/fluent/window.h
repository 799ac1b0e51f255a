#pragma once

// The frameless main window: its own title bar (icon, title, minimise, maximise/restore, close; drag to move,
// double-click to maximise, edges to resize), the side navigation and the stack of pages. The route of a page is
// its object name.

#include <QIcon>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

#include "fluent/icon.h"
#include "fluent/navigation.h"

class QLabel;

namespace fluent {

class TitleBarButton;

class TitleBar final : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent);
    static constexpr int HEIGHT = 44;

    TitleBarButton* minButton = nullptr;
    TitleBarButton* maxButton = nullptr;
    TitleBarButton* closeButton = nullptr;

    void setTitle(const QString& title);
    void setIcon(const QIcon& icon);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void toggleMaximized();
    QLabel* iconLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
};

class StackedWidget final : public QStackedWidget {
    Q_OBJECT
public:
    using QStackedWidget::QStackedWidget;
};

class FluentWindow : public QWidget {
    Q_OBJECT
public:
    explicit FluentWindow(QWidget* parent = nullptr);

    NavigationInterface* navigationInterface = nullptr;
    StackedWidget* stackedWidget = nullptr;
    TitleBar* titleBar = nullptr;

    // Files `widget` under its object name; the first page added becomes current and selected.
    NavigationItem* addSubInterface(QWidget* widget, FluentIcon icon, const QString& text,
                                    NavigationItemPosition position = NavigationItemPosition::TOP);
    NavigationItem* addSubInterface(QWidget* widget, const QIcon& icon, const QString& text,
                                    NavigationItemPosition position = NavigationItemPosition::TOP);
    void switchTo(QWidget* widget);

    // Lists a page in the navigation before the page exists, so that the panel is whole from the first paint. The
    // page added later under `route` takes the entry over; a click on it before then asks pageNeeded first.
    NavigationItem* reserveSubInterface(const QString& route, FluentIcon icon, const QString& text,
                                        NavigationItemPosition position = NavigationItemPosition::TOP);
    // The page filed under `route`, if any.
    QWidget* pageOf(const QString& route) const;

    // Stored only: the backdrop effect exists on Windows 11 alone and is not drawn here.
    void setMicaEffectEnabled(bool enabled) { micaEnabled_ = enabled; }
    bool isMicaEffectEnabled() const { return micaEnabled_; }

    void setResizeEnabled(bool enabled) { resizeEnabled_ = enabled; }

protected:
    // A reserved entry was clicked before its page was added; a page added meanwhile is switched to.
    virtual void pageNeeded(const QString& route) { Q_UNUSED(route); }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFrameLayout();
    Qt::Edges edgesAt(const QPoint& pos) const;

    QStringList reserved_;          // routes listed ahead of their pages
    QWidget* pageFrame_ = nullptr;  // holds the stack; its corner is drawn by an overlay
    QWidget* frameOverlay_ = nullptr;
    bool micaEnabled_ = true;
    bool resizeEnabled_ = true;
    bool filterInstalled_ = false;
    bool edgeCursor_ = false;
};

}  // namespace fluent
