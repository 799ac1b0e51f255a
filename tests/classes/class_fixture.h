#pragma once

// Class-information trees and workbooks made by the tests themselves (libxlsxwriter's C API, so that hidden sheets
// and formula cells with stored results can be written too).

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <xlsxwriter.h>

#include <initializer_list>
#include <vector>

namespace tamsel::test {

// A stored formula result: the cell holds `formula` and the number `value` as its cached result.
struct Formula {
    QString formula;
    double value = 0;
};

}  // namespace tamsel::test

Q_DECLARE_METATYPE(tamsel::test::Formula)

namespace tamsel::test {

}  // namespace tamsel::test

namespace tamsel::test {

// One cell: a QString, an int or double, a bool, or an invalid QVariant for no cell at all.
using CellValue = QVariant;
using SheetRows = std::vector<std::vector<CellValue>>;

class XlsxBook final {
public:
    explicit XlsxBook(const QString& path) : path_(path.toUtf8()) { wb_ = workbook_new(path_.constData()); }
    ~XlsxBook() { close(); }
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    lxw_worksheet* sheet(const QString& name, bool hidden = false)
    {
        const QByteArray n = name.toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb_, n.constData());
        if (hidden) worksheet_hide(ws);
        return ws;
    }

    // Writes rows from `first_row` (1-based), column A on.
    static void rows(lxw_worksheet* ws, const SheetRows& rows, int first_row = 1)
    {
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                put(ws, lxw_row_t(first_row - 1 + int(r)), lxw_col_t(c), rows[r][c]);
    }

    static void put(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const CellValue& v)
    {
        if (!v.isValid()) return;
        if (v.canConvert<Formula>() && v.userType() == qMetaTypeId<Formula>()) {
            const Formula f = v.value<Formula>();
            worksheet_write_formula_num(ws, r, c, f.formula.toUtf8().constData(), nullptr, f.value);
        } else if (v.userType() == QMetaType::Bool) {
            worksheet_write_boolean(ws, r, c, v.toBool() ? 1 : 0, nullptr);
        } else if (v.userType() == QMetaType::Int || v.userType() == QMetaType::Double) {
            worksheet_write_number(ws, r, c, v.toDouble(), nullptr);
        } else {
            worksheet_write_string(ws, r, c, v.toString().toUtf8().constData(), nullptr);
        }
    }

    void close()
    {
        if (wb_) QCOMPARE(workbook_close(wb_), LXW_NO_ERROR);
        wb_ = nullptr;
    }

    lxw_workbook* handle() const { return wb_; }

private:
    QByteArray path_;
    lxw_workbook* wb_ = nullptr;
};

// A one-sheet workbook.
inline void write_book(const QString& path, const SheetRows& rows)
{
    XlsxBook book(path);
    XlsxBook::rows(book.sheet(QStringLiteral("Sheet1")), rows);
}

inline void touch(const QString& path, const QByteArray& data = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

inline QString make_dir(const QString& parent, const QString& name)
{
    QDir(parent).mkpath(name);
    return parent + u'/' + name;
}

}  // namespace tamsel::test

