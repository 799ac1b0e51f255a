#pragma once

// Text labels of the type ramp: title 28 px, subtitle 20 px, body 14 px, strong body 14 px semibold, caption 12 px.
// Sizes and colours come from the shared application sheet, so a label costs no more than a QLabel.

#include <QLabel>

namespace fluent {

class FluentLabel : public QLabel {
    Q_OBJECT
public:
    explicit FluentLabel(QWidget* parent = nullptr);
    explicit FluentLabel(const QString& text, QWidget* parent = nullptr);
};

class TitleLabel final : public FluentLabel {
    Q_OBJECT
public:
    using FluentLabel::FluentLabel;
};

class SubtitleLabel final : public FluentLabel {
    Q_OBJECT
public:
    using FluentLabel::FluentLabel;
};

class BodyLabel final : public FluentLabel {
    Q_OBJECT
public:
    using FluentLabel::FluentLabel;
};

class StrongBodyLabel final : public FluentLabel {
    Q_OBJECT
public:
    using FluentLabel::FluentLabel;
};

class CaptionLabel final : public FluentLabel {
    Q_OBJECT
public:
    using FluentLabel::FluentLabel;
};

}  // namespace fluent
