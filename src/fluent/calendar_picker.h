#pragma once

// A button that shows the chosen date in its format and opens a calendar pop-up when clicked.

#include <QDate>
#include <QPointer>

#include "fluent/button.h"

class QCalendarWidget;

namespace fluent {

class FastCalendarPicker final : public PushButton {
    Q_OBJECT
public:
    explicit FastCalendarPicker(QWidget* parent = nullptr);

    // Emits dateChanged only when the date really changes. An invalid date clears the choice.
    void setDate(const QDate& date);
    QDate getDate() const { return date_; }
    QDate date() const { return date_; }
    void reset() { setDate(QDate()); }

    void setDateFormat(const QString& format);
    void setDateFormat(Qt::DateFormat format);
    QString dateFormat() const { return format_; }

    // The open calendar pop-up (null or hidden once closed). Exposed for tests.
    QWidget* popup() const { return popup_; }
    void showPopup();

signals:
    void dateChanged(const QDate& date);

private:
    void updateText();

    QDate date_;
    QString format_ = QStringLiteral("yyyy-MM-dd");
    QPointer<QWidget> popup_;
};

}  // namespace fluent
