/*
 * Both text fields call ensureStyle and refuse file drops when built. The search field adds two
 * trailing actions: a clear button shown only while there is text, and a search button that, like
 * Return, emits searchSignal with the current text. Clearing empties the field, which hides the
 * clear button through textChanged, then emits clearSignal.
 */
#include "fluent/line_edit.h"

#include <QAction>

#include "fluent/icon.h"
#include "fluent/input_policy.h"
#include "fluent/theme.h"

namespace fluent {

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent)
{
    ensureStyle();
    passFileDrops(this);
}

LineEdit::LineEdit(const QString& text, QWidget* parent) : LineEdit(parent)
{
    setText(text);
}

SearchLineEdit::SearchLineEdit(QWidget* parent) : LineEdit(parent)
{
    clearAction_ = addAction(icon(FluentIcon::CLOSE), QLineEdit::TrailingPosition);
    clearAction_->setToolTip(QStringLiteral("清除"));
    clearAction_->setVisible(false);
    searchAction_ = addAction(icon(FluentIcon::SEARCH), QLineEdit::TrailingPosition);
    searchAction_->setToolTip(QStringLiteral("搜索"));
    connect(clearAction_, &QAction::triggered, this, &SearchLineEdit::clear);
    connect(searchAction_, &QAction::triggered, this, &SearchLineEdit::search);
    connect(this, &QLineEdit::returnPressed, this, &SearchLineEdit::search);
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { clearAction_->setVisible(!text.isEmpty()); });
}

void SearchLineEdit::search()
{
    emit searchSignal(text());
}

void SearchLineEdit::clear()
{
    QLineEdit::clear();
    emit clearSignal();
}

}  // namespace fluent
