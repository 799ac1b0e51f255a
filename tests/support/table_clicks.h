#pragma once

// Clicks on table rows as a user makes them: "2" clicks row 2, "^2" Ctrl-clicks it (which can leave a current row
// that is not selected).

#include <QStringList>
#include <QTableWidget>
#include <QTest>

namespace tamsel::test {

inline void click_rows(QTableWidget* table, const QStringList& clicks)
{
    for (const QString& click : clicks) {
        const bool ctrl = click.startsWith(u'^');
        const int row = click.mid(ctrl ? 1 : 0).toInt();
        const QRect cell = table->visualItemRect(table->item(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
                          cell.center());
    }
}

}  // namespace tamsel::test
