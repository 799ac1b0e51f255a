// The importer: finding the class folders, cell texts, heading detection in generated workbooks, the marker file,
// room normalisation, merging dormitory rows into students, the meta entries and failures that keep the old index.

#include "class_fixture.h"
#include "classes/class_import.h"
#include "classes/class_index.h"
#include "core/error.h"
#include "real_books.h"
#include "xlsx/workbook.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace tamsel {

using test::CellValue;
using test::SheetRows;
using test::XlsxBook;

namespace {

// Exercises the class importer against folders and workbooks written into a temporary directory.
// init gives each case its own work folder with a 01_班级信息 root. The cases then write class
// folders, 00_ marker files and xlsx workbooks there. Some cases call the free functions directly:
// find_class_root, find_class_folders, split_teacher_room, normalize_room, cell_text and
// sheet_records. Others run a ClassIndex rebuild, whose index is made lazily by index() with its
// clock fixed at kNow, so indexed_at is predictable. Each data-driven case pairs a _data slot with
// its test slot through QFETCH, and the failure cases check that a thrown error leaves the
// previous rebuild's meta and rows as they were.
const QDateTime kNow(QDate(2026, 3, 1), QTime(8, 30, 15));

// Puts the six-column student-list heading row (班级, 学号, 姓名, 性别, 是否住校, 备注) in front of the given
// data rows, so each case only lists its students.
SheetRows student_rows(const std::vector<std::vector<CellValue>>& data)
{
    SheetRows rows{{u"班级"_s, u"学号"_s, u"姓名"_s, u"性别"_s, u"是否住校"_s, u"备注"_s}};
    rows.insert(rows.end(), data.begin(), data.end());
    return rows;
}

// Same as student_rows but with the seven dormitory-list headings, where 楼栋 and 寝室号 come before
// 学号.
SheetRows dorm_rows(const std::vector<std::vector<CellValue>>& data)
{
    SheetRows rows{{u"班级"_s, u"楼栋"_s, u"寝室号"_s, u"学号"_s, u"姓名"_s, u"性别"_s, u"备注"_s}};
    rows.insert(rows.end(), data.begin(), data.end());
    return rows;
}

// Collects every record sheet_records yields for the workbook; the callback always returns true,
// so the read goes to the end, unlike the early-stop check in heading_rows_and_records.
std::vector<SheetRecord> records(const QString& path, const QStringList& required)
{
    std::vector<SheetRecord> out;
    sheet_records(path, required, [&](const SheetRecord& r) {
        out.push_back(r);
        return true;
    });
    return out;
}

}  // namespace

class TestClassImport final : public QObject {
    Q_OBJECT

private:
    // Shared by every case; each case works in its own numbered subfolder, and QTemporaryDir
    // removes the whole tree when the test object is destroyed.
    QTemporaryDir dir_;
    // The case's work folder (work1, work2, …); root_ is its 01_班级信息 child, made by init.
    QString work_;
    QString root_;
    // Stays null until index() is first called; init resets it so a case never reuses the previous
    // case's database file.
    std::unique_ptr<ClassIndex> index_;

    // Makes a class folder directly under root_ and returns its path.
    QString class_dir(const QString& name) { return test::make_dir(root_, name); }

    // Made on first use: the pure cases need none, and each new file waits for the disk.
    ClassIndex& index()
    {
        // The database sits under work_/index, so each case writes a separate file; the lambda
        // pins the clock so indexed_at always reads 2026-03-01T08:30:15.
        if (!index_)
            index_ = std::make_unique<ClassIndex>(work_ + u"/index/班级信息索引.sqlite3"_s, [] { return kNow; });
        return *index_;
    }

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        // The counter outlives each call, so successive cases get work1, work2, … under the one
        // shared dir_.
        static int n = 0;
        work_ = test::make_dir(dir_.path(), u"work"_s + QString::number(++n));
        root_ = test::make_dir(work_, u"01_班级信息"_s);
        // Drops the previous case's index, so index() opens a new one at the new work_ path.
        index_.reset();
    }

    void finding_the_class_folders()
    {
        class_dir(u"Z2"_s);
        class_dir(u"Z1"_s);
        // A plain file beside the class folders must not be reported as a class folder.
        test::touch(root_ + u"/说明.txt"_s);
        // Both lookups, from the work folder and from 01_班级信息 itself, must return the canonical
        // path.
        const QString resolved = QDir(root_).canonicalPath();
        QCOMPARE(find_class_root(work_), resolved);
        QCOMPARE(find_class_root(root_), resolved);
        // A trailing slash still finds the root; the test sorts the result, so it does not depend
        // on the order the folders come back in.
        QStringList folders = find_class_folders(work_ + u"/"_s);
        folders.sort();
        QCOMPARE(folders, (QStringList{resolved + u"/Z1"_s, resolved + u"/Z2"_s}));

        // A folder without 01_班级信息 below it must throw MissingFileError with this exact message;
        // QFAIL catches a call that returns normally.
        try {
            find_class_root(dir_.path());
            QFAIL("no class root");
        } catch (const MissingFileError& e) {
            QCOMPARE(e.message(), u"所选目录中没有找到“01_班级信息”"_s);
        }
        // A root holding only a workbook and no subfolder has no class folders and must raise
        // ValueError.
        const QString only_files = test::make_dir(dir_.path(), u"files/01_班级信息"_s);
        test::touch(only_files + u"/a.xlsx"_s);
        QVERIFY_THROWS_EXCEPTION(ValueError, find_class_folders(only_files));
        // The macro above checks only the exception type, so the call is repeated here to read the
        // message.
        try {
            find_class_folders(only_files);
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), u"“01_班级信息”中没有班级文件夹"_s);
        }
    }

    void teacher_and_classroom_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("teacher");
        QTest::addColumn<QString>("classroom");
        QTest::newRow("plain") << u"教师甲_A101"_s << u"教师甲"_s << u"A101"_s;
        // The split is at the last underscore, so an underscore inside the teacher part stays with
        // the teacher.
        QTest::newRow("last underscore") << u"教师甲_A_101"_s << u"教师甲_A"_s << u"101"_s;
        QTest::newRow("blanks trimmed") << u" 教师甲 _ A101 "_s << u"教师甲"_s << u"A101"_s;
        QTest::newRow("no classroom") << u"教师甲"_s << u"教师甲"_s << QString();
        // With nothing after the underscore, the whole text, underscore included, becomes the
        // teacher and the classroom is empty.
        QTest::newRow("empty classroom keeps the text") << u"教师甲_"_s << u"教师甲_"_s << QString();
        // A blank-only classroom also leaves the text whole and, unlike the trimmed row above,
        // untrimmed.
        QTest::newRow("blank classroom keeps the text untrimmed") << u" 教师甲_ "_s << u" 教师甲_ "_s << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void teacher_and_classroom()
    {
        QFETCH(QString, text);
        QFETCH(QString, teacher);
        QFETCH(QString, classroom);
        QCOMPARE(split_teacher_room(text), (std::pair{teacher, classroom}));
    }

    void room_normalisation_data()
    {
        QTest::addColumn<QString>("building_in");
        QTest::addColumn<QString>("room_in");
        QTest::addColumn<QString>("building");
        QTest::addColumn<QString>("room");
        // A room starting with its building loses that prefix together with a following 栋, dash or
        // blanks: building A and room A栋-301 give 301.
        QTest::newRow("prefix with 栋 and dash") << u"A"_s << u"A栋-301"_s << u"A"_s << u"301"_s;
        QTest::newRow("prefix with blanks") << u"A"_s << u"A - 301"_s << u"A"_s << u"301"_s;
        // Both parts are upper-cased; the building keeps its own 栋 (a栋 becomes A栋), while the room
        // loses the a栋 prefix.
        QTest::newRow("lower case") << u"a栋"_s << u"a栋301"_s << u"A栋"_s << u"301"_s;
        QTest::newRow("trimmed") << u" c "_s << u" c 302 "_s << u"C"_s << u"302"_s;
        QTest::newRow("room alone") << u"A"_s << u"301"_s << u"A"_s << u"301"_s;
        // A prefix naming a different building stays in the room: building B with room A301 leaves
        // A301.
        QTest::newRow("other building") << u"B"_s << u"A301"_s << u"B"_s << u"A301"_s;
        QTest::newRow("digit building") << u"1"_s << u"1-101"_s << u"1"_s << u"101"_s;
        // The prefix is matched as text, so building 1 strips the leading 1 of room 101 and leaves
        // 01.
        QTest::newRow("prefix compared as text") << u"1"_s << u"101"_s << u"1"_s << u"01"_s;
        // With no building given, a single letter directly followed by a digit is split off and
        // upper-cased as the building: b205 gives B and 205.
        QTest::newRow("letter then digit") << QString() << u"b205"_s << u"B"_s << u"205"_s;
        // A full-width digit after the letter still counts as a digit for that split.
        QTest::newRow("full-width digit") << QString() << u"B２05"_s << u"B"_s << u"２05"_s;
        QTest::newRow("digits only") << QString() << u"205"_s << QString() << u"205"_s;
        // A dash after the letter, or a second letter, stops the split, and the room is kept
        // whole.
        QTest::newRow("letter then dash") << QString() << u"B-205"_s << QString() << u"B-205"_s;
        QTest::newRow("two letters") << QString() << u"AB205"_s << QString() << u"AB205"_s;
        QTest::newRow("building alone") << u"A"_s << QString() << u"A"_s << QString();
    }

    void room_normalisation()
    {
        QFETCH(QString, building_in);
        QFETCH(QString, room_in);
        QFETCH(QString, building);
        QFETCH(QString, room);
        QCOMPARE(normalize_room(building_in, room_in), (std::pair{building, room}));
    }

    void cell_texts()
    {
        const QString path = dir_.filePath(u"cells.xlsx"_s);
        {
            XlsxBook book(path);
            lxw_worksheet* ws = book.sheet(u"S"_s);
            // A date number format for the serial written in column 11, so that cell reads back as
            // a date-time.
            lxw_format* date = workbook_add_format(book.handle());
            format_set_num_format(date, "yyyy-mm-dd");
            // One row: an integer, a decimal, two booleans, a text with ASCII, ideographic and
            // no-break spaces around it, a large whole number, a formula with cached value 7, an
            // empty cell and x.
            XlsxBook::rows(ws, {{3, 1.5, true, false, u" \u3000文本\u00a0"_s, 20240101.0,
                                 QVariant::fromValue(test::Formula{u"=3+4"_s, 7}), QVariant(), u"x"_s}});
            worksheet_write_number(ws, 0, 11, 45352.5, date);  // 2024-03-01 12:00
        }
        xlsx::Workbook book(path);
        auto rows = book.read_sheet(0);
        xlsx::Row row;
        QVERIFY(rows.next(row));
        QStringList texts;
        for (const xlsx::Cell& c : row.cells) texts << cell_text(c, book);
        // The row covers eleven columns but gives nine texts, because the empty cell and the
        // unwritten columns 9 and 10 produce no cell. The text loses its U+3000 and U+00A0 blanks,
        // the formula gives its cached 7, and the serial 45352.5 prints with seconds.
        QCOMPARE(texts, (QStringList{u"3"_s, u"1.5"_s, u"True"_s, u"False"_s, u"文本"_s, u"20240101"_s, u"7"_s, u"x"_s,
                                     u"2024-03-01 12:00:00"_s}));

        // Lexemes spreadsheet applications write for whole floating-point numbers.
        xlsx::Cell whole;
        // A hand-made numeric cell whose lexeme is in exponent form must still print as the
        // integer 20240101, not as the lexeme.
        whole.type = xlsx::CellType::Number;
        whole.text = u"2.0240101E7"_s;
        whole.number = 2.0240101e7;
        QCOMPARE(cell_text(whole, book), u"20240101"_s);
        // The lexeme 3.0 of a whole number prints without its .0.
        whole.text = u"3.0"_s;
        whole.number = 3;
        QCOMPARE(cell_text(whole, book), u"3"_s);
        // A formula cell with no cached value reads as empty text.
        xlsx::Cell none;
        none.formula = true;
        QCOMPARE(cell_text(none, book), QString());
    }

    void heading_rows_and_records()
    {
        const QString path = dir_.filePath(u"list.xlsx"_s);
        {
            XlsxBook book(path);
            // No heading row here ("学生姓名" is not "姓名"): contributes nothing.
            XlsxBook::rows(book.sheet(u"封面"_s), {{u"班级"_s, u"学生姓名"_s, u"学号"_s}, {u"Z1"_s, u"甲"_s, 1}});
            // A title row comes first and the real heading one row down. 姓 名 with an inner blank
            // still matches 姓名, and 备注 appears twice.
            XlsxBook::rows(book.sheet(u"名单"_s), {{u"2026级学生名单"_s},
                                                   {u"班级"_s, u"学号"_s, u"姓 名"_s, u"备注"_s, u"性别"_s, u"备注"_s},
                                                   {u"Z1"_s, 1, u"甲"_s, u"左"_s, u"男"_s, u"右"_s},
                                                   {u"Z1"_s, 2, u"乙"_s},
                                                   {},
                                                   {u"班级"_s, u"学号"_s, u"姓名"_s}});
            // A sheet made with the extra flag is still read and yields 丙.
            XlsxBook::rows(book.sheet(u"隐藏"_s, true), {{u"班级"_s, u"姓名"_s, u"学号"_s}, {u"Z1"_s, u"丙"_s, 3}});
            // Rows jump to the sheet's last row: the rows in between are not in the file and give nothing.
            lxw_worksheet* jump = book.sheet(u"跳行"_s);
            XlsxBook::rows(jump, {{u"班级"_s, u"姓名"_s, u"学号"_s}, {u"Z1"_s, u"丁"_s, 4}});
            XlsxBook::rows(jump, {{u"Z1"_s, u"戊"_s, 5}}, 1048576);
        }
        // Only 班级, 姓名 and 学号 are required, so the cover sheet is skipped for lacking 姓名, while the
        // list sheet's extra columns are kept in its records.
        const auto recs = records(path, {u"班级"_s, u"姓名"_s, u"学号"_s});
        QStringList names;
        for (const SheetRecord& r : recs) names << r.value(u"姓名"_s);
        // The blank row 5 is not in the file and gives no record; the repeated heading row is an ordinary record.
        QCOMPARE(names, (QStringList{u"甲"_s, u"乙"_s, u"姓名"_s, u"丙"_s, u"丁"_s, u"戊"_s}));
        // With a duplicated heading the later column wins: 甲's 备注 is 右, not 左.
        QCOMPARE(recs[0].value(u"备注"_s), u"右"_s);
        // 乙's short row still carries every heading key of its sheet, with empty values for cells
        // never written.
        QVERIFY(recs[1].contains(u"备注"_s));
        QCOMPARE(recs[1].value(u"备注"_s), QString());
        QCOMPARE(recs[0].size(), 5);  // 班级 学号 姓名 备注 性别
        // 丙's sheet has only the three required headings, so its record has three entries.
        QCOMPARE(recs[3].size(), 3);
        // 5 was written as a number and reads back as the text 5.
        QCOMPARE(recs[5].value(u"学号"_s), u"5"_s);

        // Returning false stops the read. The first call makes seen 1 and returns true; the second
        // makes it 2, returns false, and no third call follows.
        int seen = 0;
        sheet_records(path, {u"姓名"_s}, [&](const SheetRecord&) { return ++seen < 2; });
        QCOMPARE(seen, 2);
    }

    void rebuild_reads_classes_students_and_dormitories()
    {
        const QString z1 = class_dir(u"Z260101"_s);
        // The marker's name carries teacher and classroom; the blanks around each part are
        // trimmed, and the .txt suffix does not reach the classroom.
        test::touch(z1 + u"/00_ 教师甲 _ A101 .txt"_s);
        // Rows cover a number as a numeric cell, 0002 as text with its zeros, two students named
        // 丙, and a row with no name.
        test::write_book(z1 + u"/Z260101高一1班_学生名单.xlsx"_s,
                         student_rows({{u"Z"_s, 20240101, u"甲"_s, u"男"_s, u"是"_s, u"走读"_s},
                                       {u"Z"_s, u"0002"_s, u"乙"_s, u"女"_s, QVariant(), QVariant()},
                                       {u"Z"_s, 3, u"丙"_s, u"女"_s, u"是"_s},
                                       {u"Z"_s, 4, u"丙"_s, u"女"_s, u"是"_s},
                                       {u"Z"_s, 5, QVariant(), u"男"_s, u"是"_s}}));
        // A ~$ lock file next to the real list; its 锁 row must not be imported.
        test::write_book(z1 + u"/~$Z260101高一1班_学生名单.xlsx"_s, student_rows({{u"Z"_s, 9, u"锁"_s}}));
        // The upper-case .XLSX suffix still counts as a workbook and is read as the dormitory
        // list.
        test::write_book(z1 + u"/Z260101寝室名单.XLSX"_s,
                         dorm_rows({{u"Z"_s, u"A"_s, u"A栋-301"_s, QVariant(), u"甲"_s, u"男"_s, u"床位3"_s},
                                    {u"Z"_s, u"A"_s, u"302"_s, QVariant(), u"甲"_s, u"男"_s},
                                    {u"Z"_s, QVariant(), u"a301"_s, QVariant(), u"乙"_s, u"女"_s},
                                    {u"Z"_s, u"A"_s, u"301"_s, QVariant(), u"丙"_s, u"女"_s},
                                    {u"Z"_s, u"A"_s, u"301"_s, QVariant(), u"丁"_s, u"女"_s},
                                    {u"Z"_s, u"A"_s, QVariant(), QVariant(), u"戊"_s, u"女"_s}}));
        // A workbook named neither as a student list nor as a dormitory list; its 外 row must not
        // appear.
        test::write_book(z1 + u"/其他.xlsx"_s, student_rows({{u"Z"_s, 8, u"外"_s}}));
        // An empty class folder still becomes a class, with zero counts.
        class_dir(u"模板"_s);
        // A lower-case folder name; its code is stored upper-cased as Z260102.
        const QString z2 = class_dir(u"z260102"_s);
        // A marker without .txt: the text after the last dot is dropped, so 00_教师乙_3.201 gives
        // teacher 教师乙 and classroom 3.
        test::touch(z2 + u"/00_教师乙_3.201"_s);
        // One workbook headed with both 学号 and 寝室号 serves as the student list and the dormitory
        // list.
        test::write_book(
            z2 + u"/学生名单与寝室名单.xlsx"_s,
            {{u"班级"_s, u"姓名"_s, u"学号"_s, u"寝室号"_s, u"是否住校"_s}, {u"Z"_s, u"己"_s, 1, u"C101"_s, u"是"_s}});

        const RebuildResult result = index().rebuild(work_);
        // The five students are 甲, 乙, both 丙 and 己, and the nameless row is left out. The six
        // dormitory rows are Z260101's five with a room plus 己's.
        QCOMPARE(result.classes, 3);
        QCOMPARE(result.students, 5);
        QCOMPARE(result.dorm_rows, 6);

        const auto classes = index().classes();
        QCOMPARE(classes.size(), size_t(3));
        // Classes come ordered by code, with 模板 after the Z codes; Z260101's name is the list
        // file's name before _学生名单.
        QCOMPARE(classes[0], (ClassRecord{u"Z260101"_s, u"Z260101高一1班"_s, u"教师甲"_s, u"A101"_s, u"4"_s, u"3"_s,
                                          u"2"_s, u"有学生及寝室名单"_s}));
        QCOMPARE(classes[1], (ClassRecord{u"Z260102"_s, u"Z260102"_s, u"教师乙"_s, u"3"_s, u"1"_s, u"1"_s, u"1"_s,
                                          u"有学生及寝室名单"_s}));
        // A folder without files keeps its folder name as both code and name, and its status says
        // the lists are incomplete.
        QCOMPARE(classes[2],
                 (ClassRecord{u"模板"_s, u"模板"_s, QString(), QString(), u"0"_s, u"0"_s, u"0"_s, u"原始名单不全"_s}));

        // Reads the stored students table directly, so dormitory-only rows added at query time are
        // not included.
        const auto students = index().connect([](sqlite::Connection& db) {
            QStringList out;
            auto st = db.prepare(u"SELECT * FROM students ORDER BY id");
            while (st.step())
                out << QStringList{st.text(u"class_code"), st.text(u"student_no"), st.text(u"name"),
                                   st.text(u"resident"),   st.text(u"building"),   st.text(u"room"),
                                   st.text(u"note")}
                           .join(u'|');
            return out;
        });
        // 甲's note joins the student note and the dormitory note with a full-width semicolon; 乙's
        // room a301 came with no building and was split into A and 301.
        QCOMPARE(students, (QStringList{
                               u"Z260101|20240101|甲|是|A|301|走读；床位3"_s,  // the first of two dormitory rows
                               u"Z260101|0002|乙||A|301|"_s,                   // resident stays empty
                               u"Z260101|3|丙|是|||"_s,                        // shared name: no merge
                               u"Z260101|4|丙|是|||"_s,
                               u"Z260102|1|己|是|C|101|"_s,  // its own workbook is its dormitory list too
                           }));
        // Dormitory rows: 戊 has no room and is dropped; 甲's second room, 丙 and 丁 stay dormitory-only.
        const auto z1_rows = index().students({}, u"Z260101"_s);
        // The query adds the three dormitory-only rows after the four stored students, and the
        // last one carries the marker note.
        QCOMPARE(z1_rows.size(), size_t(4 + 3));
        QCOMPARE(z1_rows.back().note, u"仅见于寝室名单"_s);

        // Result paths are canonical and use native separators.
        QCOMPARE(result.work_root, QDir::toNativeSeparators(QDir(work_).canonicalPath()));
        QCOMPARE(result.source, QDir::toNativeSeparators(QDir(root_).canonicalPath()));
        QCOMPARE(result.indexed_at, u"2026-03-01T08:30:15"_s);
        const qint64 newest = QFileInfo(z2 + u"/学生名单与寝室名单.xlsx"_s).lastModified().toMSecsSinceEpoch();
        // source_mtime counts nanoseconds: dividing by 1,000,000 gives milliseconds, which must
        // match the last-written workbook's mtime within one second.
        QVERIFY(qAbs(result.source_mtime.toLongLong() / 1000000 - newest) <= 1000);
        const auto meta = index().meta();
        // Meta holds exactly these four keys and no others.
        QCOMPARE(meta.keys(), (QStringList{u"indexed_at"_s, u"source"_s, u"source_mtime"_s, u"work_root"_s}));
        QCOMPARE(meta.value(u"source_mtime"_s), result.source_mtime);
    }

    void meta_from_the_root_itself_and_without_lists()
    {
        class_dir(u"Z1"_s);
        // An entry inserted before any rebuild; the rebuild must leave it in place.
        index().connect(
            [](sqlite::Connection& db) { db.prepare(u"INSERT INTO class_meta VALUES ('other', 'kept')").step(); });
        const RebuildResult from_work = index().rebuild(work_);
        // Starting from the root rather than the work folder finds the same source but records a
        // different work_root.
        const RebuildResult from_root = index().rebuild(root_);
        QCOMPARE(from_root.source, from_work.source);
        QVERIFY(from_root.work_root != from_work.work_root);
        // With no list workbooks in Z1, source_mtime is 0.
        QCOMPARE(from_root.source_mtime, u"0"_s);
        QCOMPARE(index().meta().value(u"other"_s), u"kept"_s);
        // The second rebuild's work_root replaced the first one in meta.
        QCOMPARE(index().meta().value(u"work_root"_s), from_root.work_root);
    }

    void class_name_from_the_first_student_list_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("underscore") << u"Z260101高一1班_学生名单.xlsx"_s << u"Z260101高一1班"_s;
        // Z260101班 is only one character longer than the code, so the code itself is used as the
        // name.
        QTest::newRow("one character longer") << u"Z260101班_学生名单.xlsx"_s << u"Z260101"_s;
        // The name is what comes before 学生名单, with its blanks trimmed; text after 学生名单, such as
        // (最新), does not stop the match.
        QTest::newRow("blanks") << u"Z260101 计算机1班 学生名单(最新).xlsx"_s << u"Z260101 计算机1班"_s;
        // Without an underscore or blank before 学生名单, the whole file stem becomes the name.
        QTest::newRow("no separator") << u"z260101计算机1班学生名单.xlsx"_s << u"z260101计算机1班学生名单"_s;
        // A dash is not taken as a separator either.
        QTest::newRow("dash") << u"Z260101计算机1班-学生名单.xlsx"_s << u"Z260101计算机1班-学生名单"_s;
        // A file name not starting with the code falls back to the code.
        QTest::newRow("no code") << u"计算机1班_学生名单.xlsx"_s << u"Z260101"_s;
    }

    void class_name_from_the_first_student_list()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        // A lower-case folder, so the code check also shows the upper-casing.
        const QString z = class_dir(u"z260101"_s);
        // A heading-only student list and no dormitory list, so the status stays 原始名单不全 whatever
        // the file name.
        test::write_book(z + u'/' + file, student_rows({}));
        index().rebuild(work_);
        QCOMPARE(index().classes().front().code, u"Z260101"_s);
        QCOMPARE(index().classes().front().name, name);
        QCOMPARE(index().classes().front().submit_status, u"原始名单不全"_s);
    }

    // Workbooks as programs and archivers really save them: a class folder holding one rebuilds, with the cell
    // text a spreadsheet program shows; one the reader refuses fails the rebuild and keeps the index.
    void real_workbooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("refusal");
        // One row per workbook from real_books; an empty refusal means that book is expected to
        // import.
        for (const xlsx::test::RealBook& book : xlsx::test::real_books())
            QTest::newRow(qPrintable(book.name)) << book.name << book.note << book.refusal;
    }
    void real_workbooks()
    {
        QFETCH(QString, name);
        QFETCH(QString, note);
        QFETCH(QString, refusal);
        const QString path = class_dir(u"Z1"_s) + u"/Z1_学生名单.xlsx"_s;
        QVERIFY(xlsx::test::write_real_book(name, path));
        // A refused book must raise XlsxError whose message ends with the refusal in full-width
        // parentheses, and must leave no classes in the index.
        if (!refusal.isEmpty()) {
            try {
                index().rebuild(work_);
                QFAIL("rebuilt from a refused workbook");
            } catch (const XlsxError& e) {
                QVERIFY2(e.message().endsWith(u"（"_s + refusal + u"）"_s), qPrintable(e.message()));
            }
            QVERIFY(index().classes().empty());
            return;
        }
        const RebuildResult result = index().rebuild(work_);
        QCOMPARE(result.students, 1);
        // The single imported student must read 甲, number 1, with the note that book's cell shows.
        const StudentRecord student = index().students().at(0);
        QCOMPARE(student.name, u"甲"_s);
        QCOMPARE(student.student_no, u"1"_s);
        QCOMPARE(student.note, note);
    }

    void failures_keep_the_previous_index()
    {
        const QString z1 = class_dir(u"Z1"_s);
        test::write_book(z1 + u"/Z1_学生名单.xlsx"_s, student_rows({{u"Z"_s, 1, u"甲"_s}}));
        index().rebuild(work_);
        const auto before = index().meta();
        // Swaps in an index on the same file with a clock one day later, so a failed rebuild that
        // still committed would change indexed_at.
        index_ = std::make_unique<ClassIndex>(index().path, [] { return kNow.addDays(1); });

        // A damaged workbook in the last folder.
        test::touch(class_dir(u"Z9"_s) + u"/Z9_寝室名单.xlsx"_s, "not a workbook");
        QVERIFY_THROWS_EXCEPTION(XlsxError, index().rebuild(work_));
        // Meta and rows equal the earlier rebuild, so nothing of the failed run was kept.
        QCOMPARE(index().meta(), before);
        QCOMPARE(index().students().size(), size_t(1));
        // Removes the damaged folder, so the next rebuild fails only for the duplicate code.
        QDir(root_ + u"/Z9"_s).removeRecursively();

        // Two folders whose names differ only in case give one code twice.
        class_dir(u"z1"_s);
        // The duplicate code fails in the database as DatabaseError, again leaving the single
        // earlier class.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, index().rebuild(work_));
        QCOMPARE(index().meta(), before);
        QCOMPARE(index().classes().size(), size_t(1));
    }
};

}  // namespace tamsel

// Creates a core application without widgets, since no case here builds any.
QTEST_GUILESS_MAIN(tamsel::TestClassImport)
#include "test_class_import.moc"
