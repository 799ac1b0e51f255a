/*
 * Checks safe_name, which turns free text into one file- or folder-name component, and the
 * archive_folder and archive_file_name helpers that use it. Each safe_name row pairs an input with
 * its exact result. Each refused row must throw ValueError with one fixed message. The last slot
 * checks complete folder paths and file names, including a category shortened at the 60-character
 * limit.
 */
#include "core/error.h"
#include "core/naming.h"

#include <QTest>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

// unit may be a surrogate pair; the QString then grows by two QChars per repetition while
// safe_name counts one character.
QString repeated(QStringView unit, int times)
{
    QString s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

}  // namespace

class TestNaming final : public QObject {
    Q_OBJECT

private slots:
    void safe_name_data();
    void safe_name();
    void refused_data();
    void refused();
    void folder_and_file_names();
};

void TestNaming::safe_name_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // Outer spaces are trimmed, inner spaces are kept, and each forbidden character becomes one
    // underscore.
    QTest::newRow("colon and slash, inner space kept") << u" 班会: 3/4 "_s << u"班会_ 3_4"_s;
    QTest::newRow("every forbidden character") << u"a<b>c:d\"e/f\\g|h?i*j"_s << u"a_b_c_d_e_f_g_h_i_j"_s;
    QTest::newRow("runs not merged") << u"a//b"_s << u"a__b"_s;
    QTest::newRow("ideographic spaces trimmed") << u"\u3000名称\u3000"_s << u"名称"_s;
    QTest::newRow("trailing tab trimmed") << u"abc\t"_s << u"abc"_s;
    // A trailing control character is replaced, not trimmed, so it survives as an underscore,
    // whereas a trailing tab is trimmed.
    QTest::newRow("trailing control replaced") << u"abc\u0001"_s << u"abc_"_s;
    QTest::newRow("inner controls replaced") << u"a\u0000b\u001Fc\nd"_s << u"a_b_c_d"_s;
    QTest::newRow("DEL and non-ASCII kept") << u"a\u007Fb·é"_s << u"a\u007Fb·é"_s;
    QTest::newRow("trailing dots") << u"report..."_s << u"report"_s;
    QTest::newRow("trailing dot and space mix") << u"a.b. "_s << u"a.b"_s;
    QTest::newRow("leading dots kept") << u"..a"_s << u"..a"_s;
    QTest::newRow("reserved with suffix") << u"con.txt"_s << u"_con.txt"_s;
    QTest::newRow("reserved mixed case") << u"Lpt3"_s << u"_Lpt3"_s;
    QTest::newRow("reserved NUL") << u"NUL"_s << u"_NUL"_s;
    QTest::newRow("reserved PRN lower") << u"prn"_s << u"_prn"_s;
    QTest::newRow("reserved AUX") << u"aux.tar.gz"_s << u"_aux.tar.gz"_s;
    // The trailing dot and space are removed first, leaving CON, which then gets the prefix.
    QTest::newRow("reserved after trailing removal") << u"CON. "_s << u"_CON"_s;
    QTest::newRow("COM10 not reserved") << u"COM10"_s << u"COM10"_s;
    QTest::newRow("COM0 not reserved") << u"COM0"_s << u"COM0"_s;
    QTest::newRow("LPT0 not reserved") << u"LPT0"_s << u"LPT0"_s;
    QTest::newRow("CONSOLE not reserved") << u"CONSOLE"_s << u"CONSOLE"_s;
    QTest::newRow("stem with trailing spaces reserved") << u"NUL .txt"_s << u"_NUL .txt"_s;
    QTest::newRow("stem with leading space not reserved") << u"a. NUL"_s << u"a. NUL"_s;
    // Superscript one, two and three count as device digits; superscript four and full-width
    // digits do not.
    QTest::newRow("superscript one") << u"COM\u00B9"_s << u"_COM\u00B9"_s;
    QTest::newRow("superscript two, lower case") << u"lpt\u00B2.log"_s << u"_lpt\u00B2.log"_s;
    QTest::newRow("superscript three") << u"LPT\u00B3"_s << u"_LPT\u00B3"_s;
    QTest::newRow("superscript four not reserved") << u"COM\u2074"_s << u"COM\u2074"_s;
    QTest::newRow("full-width digit not reserved") << u"COM１"_s << u"COM１"_s;
    QTest::newRow("70 characters cut to 60") << repeated(u"a", 70) << repeated(u"a", 60);
    // The prefix counts toward the 60: CON. plus 56 x is 60 characters, the prefix makes 61, and
    // the cut drops one x.
    QTest::newRow("reserved prefix counts in the cut")
        << (u"CON."_s + repeated(u"x", 56)) << (u"_CON."_s + repeated(u"x", 55));
    // 59 a plus .b is 61 characters; the cut at 60 leaves a trailing dot, which is then removed.
    QTest::newRow("dot left by the cut removed") << (repeated(u"a", 59) + u".b"_s) << repeated(u"a", 59);
    // ab, then 29 pairs of dot and space, then cd makes 62 characters. The cut leaves ab followed
    // only by dots and spaces, and all of those are removed.
    QTest::newRow("dots and spaces left by the cut removed") << (u"ab"_s + repeated(u". ", 29) + u"cd"_s) << u"ab"_s;
    QTest::newRow("reserved prefix cut, dot removed")
        << (u"CON."_s + repeated(u"x", 54) + u".yz"_s) << (u"_CON."_s + repeated(u"x", 54));
    // NUL, 57 spaces and x make 61 characters. The cut leaves NUL and spaces, and trimming leaves
    // NUL. The reserved-name check on that result then adds the prefix.
    QTest::newRow("device left by the cut") << (u"NUL"_s + repeated(u" ", 57) + u"x"_s) << u"_NUL"_s;
    QTest::newRow("Chinese cut by characters") << repeated(u"档", 70) << repeated(u"档", 60);
    // 61 astral characters are 122 QChars but count as 61, so the cut keeps 60 whole ones.
    QTest::newRow("astral characters count once") << repeated(u"\U0001F600", 61) << repeated(u"\U0001F600", 60);
}

void TestNaming::safe_name()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(tamsel::safe_name(value), expected);
}

void TestNaming::refused_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QString();
    QTest::newRow("white space only") << u" \t\u3000 "_s;
    QTest::newRow("one dot") << u"."_s;
    QTest::newRow("two dots") << u".."_s;
    QTest::newRow("dots and spaces") << u". . ."_s;
    // The cut keeps only the 60 dots, and trailing removal then empties the name.
    QTest::newRow("only dots within the cut") << (repeated(u".", 60) + u"x"_s);
}

void TestNaming::refused()
{
    QFETCH(QString, value);
    try {
        tamsel::safe_name(value);
        QFAIL("accepted");
    } catch (const ValueError& e) {
        // Every refusal carries the same message, whatever made the name empty.
        QCOMPARE(e.message(), u"名称不能为空"_s);
    }
}

void TestNaming::folder_and_file_names()
{
    const QString id = u"9c0e1a7b4d"_s + repeated(u"0", 22);
    // The folder is the year, then the category, then the date without dashes joined to the
    // category, then a fixed last level.
    QCOMPARE(archive_folder(u"2026-03-14"_s, u"三项竞赛"_s), u"2026/三项竞赛/20260314_三项竞赛/01_原始材料"_s);
    QCOMPARE(archive_file_name(u"2026-03-14"_s, u"寝室_A栋"_s, u"三项竞赛记录表"_s, id, u".jpg"_s),
             u"20260314_寝室_A栋_三项竞赛记录表_原始_v01_9c0e1a7b4d.jpg"_s);
    QCOMPARE(archive_file_name(u"2026-03-14"_s, QString(), u"活动照片"_s, id, u".png"_s),
             u"20260314_活动照片_原始_v01_9c0e1a7b4d.png"_s);
    QCOMPARE(archive_folder(u"2026-03-14"_s, u"a:b"_s), u"2026/a_b/20260314_a_b/01_原始材料"_s);
    // A long category cut at a space: the folder names the index stores are the ones Windows makes.
    QCOMPARE(archive_folder(u"2026-03-14"_s, repeated(u"档", 59) + u" 案"_s),
             u"2026/"_s + repeated(u"档", 59) + u"/20260314_"_s + repeated(u"档", 59) + u"/01_原始材料"_s);
    // Each part passes through safe_name separately: 门/窗 becomes 门_窗 and con becomes _con, which
    // gives the double underscore.
    QCOMPARE(archive_file_name(u"2026-03-14"_s, u"门/窗"_s, u"con"_s, id, u".tiff"_s),
             u"20260314_门_窗__con_原始_v01_9c0e1a7b4d.tiff"_s);
    // A category or type that safe_name empties throws, just as in refused.
    QVERIFY_THROWS_EXCEPTION(ValueError, archive_folder(u"2026-03-14"_s, u"..."_s));
    QVERIFY_THROWS_EXCEPTION(ValueError, archive_file_name(u"2026-03-14"_s, u"x"_s, u" . "_s, id, u".jpg"_s));
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication without any GUI.
QTEST_GUILESS_MAIN(TestNaming)
#include "test_naming.moc"
