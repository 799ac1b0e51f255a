// The query export read back with the workbook reader: sheets, text cells, heading style, panes, filter, widths.

#include "classes/class_export.h"
#include "core/error.h"
#include "xlsx/workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// A sheet as the reader returns it: every row's cells, plus the sheet's layout.
struct ReadSheet {
    std::vector<std::vector<xlsx::Cell>> rows;
    xlsx::SheetLayout layout;
};

// Reads every row first and the layout second, for sheet `index`.
ReadSheet read(const xlsx::Workbook& book, int index)
{
    ReadSheet out;
    xlsx::SheetReader reader = book.read_sheet(index);
    xlsx::Row row;
    while (reader.next(row)) out.rows.push_back(row.cells);
    out.layout = book.read_layout(index);
    return out;
}

// The cells' texts in order, so that whole rows compare as one list.
QStringList texts(const std::vector<xlsx::Cell>& cells)
{
    QStringList out;
    for (const xlsx::Cell& c : cells) out << c.text;
    return out;
}

}  // namespace

class TestClassExport final : public QObject {
    Q_OBJECT

private:
    // Shared by all the tests, so each one writes to its own file name.
    QTemporaryDir dir_;

private slots:
    void empty_result_has_styled_headings_only()
    {
        const QString path = dir_.filePath(u"empty.xlsx"_s);
        export_class_query(path, {}, {});
        xlsx::Workbook book(path);
        // Both sheets appear even when there are no records, and the first is active.
        QCOMPARE(book.sheets().size(), size_t(2));
        QCOMPARE(book.sheets()[0].name, u"班级"_s);
        QCOMPARE(book.sheets()[1].name, u"学生与寝室"_s);
        QCOMPARE(book.active_sheet(), 0);
        for (int s = 0; s < 2; ++s) {
            const ReadSheet sheet = read(book, s);
            QCOMPARE(sheet.rows.size(), size_t(1));
            // With no records, the filter spans only the heading row, A1:H1.
            QCOMPARE(sheet.layout.auto_filter, (xlsx::CellRange{{1, 1}, {1, 8}}));
            // A freeze at row 2, column 1 keeps the heading row in view.
            QCOMPARE(sheet.layout.frozen_at, (xlsx::CellRef{2, 1}));
            QCOMPARE(sheet.layout.row_height(1), 26.0);
            // 12 survives the trip through library_width's pixel rounding unchanged.
            for (int c = 1; c <= 8; ++c) QCOMPARE(sheet.layout.column_width(c), 12.0);
            const xlsx::Style style = book.styles().style(sheet.rows[0][0].style);
            QVERIFY(style.font.bold);
            QCOMPARE(style.font.color.hex(), u"FFFFFF"_s);
            QCOMPARE(style.fill.pattern, xlsx::Pattern::Solid);
            QCOMPARE(style.fill.foreground.hex(), u"2768A8"_s);
            QCOMPARE(style.alignment.vertical, xlsx::VerticalAlignment::Center);
            // Horizontal alignment stays General; only the vertical axis is set.
            QCOMPARE(style.alignment.horizontal, xlsx::HorizontalAlignment::General);
        }
        QCOMPARE(texts(read(book, 0).rows[0]), (QStringList{u"班级代码"_s, u"班级名称"_s, u"班主任"_s, u"教室"_s,
                                                            u"学生数"_s, u"住校生"_s, u"寝室数"_s, u"名单状态"_s}));
        QCOMPARE(texts(read(book, 1).rows[0]), (QStringList{u"班级代码"_s, u"姓名"_s, u"学号"_s, u"性别"_s, u"住校"_s,
                                                            u"楼栋"_s, u"寝室"_s, u"备注"_s}));
    }

    void records_are_text_cells_and_set_the_widths()
    {
        const QString path = dir_.filePath(u"result.xlsx"_s);
        // An existing file at the target, which the export must replace.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file");
        old.close();

        const std::vector<ClassRecord> classes{
            {u"Z1"_s, u"一二三四五六七八九十"_s, u"张"_s, u"A1"_s, u"45"_s, u"30"_s, u"8"_s, u"有学生及寝室名单"_s},
            {u"Z2"_s, u"乙"_s, {}, {}, u"0"_s, u"0"_s, u"0"_s, u"原始名单不全"_s}};
        const std::vector<StudentRecord> students{
            {u"Z1"_s, u"一班"_s, u"0012"_s, u"甲"_s, u"男"_s, u"是"_s, u"A"_s, u"301"_s, QString(60, u'注')},
            {u"Z1"_s, u"一班"_s, {}, u"丙"_s, u"女"_s, u"是"_s, u"B"_s, u"101"_s, u"仅见于寝室名单"_s}};
        export_class_query(path, classes, students);

        xlsx::Workbook book(path);
        const ReadSheet class_sheet = read(book, 0);
        QCOMPARE(class_sheet.rows.size(), size_t(3));
        QCOMPARE(texts(class_sheet.rows[1]), (QStringList{u"Z1"_s, u"一二三四五六七八九十"_s, u"张"_s, u"A1"_s, u"45"_s,
                                                          u"30"_s, u"8"_s, u"有学生及寝室名单"_s}));
        // A count such as "45" stays a string cell rather than becoming a number.
        QCOMPARE(class_sheet.rows[1][4].type, xlsx::CellType::String);
        // The filter now reaches row 3, the last record.
        QCOMPARE(class_sheet.layout.auto_filter, (xlsx::CellRange{{1, 1}, {3, 8}}));
        QCOMPARE(class_sheet.layout.column_width(2), 13.0);

        const ReadSheet student_sheet = read(book, 1);
        const xlsx::Cell& number = student_sheet.rows[1][2];
        QCOMPARE(number.type, xlsx::CellType::String);
        QCOMPARE(number.text, u"0012"_s);
        // Text format "@" keeps the leading zeros of "0012".
        QCOMPARE(book.styles().style(number.style).number_format, u"@"_s);
        // The second student has no number, yet cell (3,3) still carries the text format.
        QCOMPARE(book.styles().style(student_sheet.layout.style_at(3, 3)).number_format, u"@"_s);
        // Columns other than the number column keep the General format.
        QCOMPARE(book.styles().style(student_sheet.layout.style_at(2, 2)).number_format, u"General"_s);
        // A 60-character note is expected to give column 8 a width of 46.
        QCOMPARE(student_sheet.layout.column_width(8), 46.0);
        QCOMPARE(student_sheet.rows[2].back().text, u"仅见于寝室名单"_s);
        QCOMPARE(student_sheet.layout.auto_filter, (xlsx::CellRange{{1, 1}, {3, 8}}));
    }

    void unwritable_target_is_a_file_error()
    {
        // A target inside a folder that does not exist is a FileError.
        QVERIFY_THROWS_EXCEPTION(FileError, export_class_query(dir_.filePath(u"missing/out.xlsx"_s), {}, {}));
        // The failed save must not create the missing folder.
        QVERIFY(!QFile::exists(dir_.filePath(u"missing"_s)));
    }
};

}  // namespace tamsel

// A test main without a GUI application object.
QTEST_GUILESS_MAIN(tamsel::TestClassExport)
#include "test_class_export.moc"
