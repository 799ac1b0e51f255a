#include "fluent/combo_box.h"

#include <QLineEdit>
#include <QStyledItemDelegate>

#include "fluent/input_policy.h"
#include "fluent/theme.h"

namespace fluent {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    ensureStyle();
    // The styled delegate lets the sheet give the pop-up rows their height and rounded hover.
    setItemDelegate(new QStyledItemDelegate(this));
    setMaxVisibleItems(12);
    setWheelNeedsFocus(this);
}

EditableComboBox::EditableComboBox(QWidget* parent) : ComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Qt's default completer fills in the first entry that starts with what was typed (and matches it ignoring
    // case when editing ends): a typed new class or item would silently become another one. The text stays as
    // typed; an entry is taken only when it is picked from the list.
    setCompleter(nullptr);
    passFileDrops(lineEdit());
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
