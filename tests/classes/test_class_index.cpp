// The class index: schema, class search, student search with dormitory-only rows, order and limit.

#include "classes/class_index.h"
#include "core/sqlite.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Checks ClassIndex queries against rows inserted straight into its tables, with no import
// involved. add_class, add_student and add_dorm fill class_info, students and dorm_rooms with
// fixed filler columns, and codes and numbers reduce a result to one column for comparison. One
// index file, opened in initTestCase under folders that do not exist yet, serves every case; init
// empties the three tables before each case. fill_search_fixture gives the search and filter cases
// three classes, four students and one dormitory row. The cases cover the schema, class search,
// student order, filters, dormitory-only rows and the row limit.
void add_class(sqlite::Connection& db, const QString& code, const QString& name, const QString& teacher = {},
               const QString& classroom = {})
{
    db.prepare(u"INSERT INTO class_info VALUES (?, ?, ?, ?, '0', '0', '0', '原始名单不全')")
        .bind(1, code)
        .bind(2, name)
        .bind(3, teacher)
        .bind(4, classroom)
        .step();
}

// Inserts a student by named columns; the class name is the code plus 班, and gender 男 and resident
// 是 are fixed, so only the passed fields differ between rows.
void add_student(sqlite::Connection& db, const QString& code, const QString& no, const QString& name,
                 const QString& building = {}, const QString& room = {}, const QString& note = {})
{
    db.prepare(
          u"INSERT INTO students (class_code, class_name, student_no, name, gender, resident, building, room, "
          u"note) VALUES (?, ?, ?, ?, '男', '是', ?, ?, ?)")
        .bind(1, code)
        .bind(2, code + u"班"_s)
        .bind(3, no)
        .bind(4, name)
        .bind(5, building)
        .bind(6, room)
        .bind(7, note)
        .step();
}

// Positional insert into dorm_rooms with the third column left empty and gender 女; such rows come
// back with an empty student number.
void add_dorm(sqlite::Connection& db, const QString& code, const QString& name, const QString& building,
              const QString& room, const QString& note = {})
{
    db.prepare(u"INSERT INTO dorm_rooms VALUES (?, ?, '', ?, '女', ?, ?, ?)")
        .bind(1, code)
        .bind(2, code + u"班"_s)
        .bind(3, name)
        .bind(4, building)
        .bind(5, room)
        .bind(6, note)
        .step();
}

// Keeps only each class code, in the order the query returned them.
QStringList codes(const std::vector<ClassRecord>& rows)
{
    QStringList out;
    for (const ClassRecord& r : rows) out << r.code;
    return out;
}

// Keeps only each student number, in result order, so the ordering tests can compare plain lists.
QStringList numbers(const std::vector<StudentRecord>& rows)
{
    QStringList out;
    for (const StudentRecord& r : rows) out << r.student_no;
    return out;
}

}  // namespace

class TestClassIndex final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // Shared by every case for the whole run; init clears its tables instead of making a new file.
    std::unique_ptr<ClassIndex> index_;

    // Z1: three students named 王小明 and one other; Z2 reached through a dormitory row only; M3 alone.
    void fill_search_fixture()
    {
        // 陈一 is the only student with a building and room, and 赵六 exists only as a dormitory row,
        // which is Z2's one link to students.
        index_->connect([](sqlite::Connection& db) {
            add_class(db, u"M3"_s, u"模具3班"_s, u"周老师"_s, u"C303"_s);
            add_class(db, u"Z1"_s, u"高一1班"_s, u"张老师"_s, u"A101"_s);
            add_class(db, u"Z2"_s, u"计算机2班"_s, u"李老师"_s, u"B202"_s);
            for (int i = 0; i < 3; ++i) add_student(db, u"Z1"_s, u"202400"_s + QString::number(i), u"王小明"_s);
            add_student(db, u"Z1"_s, u"2024100"_s, u"陈一"_s, u"A"_s, u"301"_s);
            add_dorm(db, u"Z2"_s, u"赵六"_s, u"B"_s, u"205"_s);
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The index file sits two folders down, under folders not yet made; the schema case
        // expects the file to exist afterwards.
        index_ = std::make_unique<ClassIndex>(dir_.filePath(u"home/sub/班级信息索引.sqlite3"_s));
    }

    // One index for all cases (each commit waits for the disk); every case starts from empty tables.
    void init()
    {
        // class_meta is not cleared: no case here writes it, and the schema case expects it empty.
        index_->connect([](sqlite::Connection& db) {
            for (QStringView sql : {u"DELETE FROM class_info", u"DELETE FROM students", u"DELETE FROM dorm_rooms"})
                db.prepare(sql).step();
        });
    }

    void schema_is_made_with_the_folder_and_kept_on_reopening()
    {
        QVERIFY(QFileInfo::exists(index_->path));
        QVERIFY(index_->meta().empty());
        QVERIFY(index_->classes().empty());
        QVERIFY(index_->students(u"x"_s).empty());
        const QStringList names = index_->connect([](sqlite::Connection& db) {
            QStringList out;
            // Lists tables and indexes in creation order, leaving out SQLite's own sqlite_
            // objects.
            auto st = db.prepare(u"SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
            while (st.step()) out << st.text(u"name");
            return out;
        });
        // Each index follows its table: students_class and students_name after students,
        // dorm_rooms_class after dorm_rooms.
        QCOMPARE(names, (QStringList{u"class_info"_s, u"students"_s, u"students_class"_s, u"students_name"_s,
                                     u"dorm_rooms"_s, u"dorm_rooms_class"_s, u"class_meta"_s}));

        index_->connect([](sqlite::Connection& db) {
            add_class(db, u"Z1"_s, u"高一1班"_s);
            add_student(db, u"Z1"_s, u"1"_s, u"甲"_s);
        });
        // A second ClassIndex opened on the existing file must still find the rows, so reopening
        // keeps the data.
        ClassIndex again(index_->path);
        QCOMPARE(codes(again.classes()), QStringList{u"Z1"_s});
        QCOMPARE(again.counts(), (std::pair<qint64, qint64>{1, 1}));
    }

    void class_search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{u"M3"_s, u"Z1"_s, u"Z2"_s};
        QTest::newRow("empty") << QString() << all;
        // Text made only of blanks, ideographic spaces included, counts as no query and lists
        // every class.
        QTest::newRow("blanks and full-width spaces") << u" \u3000 "_s << all;
        // _ works as the one-character LIKE wildcard here, so it matches every class.
        QTest::newRow("underscore is a one-character wildcard") << u"_"_s << all;
        // Codes match regardless of case: z1 finds Z1.
        QTest::newRow("lower case finds an upper-case code") << u"z1"_s << QStringList{u"Z1"_s};
        QTest::newRow("teacher") << u"李老师"_s << QStringList{u"Z2"_s};
        // c30 matches classroom C303 as a substring, ignoring case.
        QTest::newRow("classroom") << u"c30"_s << QStringList{u"M3"_s};
        QTest::newRow("three students of one class give it once") << u"王小明"_s << QStringList{u"Z1"_s};
        QTest::newRow("student number") << u"2024100"_s << QStringList{u"Z1"_s};
        // Building and room are searched joined: A plus 301 matches a301.
        QTest::newRow("building joined with room, any case") << u"a301"_s << QStringList{u"Z1"_s};
        QTest::newRow("dormitory name") << u"赵六"_s << QStringList{u"Z2"_s};
        QTest::newRow("dormitory building and room") << u"B205"_s << QStringList{u"Z2"_s};
        // A leading U+3000 and a trailing space are stripped before matching.
        QTest::newRow("query stripped") << u"\u3000赵六 "_s << QStringList{u"Z2"_s};
        QTest::newRow("nothing") << u"不存在"_s << QStringList{};
    }

    void class_search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Refilled in every row, because init empties the tables before each data row.
        fill_search_fixture();
        QCOMPARE(codes(index_->classes(query)), expected);
    }

    void class_record_carries_every_column()
    {
        fill_search_fixture();
        const ClassRecord r = index_->classes(u"Z1"_s).front();
        QCOMPARE(
            r, (ClassRecord{u"Z1"_s, u"高一1班"_s, u"张老师"_s, u"A101"_s, u"0"_s, u"0"_s, u"0"_s, u"原始名单不全"_s}));
        // value looks a field up by its column name.
        QCOMPARE(r.value(u"teacher"), u"张老师"_s);
    }

    void student_order_puts_numbers_first_by_value()
    {
        index_->connect([](sqlite::Connection& db) {
            add_class(db, u"Z1"_s, u"高一1班"_s);
            add_class(db, u"A0"_s, u"前"_s);
            for (const QString& no : {u"10"_s, u"2"_s, u"007"_s, u"A1"_s, QString(), u"7"_s, u"１２"_s})
                add_student(db, u"Z1"_s, no, u"学生"_s + no);
            add_student(db, u"A0"_s, u"99"_s, u"乙"_s);
            // The same number twice: the name decides, by code point (乙 U+4E59 before 甲 U+7532).
            add_student(db, u"A0"_s, u"99"_s, u"甲"_s);
        });
        const auto rows = index_->students();
        // A0's two 99 rows come first, ahead of Z1's. Within Z1, 2, 007, 7 and 10 come by numeric
        // value, then the empty number, then A1 and the full-width １２, which is not sorted as a
        // number.
        QCOMPARE(numbers(rows),
                 (QStringList{u"99"_s, u"99"_s, u"2"_s, u"007"_s, u"7"_s, u"10"_s, QString(), u"A1"_s, u"１２"_s}));
        QCOMPARE(rows[0].name + rows[1].name, u"乙甲"_s);  // by code point
    }

    void student_filters()
    {
        fill_search_fixture();
        // A blank query gives the same rows as no query.
        QCOMPARE(index_->students(u"  "_s).size(), index_->students().size());
        // Five rows: Z1's four students plus Z2's dormitory-only 赵六.
        QCOMPARE(index_->students(u"  "_s).size(), size_t(5));
        QCOMPARE(index_->students({}, u"Z1"_s).size(), size_t(4));
        // The class filter matches the code exactly and with case, unlike the search text.
        QVERIFY(index_->students({}, u"z1"_s).empty());
        QCOMPARE(index_->students(u"陈"_s, u"Z1"_s).size(), size_t(1));
        QVERIFY(index_->students(u"陈"_s, u"Z2"_s).empty());
        // The query is trimmed and matched on building plus room regardless of case.
        QCOMPARE(index_->students(u" a301 "_s).front().name, u"陈一"_s);
        QCOMPARE(index_->students(u"Z2班"_s).front().name, u"赵六"_s);  // class name
    }

    void dormitory_rows_no_student_accounts_for()
    {
        index_->connect([](sqlite::Connection& db) {
            add_class(db, u"Z1"_s, u"高一1班"_s);
            add_student(db, u"Z1"_s, u"1"_s, u"甲"_s, u"A"_s, u"301"_s);
            add_student(db, u"Z1"_s, u"2"_s, u"乙"_s);
            add_dorm(db, u"Z1"_s, u"甲"_s, u"A"_s, u"301"_s);              // merged: not listed again
            add_dorm(db, u"Z1"_s, u"甲"_s, u"A"_s, u"302"_s);              // another room
            add_dorm(db, u"Z1"_s, u"丙"_s, u"B"_s, u"101"_s, u"床位3"_s);  // no such student
            add_dorm(db, u"Z2"_s, u"甲"_s, u"A"_s, u"301"_s);              // another class
        });
        const auto rows = index_->students({}, u"Z1"_s);
        // Four rows: the two students, 甲's other room 302 and 丙. The dormitory row matching 甲's
        // own room and Z2's row are not listed.
        QCOMPARE(rows.size(), size_t(4));
        // Dormitory-only rows have no number: they follow the numbered students, by name.
        QCOMPARE(rows[2], (StudentRecord{u"Z1"_s, u"Z1班"_s, QString(), u"丙"_s, u"女"_s, u"是"_s, u"B"_s, u"101"_s,
                                         u"床位3；仅见于寝室名单"_s}));
        // 丙 (U+4E19) sorts before 甲 (U+7532), so 甲's 302 row is last.
        QCOMPARE(rows[3].room, u"302"_s);
        QCOMPARE(rows[3].note, u"仅见于寝室名单"_s);
        // A search for 甲 across classes gives the student, the 302 row and Z2's row; the merged
        // 301 row is still not repeated.
        QCOMPARE(index_->students(u"甲"_s).size(), size_t(3));
    }

    void limit_counts_students_and_dormitory_rows_together()
    {
        index_->connect([](sqlite::Connection& db) {
            add_class(db, u"Z1"_s, u"高一1班"_s);
            // One prepared statement is reused; reset after each step lets it be bound and stepped
            // again.
            auto st = db.prepare(
                u"INSERT INTO students (class_code, class_name, student_no, name, gender, resident, "
                u"building, room, note) VALUES ('Z1', 'n', ?, ?, '', '', '', '', '')");
            for (int i = 0; i < 550; ++i) {
                st.bind(1, QString::number(i)).bind(2, u"学生"_s + QString::number(i)).step();
                st.reset();
            }
            auto d = db.prepare(u"INSERT INTO dorm_rooms VALUES ('Z1', 'n', '', ?, '', 'A', '1', '')");
            for (int i = 0; i < 50; ++i) {
                d.bind(1, u"寝室生"_s + QString::number(i)).step();
                d.reset();
            }
        });
        // Z matches all 600 rows through the code, and the default limit keeps 500 of them.
        const auto rows = index_->students(u"Z"_s);
        QCOMPARE(rows.size(), size_t(500));
        // The last kept row is 499: numbered students sort by value ahead of the unnumbered
        // dormitory rows, so students 500 to 549 and all 50 dormitory rows fall past the limit.
        QCOMPARE(rows.back().student_no, u"499"_s);
        // With a limit of 1000 all 550 students and 50 dormitory rows come back.
        QCOMPARE(index_->students({}, u"Z1"_s, 1000).size(), size_t(600));
    }
};

}  // namespace tamsel

// Creates a core application without widgets, since no case here builds any.
QTEST_GUILESS_MAIN(tamsel::TestClassIndex)
#include "test_class_index.moc"
