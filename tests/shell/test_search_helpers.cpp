// What the search page derives from a record: shown source and area, tooltip, file name, categories, captions
// and the CSV bytes of the export.

#include "shell/search_helpers.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tamsel;

// Tests pure helpers that need no widgets. Each _data slot feeds the slot of the same name.
class TestSearchHelpers final : public QObject {
    Q_OBJECT

private slots:
    void shown_values_data();
    void shown_values();
    void tooltip_data();
    void tooltip();
    void last_component_data();
    void last_component();
    void categories_data();
    void categories();
    void captions();
    void csv_field_data();
    void csv_field();
    void csv_golden_bytes();
};

void TestSearchHelpers::shown_values_data()
{
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("week");

    QTest::newRow("empty object") << u"{}"_s << QString() << QString() << QString();
    QTest::newRow("competition") << u"{\"数据来源\": \"学生会\", \"负责区域\": \"A区\", \"周次\": \"第3周\"}"_s
                                 << u"学生会"_s << u"A区"_s << u"第3周"_s;
    // With only the building key, the source becomes the fixed text "寝室" and the area is the
    // building.
    QTest::newRow("older record, building only") << u"{\"楼栋\": \"7号楼\"}"_s << u"寝室"_s << u"7号楼"_s << QString();
    // A source key that is present wins even when empty, but the area still comes from the
    // building.
    QTest::newRow("empty source key wins over building")
        << u"{\"数据来源\": \"\", \"楼栋\": \"7号楼\"}"_s << QString() << u"7号楼"_s << QString();
    QTest::newRow("empty building gives no source") << u"{\"楼栋\": \"\"}"_s << QString() << QString() << QString();
    // Only an empty text counts as empty here. A single space still produces a source and an area.
    QTest::newRow("blank building counts as non-empty") << u"{\"楼栋\": \" \"}"_s << u"寝室"_s << u" "_s << QString();
    QTest::newRow("area key wins over building, even empty")
        << u"{\"楼栋\": \"7号楼\", \"负责区域\": \"\"}"_s << u"寝室"_s << QString() << QString();
    QTest::newRow("attendance area only") << u"{\"负责区域\": \"3楼\"}"_s << QString() << u"3楼"_s << QString();
    // A null gives an empty text; a number and a boolean are shown as their JSON text.
    QTest::newRow("non-text values") << u"{\"数据来源\": null, \"负责区域\": 12, \"周次\": true}"_s << QString()
                                     << u"12"_s << u"true"_s;
    // A damaged index must not stop the page: such details count as empty.
    QTest::newRow("damaged text") << u"{\"数据来源\": \"学"_s << QString() << QString() << QString();
    QTest::newRow("array, not an object") << u"[\"数据来源\"]"_s << QString() << QString() << QString();
    QTest::newRow("empty text") << QString() << QString() << QString() << QString();
    QTest::newRow("plain string") << u"\"楼栋\""_s << QString() << QString() << QString();
}

void TestSearchHelpers::shown_values()
{
    QFETCH(QString, details);
    QFETCH(QString, source);
    QFETCH(QString, area);
    QFETCH(QString, week);
    // One parse feeds all three readers.
    const json::Object parsed = search::parse_details(details);
    QCOMPARE(search::shown_source(parsed), source);
    QCOMPARE(search::shown_area(parsed), area);
    QCOMPARE(search::detail_week(parsed), week);
}

void TestSearchHelpers::tooltip_data()
{
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");

    const QString head = u"原文件：IMG_1.jpg\n"_s;
    const QString tail = u"\n归档：2024\\05\\a.jpg"_s;
    // The lines run original name, details in stored order, note, archive path. An empty value
    // shows "待确认", and the 统计人 key is left out.
    QTest::newRow("six lines, blank area pending, counter left out")
        << u"{\"数据来源\": \"学生会\", \"负责区域\": \"\", \"周次\": \"第2周\", \"统计人\": \"王\"}"_s << QString()
        << head + u"数据来源：学生会\n负责区域：待确认\n周次：第2周\n备注："_s + tail;
    // With no detail lines, an empty line still separates the head from the note.
    QTest::newRow("no details leave an empty line") << u"{}"_s << u"晚检"_s << head + u"\n备注：晚检"_s + tail;
    QTest::newRow("only hidden keys") << u"{\"时段\": \"晚\", \"统计人\": \"李\"}"_s << QString()
                                      << head + u"\n备注："_s + tail;
    QTest::newRow("stored order kept") << u"{\"周次\": \"第1周\", \"楼栋\": \"7号楼\"}"_s << QString()
                                       << head + u"周次：第1周\n楼栋：7号楼\n备注："_s + tail;
    // null, false, 0, 0.0, [] and {} all count as empty. A single space is shown as it is.
    QTest::newRow("empty values of every kind pending")
        << u"{\"a\": null, \"b\": false, \"c\": 0, \"d\": 0.0, \"e\": [], \"f\": {}, \"g\": \" \"}"_s << QString()
        << head + u"a：待确认\nb：待确认\nc：待确认\nd：待确认\ne：待确认\nf：待确认\ng： \n备注："_s + tail;
    // An array keeps its JSON text with a space after each comma.
    QTest::newRow("non-empty values") << u"{\"n\": 3, \"t\": true, \"l\": [1, 2]}"_s << QString()
                                      << head + u"n：3\nt：true\nl：[1, 2]\n备注："_s + tail;
    QTest::newRow("damaged details as empty") << u"not json"_s << u"x"_s << head + u"\n备注：x"_s + tail;
}

void TestSearchHelpers::tooltip()
{
    QFETCH(QString, details);
    QFETCH(QString, note);
    QFETCH(QString, expected);
    const QString text =
        search::row_tooltip(u"IMG_1.jpg"_s, search::parse_details(details), note, u"2024\\05\\a.jpg"_s);
    QCOMPARE(text, expected);
}

void TestSearchHelpers::last_component_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("backslashes") << u"2024\\2024-05\\三项竞赛\\a.jpg"_s << u"a.jpg"_s;
    QTest::newRow("slashes") << u"2024/2024-05/b.png"_s << u"b.png"_s;
    // Whichever separator comes last splits the name, so "a/b\c/d.jpg" gives "d.jpg".
    QTest::newRow("mixed, last separator counts") << u"a/b\\c/d.jpg"_s << u"d.jpg"_s;
    QTest::newRow("bare name") << u"c.jpg"_s << u"c.jpg"_s;
    // A path ending in a separator has an empty last component.
    QTest::newRow("trailing separator") << u"a/b/"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestSearchHelpers::last_component()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(search::last_component(path), name);
}

void TestSearchHelpers::categories_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("expected");
    const QStringList flows = {u"三项竞赛"_s, u"班主任夜自修早读驻班签到表"_s, u"活动照片"_s};
    QTest::newRow("empty archive") << QStringList() << flows;
    QTest::newRow("known categories add nothing") << QStringList{u"活动照片"_s, u"三项竞赛"_s} << flows;
    // Unknown categories follow the fixed flows once each, in the order first seen; the repeated
    // 宿舍检查 is listed only once.
    QTest::newRow("older categories once, in record order")
        << QStringList{u"宿舍检查"_s, u"三项竞赛"_s, u"卫生"_s, u"宿舍检查"_s}
        << flows + QStringList{u"宿舍检查"_s, u"卫生"_s};
    // Names are compared exactly, so a trailing space makes a separate category.
    QTest::newRow("exact text equality") << QStringList{u"卫生 "_s, u"卫生"_s}
                                         << flows + QStringList{u"卫生 "_s, u"卫生"_s};
}

void TestSearchHelpers::categories()
{
    QFETCH(QStringList, records);
    QFETCH(QStringList, expected);
    const QStringList flows = {u"三项竞赛"_s, u"班主任夜自修早读驻班签到表"_s, u"活动照片"_s};
    QCOMPARE(search::category_list(flows, records), expected);
}

void TestSearchHelpers::captions()
{
    // Zero gets its own caption instead of "找到 0 张照片".
    QCOMPARE(search::count_caption(0), u"没有匹配的照片，请导入材料或调整筛选条件。"_s);
    QCOMPARE(search::count_caption(1), u"找到 1 张照片"_s);
    QCOMPARE(search::count_caption(50000), u"找到 50000 张照片"_s);

    QHash<QString, QString> statuses;
    QCOMPARE(search::audit_summary(search::count_statuses(statuses)),
             u"本次核对 0 条：正常 0，文件缺失 0，无法核对 0。文件恢复后可重新核对。"_s);
    statuses = {{u"a"_s, u"正常"_s}, {u"b"_s, u"文件缺失"_s}, {u"c"_s, u"正常"_s}, {u"d"_s, u"无法核对"_s}};
    // Four statuses are counted: 2 + 1 + 1, in the order normal, missing, unverifiable.
    QCOMPARE(search::audit_summary(search::count_statuses(statuses)),
             u"本次核对 4 条：正常 2，文件缺失 1，无法核对 1。文件恢复后可重新核对。"_s);

    QCOMPARE(search::status_of(statuses, u"b"_s), u"文件缺失"_s);
    // An id with no entry reads as "未核对".
    QCOMPARE(search::status_of(statuses, u"zz"_s), u"未核对"_s);
}

void TestSearchHelpers::csv_field_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << u"晚检"_s << u"晚检"_s.toUtf8();
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("equals") << u"=1+1"_s << QByteArray("'=1+1");
    QTest::newRow("plus") << u"+86"_s << QByteArray("'+86");
    QTest::newRow("minus") << u"-3"_s << QByteArray("'-3");
    QTest::newRow("at") << u"@SUM(A1)"_s << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << u"\tx"_s << QByteArray("'\tx");
    // The carriage return is guarded first and then quoted, since it needs quotes in CSV.
    QTest::newRow("carriage return, guarded then quoted") << u"\rx"_s << QByteArray("\"'\rx\"");
    // Only the first character is guarded, so a leading space keeps "=" from being treated.
    QTest::newRow("space before equals unchanged") << u" =1"_s << QByteArray(" =1");
    QTest::newRow("inner equals unchanged") << u"a=b"_s << QByteArray("a=b");
    QTest::newRow("comma quoted") << u"a,b"_s << QByteArray("\"a,b\"");
    QTest::newRow("line feed kept inside quotes") << u"a\nb"_s << QByteArray("\"a\nb\"");
    QTest::newRow("quote doubled") << u"say \"hi\""_s << QByteArray("\"say \"\"hi\"\"\"");
    // The guard comes before the quoting: the apostrophe sits inside the opening quote.
    QTest::newRow("guard then quote") << u"=a,\"b\""_s << QByteArray("\"'=a,\"\"b\"\"\"");
}

void TestSearchHelpers::csv_field()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(search::csv_field(value, true), bytes);
}

void TestSearchHelpers::csv_golden_bytes()
{
    // Every field of the first record starts with a guard character, and its note holds a comma,
    // quotes and a line feed.
    PhotoRecord first;
    first.day = u"2024-05-01"_s;
    first.category = u"=分类"_s;
    first.kind = u"+类型"_s;
    first.note = u"a,\"b\"\nc"_s;
    first.original = u"-x.jpg"_s;
    first.path = u"@2024\\a.jpg"_s;
    first.details = u"{\"数据来源\": \"-学生会\", \"负责区域\": \"@A\", \"周次\": \"+1\"}"_s;
    // The second record has only a building key, so its source and area follow the building rule
    // and its week column ends the row empty.
    PhotoRecord second;
    second.day = u"2024-04-30"_s;
    second.category = u"活动照片"_s;
    second.kind = u"活动照片"_s;
    second.original = u"y.png"_s;
    second.path = u"2024\\b.png"_s;
    second.details = u"{\"楼栋\": \"7号\"}"_s;
    const QByteArray out = search::csv_head() + search::csv_row(search::csv_values(first), true) +
                           search::csv_row(search::csv_values(second), true);
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "\xE6\x97\xA5\xE6\x9C\x9F,\xE5\x88\x86\xE7\xB1\xBB,\xE6\x9D\x90\xE6\x96\x99\xE7\xB1\xBB\xE5\x9E\x8B,"
        "\xE5\xA4\x87\xE6\xB3\xA8,\xE5\x8E\x9F\xE6\x96\x87\xE4\xBB\xB6\xE5\x90\x8D,"
        "\xE7\x9B\xB8\xE5\xAF\xB9\xE8\xB7\xAF\xE5\xBE\x84,\xE6\x95\xB0\xE6\x8D\xAE\xE6\x9D\xA5\xE6\xBA\x90,"
        "\xE8\xB4\x9F\xE8\xB4\xA3\xE5\x8C\xBA\xE5\x9F\x9F,\xE5\x91\xA8\xE6\xAC\xA1\r\n"
        "2024-05-01,'=\xE5\x88\x86\xE7\xB1\xBB,'+\xE7\xB1\xBB\xE5\x9E\x8B,\"a,\"\"b\"\"\nc\",'-x.jpg,'@2024\\a.jpg,"
        "'-\xE5\xAD\xA6\xE7\x94\x9F\xE4\xBC\x9A,'@A,'+1\r\n"
        "2024-04-30,\xE6\xB4\xBB\xE5\x8A\xA8\xE7\x85\xA7\xE7\x89\x87,\xE6\xB4\xBB\xE5\x8A\xA8\xE7\x85\xA7\xE7\x89\x87,,"
        "y.png,2024\\b.png,\xE5\xAF\x9D\xE5\xAE\xA4,7\xE5\x8F\xB7,\r\n";
    // The readable ASCII parts of the expected bytes show each guarded field with its apostrophe.
    // They also show the note quoted with doubled quotes and its line feed kept, and CRLF ending
    // every row.
    QCOMPARE(out, expected);
}

// No widgets are built, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestSearchHelpers)
#include "test_search_helpers.moc"
