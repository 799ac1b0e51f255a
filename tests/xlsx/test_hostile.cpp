// Hostile workbooks: each is refused with the reason of the cap it trips, whatever part it hides in, and a refused
// bomb is not inflated again by later readings of the same workbook.

#include "core/error.h"
#include "hostile.h"
#include "xlsx/workbook.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tamsel;
using namespace tamsel::xlsx;

namespace {

// Reads every sheet's rows and layout as a caller that goes on after a failing sheet would; the first error.
QString read_everything(const QString& path)
{
    // Stays empty when nothing fails, which rows_jump checks.
    QString first;
    try {
        const Workbook book(path);
        for (int s = 0; s < static_cast<int>(book.sheets().size()); ++s) {
            try {
                SheetReader reader = book.read_sheet(s);
                Row row;
                // The rows are thrown away: draining the reader only makes it parse the whole
                // sheet so that any cap is hit.
                while (reader.next(row)) {
                }
            } catch (const XlsxError& e) {
                if (first.isEmpty()) first = e.message();
            }
            try {
                book.read_layout(s);
            } catch (const XlsxError& e) {
                if (first.isEmpty()) first = e.message();
            }
        }
    } catch (const XlsxError& e) {
        // An error from opening the workbook ends the walk. Sheet errors before it, if any, are
        // overwritten here.
        first = e.message();
    }
    return first;
}

}  // namespace

class HostileTest final : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole test. Each test writes under its own file name, and the
    // rows of refused overwrite the same file.
    QTemporaryDir dir_;

private slots:
    void refused_data();
    void refused();
    void bomb_refused_once();
    void rows_jump();
};

void HostileTest::refused_data()
{
    QTest::addColumn<QString>("opening");  // the reason's beginning, after "（"
    QTest::addColumn<QString>("ending");   // the reason's end, before "）"

    // Opening and ending are both the whole reason, so after the fixed prefix the message must be
    // exactly this reason and the closing bracket.
    auto exact = [](const char* name, const QString& reason) { QTest::newRow(name) << reason << reason; };
    // The opening stops after the part name and "第 ", leaving the position between it and the
    // reason free.
    auto at = [](const char* name, const QString& part, const QString& reason) {
        QTest::newRow(name) << u"部件“"_s + part + u"”第 "_s << reason;
    };
    const QString bomb = u"的压缩比异常，疑为压缩炸弹"_s;
    exact("overstated compressed size", u"部件“xl/worksheets/sheet1.xml”"_s + bomb);
    exact("compressed size past its data", u"压缩包内的条目相互重叠"_s);
    exact("local header disagrees", u"部件“xl/worksheets/sheet1.xml”的本地文件头与目录不符"_s);
    exact("200 entries share data", u"压缩包内的条目相互重叠"_s);
    exact("200 sheets at 1000:1", u"部件“xl/worksheets/sheet1.xml”"_s + bomb);
    exact("bomb in the styles", u"部件“xl/styles.xml”"_s + bomb);
    exact("too many entries", u"压缩包内的条目过多"_s);
    exact("1 million shared strings", u"共享字符串过多"_s);
    exact("3.9 million shared strings", u"共享字符串过多"_s);
    exact("shared strings too long", u"共享字符串的总长度过大"_s);
    at("nested elements in a cell", u"xl/worksheets/sheet1.xml"_s, u"元素嵌套过深"_s);
    at("unclosed elements", u"xl/worksheets/sheet1.xml"_s, u"元素嵌套过深"_s);
    at("long text in a cell", u"xl/worksheets/sheet1.xml"_s, u"文本、标记或注释过长"_s);
    at("long text in a shared string", u"xl/sharedStrings.xml"_s, u"文本过长"_s);
    at("long attribute value", u"xl/workbook.xml"_s, u"属性值过长"_s);
    // One row per part, tagged "nested elements in <part>". The tag is the case name write_hostile
    // receives, so it must be one it knows.
    for (const char* part : {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                             "xl/styles.xml", "xl/theme/theme1.xml", "xl/worksheets/sheet1.xml"}) {
        const QByteArray name = "nested elements in " + QByteArray(part);
        at(name.constData(), QString::fromUtf8(part), u"元素嵌套过深"_s);
    }
}

void HostileTest::refused()
{
    QFETCH(QString, opening);
    QFETCH(QString, ending);
    const QString path = dir_.filePath(u"hostile.xlsx"_s);
    // The data tag doubles as the hostile case's name.
    QVERIFY(test::write_hostile(QString::fromUtf8(QTest::currentDataTag()), path, false));
    const QString message = read_everything(path);
    // Every refusal starts with the fixed text, the path in native separators and "（".
    const QString start = u"无法读取工作簿："_s + QDir::toNativeSeparators(path) + u"（"_s + opening;
    QVERIFY2(message.startsWith(start) && message.endsWith(ending + u"）"_s), qPrintable(message));
}

void HostileTest::bomb_refused_once()
{
    const QString path = dir_.filePath(u"bombs.xlsx"_s);
    QVERIFY(test::write_hostile(u"200 sheets at 1000:1"_s, path, false));
    const Workbook book(path);
    QCOMPARE(static_cast<int>(book.sheets().size()), 200);
    const QString refusal = u"无法读取工作簿："_s + QDir::toNativeSeparators(path) +
                            u"（部件“xl/worksheets/sheet1.xml”的压缩比异常，疑为压缩炸弹）"_s;
    // Sheet 0 twice, then the last sheet: a repeated read and a different sheet must both fail
    // with the first refusal.
    for (int s : {0, 0, 199}) {
        try {
            book.read_layout(s);
            QFAIL("a bomb was read");
        } catch (const XlsxError& e) {
            // Later sheets are refused with the first refusal, before any of their data is inflated.
            QCOMPARE(e.message(), refusal);
        }
    }
}

void HostileTest::rows_jump()
{
    // Only the rows the file holds are delivered, however far apart their numbers are.
    const QString path = dir_.filePath(u"jumps.xlsx"_s);
    QVERIFY(test::write_hostile(u"rows jump"_s, path, false));
    QCOMPARE(read_everything(path), QString());
    const Workbook book(path);
    QCOMPARE(static_cast<int>(book.sheets().size()), 50);
    // The last of the 50 sheets. It holds row 1 and row 1048576 only, so two next() calls yield
    // both and a third ends the sheet.
    SheetReader reader = book.read_sheet(49);
    Row row;
    QVERIFY(reader.next(row));
    QCOMPARE(row.index, 1);
    QVERIFY(reader.next(row));
    QCOMPARE(row.index, 1048576);
    QCOMPARE(row.cells.at(2).text, u"学号"_s);
    QVERIFY(!reader.next(row));
}

QTEST_GUILESS_MAIN(HostileTest)
#include "test_hostile.moc"
