#pragma once

// Text labels of the type ramp: title 28 px, subtitle 20 px, body 14 px, strong body 14 px semibold, caption 12 px.
// The font is set when the label is built, so its size hint is right before it is first shown (lists size rows by
// it); colours come from the shared application sheet.

#include <QLabel>

namespace fluent {

class FluentLabel : public QLabel {
    Q_OBJECT
public:
    explicit FluentLabel(QWidget* parent = nullptr) : FluentLabel(QString(), parent) {}
    explicit FluentLabel(const QString& text, QWidget* parent = nullptr) : FluentLabel(text, parent, 14, false) {}

protected:
    FluentLabel(const QString& text, QWidget* parent, int pixelSize, bool strong);
};

class TitleLabel final : public FluentLabel {
    Q_OBJECT
public:
    explicit TitleLabel(QWidget* parent = nullptr) : FluentLabel(QString(), parent, 28, true) {}
    explicit TitleLabel(const QString& text, QWidget* parent = nullptr) : FluentLabel(text, parent, 28, true) {}
};

class SubtitleLabel final : public FluentLabel {
    Q_OBJECT
public:
    explicit SubtitleLabel(QWidget* parent = nullptr) : FluentLabel(QString(), parent, 20, true) {}
    explicit SubtitleLabel(const QString& text, QWidget* parent = nullptr) : FluentLabel(text, parent, 20, true) {}
};

class BodyLabel final : public FluentLabel {
    Q_OBJECT
public:
    explicit BodyLabel(QWidget* parent = nullptr) : FluentLabel(QString(), parent, 14, false) {}
    explicit BodyLabel(const QString& text, QWidget* parent = nullptr) : FluentLabel(text, parent, 14, false) {}
};

class StrongBodyLabel final : public FluentLabel {
    Q_OBJECT
public:
    explicit StrongBodyLabel(QWidget* parent = nullptr) : FluentLabel(QString(), parent, 14, true) {}
    explicit StrongBodyLabel(const QString& text, QWidget* parent = nullptr) : FluentLabel(text, parent, 14, true) {}
};

class CaptionLabel final : public FluentLabel {
    Q_OBJECT
public:
    explicit CaptionLabel(QWidget* parent = nullptr) : FluentLabel(QString(), parent, 12, false) {}
    explicit CaptionLabel(const QString& text, QWidget* parent = nullptr) : FluentLabel(text, parent, 12, false) {}
};

}  // namespace fluent
