#pragma once

// Page scaffolding: the scroll area a page lives in, the card that groups a form, and the progress bar.

#include <QFrame>
#include <QProgressBar>
#include <QScrollArea>

namespace fluent {

// A frameless scroll area with a transparent background (pages give it theirs through custom sheets).
class ScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollArea(QWidget* parent = nullptr);
};

// A rounded (8 px) card with a 1 px border. It has no layout of its own; a custom sheet on it replaces its look.
class CardWidget : public QFrame {
    Q_OBJECT
public:
    explicit CardWidget(QWidget* parent = nullptr);

    void setBorderRadius(int radius);
    int borderRadius() const { return radius_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int radius_ = 8;
};

// A thin accent bar without text.
class ProgressBar final : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace fluent
