#include "fluent/combo_box.h"

#include <QLineEdit>
#include <QStyledItemDelegate>

#include "fluent/theme.h"

namespace fluent {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    ensureStyle();
    // The styled delegate lets the sheet give the pop-up rows their height and rounded hover.
    setItemDelegate(new QStyledItemDelegate(this));
    setMaxVisibleItems(12);
}

EditableComboBox::EditableComboBox(QWidget* parent) : ComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void EditableComboBox::setText(const QString& text)
{
    setEditText(text);
}

void EditableComboBox::setPlaceholderText(const QString& text)
{
    // Only the field shows it: a list placeholder would keep the first entry added from becoming current.
    if (QLineEdit* edit = lineEdit()) edit->setPlaceholderText(text);
}

QString EditableComboBox::placeholderText() const
{
    if (const QLineEdit* edit = lineEdit()) return edit->placeholderText();
    return {};
}

}  // namespace fluent
