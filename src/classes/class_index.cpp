/*
 * Holds the SQLite schema and the queries behind ClassIndex. The constructor creates any missing
 * tables and indexes, and every query method runs inside connect, which opens the file for that
 * one call. classes searches class_info and, through EXISTS, each class's student and dormitory
 * rows. students merges student rows with the dormitory rows that no student row matches.
 * ClassRecord and StudentRecord map column keys to fields so the export can read them through one
 * template.
 */
#include "classes/class_index.h"

#include "classes/class_import.h"
#include "core/files.h"
#include "core/text.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Counts are stored as TEXT, matching ClassRecord; students has its own id while dorm_rooms has no
// key, so repeated dormitory rows are all kept.
const QString kSchema =
    uR"(
CREATE TABLE IF NOT EXISTS class_info (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    teacher TEXT NOT NULL,
    classroom TEXT NOT NULL,
    student_count TEXT NOT NULL,
    resident_count TEXT NOT NULL,
    dorm_count TEXT NOT NULL,
    submit_status TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS students (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    class_code TEXT NOT NULL,
    class_name TEXT NOT NULL,
    student_no TEXT NOT NULL,
    name TEXT NOT NULL,
    gender TEXT NOT NULL,
    resident TEXT NOT NULL,
    building TEXT NOT NULL,
    room TEXT NOT NULL,
    note TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS students_class ON students(class_code);
CREATE INDEX IF NOT EXISTS students_name ON students(name);
CREATE TABLE IF NOT EXISTS dorm_rooms (
    class_code TEXT NOT NULL,
    class_name TEXT NOT NULL,
    student_no TEXT NOT NULL,
    name TEXT NOT NULL,
    gender TEXT NOT NULL,
    building TEXT NOT NULL,
    room TEXT NOT NULL,
    note TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS dorm_rooms_class ON dorm_rooms(class_code);
CREATE TABLE IF NOT EXISTS class_meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)"_s;

// A class is found through its own columns or through any of its students' or dormitory rows. EXISTS gives the
// same classes as joining the three tables, without multiplying students by dormitory rows.
const QString kClassSearch =
    uR"(
SELECT c.code, c.name, c.teacher, c.classroom, c.student_count, c.resident_count, c.dorm_count, c.submit_status
FROM class_info c
WHERE c.code LIKE ?1 OR c.name LIKE ?1 OR c.teacher LIKE ?1 OR c.classroom LIKE ?1
   OR EXISTS (SELECT 1 FROM students s WHERE s.class_code = c.code
              AND (s.name LIKE ?1 OR s.student_no LIKE ?1 OR (s.building || s.room) LIKE ?1))
   OR EXISTS (SELECT 1 FROM dorm_rooms d WHERE d.class_code = c.code
              AND (d.name LIKE ?1 OR d.student_no LIKE ?1 OR (d.building || d.room) LIKE ?1))
ORDER BY c.code
)"_s;

// Reads by column name, so it fits both SELECT * and the column list of kClassSearch.
ClassRecord class_record(const sqlite::Statement& st)
{
    return {st.text(u"code"),          st.text(u"name"),           st.text(u"teacher"),    st.text(u"classroom"),
            st.text(u"student_count"), st.text(u"resident_count"), st.text(u"dorm_count"), st.text(u"submit_status")};
}

// The filter terms over one table's columns; `p` is the column prefix ("" or "d.").
QStringList student_terms(const QString& p, bool by_class, bool by_query)
{
    QStringList terms;
    if (by_class) terms << p + u"class_code = ?"_s;
    // This term has five placeholders; students() binds the pattern five times per half to match,
    // so both counts change together.
    if (by_query)
        terms << u"("_s + p + u"class_code LIKE ? OR "_s + p + u"class_name LIKE ? OR "_s + p +
                     u"student_no LIKE ? OR "_s + p + u"name LIKE ? OR ("_s + p + u"building || "_s + p +
                     u"room) LIKE ?)"_s;
    return terms;
}

}  // namespace

// Keys are the second members of CLASS_COLUMNS; any other key gives an empty text.
QString ClassRecord::value(QStringView key) const
{
    if (key == u"code") return code;
    if (key == u"name") return name;
    if (key == u"teacher") return teacher;
    if (key == u"classroom") return classroom;
    if (key == u"student_count") return student_count;
    if (key == u"resident_count") return resident_count;
    if (key == u"dorm_count") return dorm_count;
    if (key == u"submit_status") return submit_status;
    return {};
}

QString StudentRecord::value(QStringView key) const
{
    if (key == u"class_code") return class_code;
    if (key == u"class_name") return class_name;
    if (key == u"student_no") return student_no;
    if (key == u"name") return name;
    if (key == u"gender") return gender;
    if (key == u"resident") return resident;
    if (key == u"building") return building;
    if (key == u"room") return room;
    if (key == u"note") return note;
    return {};
}

ClassIndex::ClassIndex(const QString& db_path, Clock now) : path(db_path), now_(std::move(now))
{
    // The text prepare_store returns is kept in `unconfirmed`.
    unconfirmed = sqlite::prepare_store(path, [](sqlite::Connection& db) { db.exec(kSchema); });
}

RebuildResult ClassIndex::rebuild(const QString& work_root) const
{
    // Listing the folders first makes a missing or empty root throw before any workbook is read.
    const QStringList folders = find_class_folders(work_root);
    return rebuild_from_folders(work_root, folders);
}

QMap<QString, QString> ClassIndex::meta() const
{
    return connect([](sqlite::Connection& db) {
        QMap<QString, QString> out;
        sqlite::Statement st = db.prepare(u"SELECT key, value FROM class_meta");
        while (st.step()) out.insert(st.text(u"key"), st.text(u"value"));
        return out;
    });
}

std::vector<ClassRecord> ClassIndex::classes(const QString& query) const
{
    // Stripped before the empty test, so a query of blanks lists every class; kClassSearch uses ?1
    // throughout, so one bind covers all its LIKE terms.
    const QString stripped = strip_ws(query);
    return connect([&](sqlite::Connection& db) {
        std::vector<ClassRecord> out;
        sqlite::Statement st =
            stripped.isEmpty() ? db.prepare(u"SELECT * FROM class_info ORDER BY code") : db.prepare(kClassSearch);
        if (!stripped.isEmpty()) st.bind(1, u"%"_s + stripped + u"%"_s);
        while (st.step()) out.push_back(class_record(st));
        return out;
    });
}

std::vector<StudentRecord> ClassIndex::students(const QString& query, const QString& class_code, int limit) const
{
    const bool by_class = !class_code.isEmpty();
    const bool by_query = !query.isEmpty();  // a query of blanks alone still filters, with "%%"
    const QString pattern = u"%"_s + strip_ws(query) + u"%"_s;

    const QStringList s_terms = student_terms(QString(), by_class, by_query);
    const QStringList d_terms = student_terms(u"d."_s, by_class, by_query);
    // The students half needs WHERE; the dormitory half already has WHERE NOT EXISTS, so its terms
    // join with AND.
    QString s_filter = s_terms.isEmpty() ? QString() : u" WHERE "_s + s_terms.join(u" AND "_s);
    QString d_filter;
    for (const QString& t : d_terms) d_filter += u" AND "_s + t;

    // A dormitory row appears only when no student of its class has the same name, building and
    // room, and it shows as resident 是 with a dormitory-only note. All-digit numbers sort first by
    // value, then the rest by text: "9", "10", "A1".
    const QString sql =
        u"SELECT * FROM ("
        u"SELECT class_code, class_name, student_no, name, gender, resident, building, room, note FROM students"_s +
        s_filter +
        u" UNION ALL "
        u"SELECT d.class_code, d.class_name, d.student_no, d.name, d.gender, '是', d.building, d.room, "
        u"CASE WHEN d.note = '' THEN '仅见于寝室名单' ELSE d.note || '；仅见于寝室名单' END "
        u"FROM dorm_rooms d WHERE NOT EXISTS (SELECT 1 FROM students s WHERE s.class_code = d.class_code "
        u"AND s.name = d.name AND s.building = d.building AND s.room = d.room)"_s +
        d_filter +
        u") ORDER BY class_code, "
        u"CASE WHEN student_no <> '' AND student_no NOT GLOB '*[^0-9]*' THEN 0 ELSE 1 END, "
        u"CASE WHEN student_no <> '' AND student_no NOT GLOB '*[^0-9]*' THEN CAST(student_no AS INTEGER) END, "
        u"student_no, name LIMIT ?"_s;

    return connect([&](sqlite::Connection& db) {
        sqlite::Statement st = db.prepare(sql);
        int i = 1;
        // Placeholders count in order of appearance: class code, five patterns, then the same for
        // the dormitory half, then the limit. With both filters that is 1, 2–6, 7, 8–12 and 13.
        for (int half = 0; half < 2; ++half) {
            if (by_class) st.bind(i++, class_code);
            if (by_query)
                for (int k = 0; k < 5; ++k) st.bind(i++, pattern);
        }
        st.bind(i, limit);
        std::vector<StudentRecord> out;
        while (st.step()) {
            // The union's columns are named after its first half.
            out.push_back({st.text(u"class_code"), st.text(u"class_name"), st.text(u"student_no"), st.text(u"name"),
                           st.text(u"gender"), st.text(u"resident"), st.text(u"building"), st.text(u"room"),
                           st.text(u"note")});
        }
        return out;
    });
}

std::pair<qint64, qint64> ClassIndex::counts() const
{
    return connect([](sqlite::Connection& db) {
        sqlite::Statement st =
            db.prepare(u"SELECT (SELECT COUNT(*) FROM class_info) AS classes, (SELECT COUNT(*) FROM students) AS n");
        // The scalar subqueries always give exactly one row, so a single step is enough.
        st.step();
        return std::pair<qint64, qint64>{st.integer(u"classes"), st.integer(u"n")};
    });
}

}  // namespace tamsel
