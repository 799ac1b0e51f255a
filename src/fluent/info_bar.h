#pragma once

// Message bars shown on a parent widget: a coloured bar with an icon, a title and a message, stacked without
// overlap at one of seven positions, sliding in and closing itself after its duration.

#include <QFrame>
#include <QPointer>

// Windows headers define ERROR as a macro; the member name is part of our interface.
#if defined(_WIN32) && defined(ERROR)
#undef ERROR
#endif

class QLabel;

namespace fluent {

enum class InfoBarIcon { INFORMATION, SUCCESS, WARNING, ERROR };
enum class InfoBarPosition { TOP, BOTTOM, TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT, NONE };

class InfoBar final : public QFrame {
    Q_OBJECT
public:
    // duration in ms, counted from when the bar is first shown; a negative duration keeps the bar until it is
    // closed. Call show() (the factories do).
    InfoBar(InfoBarIcon kind, const QString& title, const QString& content, Qt::Orientation orient = Qt::Horizontal,
            bool isClosable = true, int duration = 1000, InfoBarPosition position = InfoBarPosition::TOP_RIGHT,
            QWidget* parent = nullptr);

    // Shown at once on `parent`; the bar belongs to its parent and deletes itself when it closes.
    static InfoBar* create(InfoBarIcon kind, const QString& title, const QString& content,
                           Qt::Orientation orient = Qt::Horizontal, bool isClosable = true,
                           InfoBarPosition position = InfoBarPosition::TOP_RIGHT, int duration = 1000,
                           QWidget* parent = nullptr);
    static InfoBar* info(const QString& title, const QString& content, Qt::Orientation orient = Qt::Horizontal,
                         bool isClosable = true, InfoBarPosition position = InfoBarPosition::TOP_RIGHT,
                         int duration = 1000, QWidget* parent = nullptr);
    static InfoBar* success(const QString& title, const QString& content, Qt::Orientation orient = Qt::Horizontal,
                            bool isClosable = true, InfoBarPosition position = InfoBarPosition::TOP_RIGHT,
                            int duration = 1000, QWidget* parent = nullptr);
    static InfoBar* warning(const QString& title, const QString& content, Qt::Orientation orient = Qt::Horizontal,
                            bool isClosable = true, InfoBarPosition position = InfoBarPosition::TOP_RIGHT,
                            int duration = 1000, QWidget* parent = nullptr);
    static InfoBar* error(const QString& title, const QString& content, Qt::Orientation orient = Qt::Horizontal,
                          bool isClosable = true, InfoBarPosition position = InfoBarPosition::TOP_RIGHT,
                          int duration = 1000, QWidget* parent = nullptr);
    // Short forms with the defaults: horizontal, closable, top right.
    static InfoBar* info(const QString& title, const QString& content, int duration, QWidget* parent);
    static InfoBar* success(const QString& title, const QString& content, int duration, QWidget* parent);
    static InfoBar* warning(const QString& title, const QString& content, int duration, QWidget* parent);
    static InfoBar* error(const QString& title, const QString& content, int duration, QWidget* parent);

    InfoBarIcon kind() const { return kind_; }
    QString title() const { return title_; }
    QString content() const { return content_; }
    int duration() const { return duration_; }
    InfoBarPosition position() const { return position_; }
    Qt::Orientation orient() const { return orient_; }
    bool isClosable() const { return closable_; }

    // Bars of `parent` that have not closed yet, oldest first (all positions; also before the parent is shown).
    static QList<InfoBar*> bars(const QWidget* parent);

public slots:
    // Closes the bar at once; the bar then deletes itself.
    void close();

signals:
    void closedSignal();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();

    InfoBarIcon kind_;
    QString title_;
    QString content_;
    Qt::Orientation orient_;
    bool closable_;
    int duration_;
    InfoBarPosition position_;
    QWidget* iconLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* contentLabel_ = nullptr;
    bool closing_ = false;
    bool started_ = false;
};

}  // namespace fluent
