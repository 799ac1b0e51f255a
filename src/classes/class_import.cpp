/*
 * Turns the class-information folder tree into the rows of the class index. find_class_root and
 * find_class_folders locate the class folders. rebuild_from_folders reads each folder through
 * read_class, which lists it, picks the marker file and the student and dormitory workbooks,
 * streams their rows through sheet_records and cell_text, attaches dormitory rooms to students and
 * derives the class summary. Only after every workbook has been read does it open a connection,
 * empty the three data tables, insert everything and write the meta values.
 */
#include "classes/class_import.h"

#include "classes/class_index.h"
#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/platform.h"
#include "xlsx/dates.h"
#include "xlsx/workbook.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace tamsel {

namespace {

// One folder entry; both flags stay false for anything that is neither a folder nor a regular
// file, or whose status could not be read.
struct Entry {
    QString name;
    QString path;
    bool is_dir = false;
    bool is_file = false;
};

// The direct entries of a folder in the order the file system gives them; links are followed for the kind.
std::vector<Entry> list_folder(const QString& folder)
{
    std::error_code ec;
    fs::directory_iterator it(platform::fs_path(folder), ec);
    if (ec) files::throw_system_error(ec, folder);
    std::vector<Entry> out;
    // increment(ec) reports errors through `ec` instead of throwing; the checks in the loop and
    // after it turn them into throw_system_error naming the folder.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) files::throw_system_error(ec, folder);
        Entry e;
        e.name = platform::from_fs_path(it->path().filename());
        // Built from the given folder with '/', not from the iterator's path, so entries keep the
        // caller's form of the folder.
        e.path = folder + u'/' + e.name;
        std::error_code kind_ec;
        const fs::file_status st = fs::status(it->path(), kind_ec);  // a dangling link is neither kind
        e.is_dir = !kind_ec && fs::is_directory(st);
        e.is_file = !kind_ec && fs::is_regular_file(st);
        out.push_back(std::move(e));
    }
    if (ec) files::throw_system_error(ec, folder);
    return out;
}

// The name without its last extension, as a dot that is not the first character starts one.
QString stem(const QString& name)
{
    // `dot > 0` keeps a leading-dot name whole: "a.b.xlsx" gives "a.b", ".xlsx" stays ".xlsx".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Drops every character is_ws accepts; a valid surrogate pair is copied without the test, so only
// single UTF-16 units are checked.
QString remove_ws(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s.at(i).unicode();
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out.append(s.at(i));
            out.append(s.at(++i));
            continue;
        }
        if (!is_ws(c)) out.append(s.at(i));
    }
    return out;
}

QString integer_digits(double v)
{
    // Below 9e18 the value fits qint64 and goes through format_int; larger magnitudes use fixed
    // notation with no decimals, so 1e19 gives "10000000000000000000".
    if (std::fabs(v) < 9.0e18) return format_int(static_cast<qint64>(v));
    return QString::number(v, 'f', 0);
}

// An integer-looking stored lexeme is reparsed and reprinted first. Otherwise the double decides:
// 3.0 with text "3.0" has a '.', goes to the double path and gives "3"; 2.5 goes to format_double.
QString number_text(const xlsx::Cell& cell)
{
    const bool integer_lexeme =
        !cell.text.isEmpty() && !cell.text.contains(u'.') && !cell.text.contains(u'e') && !cell.text.contains(u'E');
    if (integer_lexeme) {
        if (auto v = parse_int(cell.text)) return format_int(*v);
    }
    if (std::isfinite(cell.number) && cell.number == std::trunc(cell.number)) return integer_digits(cell.number);
    return format_double(cell.number);
}

// One student-list row; building and room start empty and are filled only by merge_dorms.
struct StudentRow {
    QString student_no, name, gender, resident, building, room, note;
};

// One dormitory-list row, kept only when its normalized room is non-empty.
struct DormRow {
    QString student_no, name, gender, building, room, note;
};

struct ClassData {
    ClassRecord info;
    std::vector<StudentRow> students;
    std::vector<DormRow> dorms;
};

// Joins two notes with a full-width semicolon and leaves out empty sides: ("", "x") gives "x",
// ("a", "b") gives "a；b".
QString joined_note(const QString& a, const QString& b)
{
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + u"；"_s + b;
}

// Names are matched exactly within one class. A name held by two or more students is skipped, and
// a student who already has a room keeps it, so only the first dormitory row for a name applies.
void merge_dorms(std::vector<StudentRow>& students, const std::vector<DormRow>& dorms)
{
    QHash<QString, std::vector<size_t>> by_name;
    for (size_t i = 0; i < students.size(); ++i) by_name[students[i].name].push_back(i);
    for (const DormRow& d : dorms) {
        auto it = by_name.constFind(d.name);
        if (it == by_name.constEnd() || it->size() != 1) continue;
        StudentRow& s = students[it->front()];
        if (!s.room.isEmpty()) continue;
        s.building = d.building;
        s.room = d.room;
        s.note = joined_note(s.note, d.note);
    }
}

// With code "G1", "G1 Physics _学生名单.xlsx" is cut before " _学生名单" and gives "G1 Physics".
// "G1_学生名单.xlsx" leaves "G1", not longer than the code plus one, so the code itself is the name.
QString class_name_from(const QString& code, const QString& first_student_list)
{
    static const QRegularExpression kListWord(u"[ _]+学生名单"_s);
    QString prefix = stem(first_student_list);
    const QRegularExpressionMatch m = kListWord.match(prefix);
    if (m.hasMatch()) prefix = prefix.left(m.capturedStart());
    prefix = strip_ws(prefix);
    if (prefix.toUpper().startsWith(code) && cp_length(prefix) > cp_length(code) + 1) return prefix;
    return code;
}

ClassData read_class(const QString& folder, QStringList& lists_read)
{
    ClassData data;
    const QString folder_name = QFileInfo(folder).fileName();
    // The folder name upper-cased is the class code.
    const QString code = folder_name.toUpper();

    QStringList student_lists;
    QStringList dorm_lists;
    QString marker;
    bool has_marker = false;
    for (const Entry& e : list_folder(folder)) {
        // Only the first "00_" file in listing order is the marker, whatever its extension; the
        // text after "00_" without extension is split into teacher and classroom.
        if (!has_marker && e.is_file && e.name.startsWith(u"00_"_s)) {
            marker = stem(e.name).mid(3);
            has_marker = true;
        }
        // Lock files and non-.xlsx names are skipped; a file whose name holds both list words
        // counts as both kinds.
        if (e.name.startsWith(u"~$"_s) || !e.name.endsWith(u".xlsx"_s, Qt::CaseInsensitive)) continue;
        if (e.name.contains(u"学生名单"_s)) student_lists << e.name;
        if (e.name.contains(u"寝室名单"_s)) dorm_lists << e.name;
    }

    const auto [teacher, classroom] = has_marker ? split_teacher_room(marker) : std::pair<QString, QString>{};
    // The name comes from the first student list in listing order, or is the code when there is
    // none.
    const QString name = student_lists.isEmpty() ? code : class_name_from(code, student_lists.front());

    for (const QString& file : student_lists) {
        const QString path = folder + u'/' + file;
        lists_read << path;
        // A sheet qualifies only with 班级, 姓名 and 学号 headings; rows with an empty 姓名 are dropped.
        // The consumer always returns true, so every sheet is read.
        sheet_records(path, {u"班级"_s, u"姓名"_s, u"学号"_s}, [&](const SheetRecord& r) {
            const QString student = r.value(u"姓名"_s);
            if (!student.isEmpty())
                data.students.push_back({r.value(u"学号"_s), student, r.value(u"性别"_s), r.value(u"是否住校"_s),
                                         QString(), QString(), r.value(u"备注"_s)});
            return true;
        });
    }
    for (const QString& file : dorm_lists) {
        const QString path = folder + u'/' + file;
        lists_read << path;
        // 楼栋 is not required; when it is missing, r.value gives an empty text and normalize_room
        // can take the building from the room's first letter.
        sheet_records(path, {u"班级"_s, u"姓名"_s, u"寝室号"_s}, [&](const SheetRecord& r) {
            const auto [building, room] = normalize_room(r.value(u"楼栋"_s), r.value(u"寝室号"_s));
            if (!room.isEmpty())
                data.dorms.push_back(
                    {r.value(u"学号"_s), r.value(u"姓名"_s), r.value(u"性别"_s), building, room, r.value(u"备注"_s)});
            return true;
        });
    }
    // Runs after both kinds of list are read, so a dormitory row can match a student from any
    // student list in the folder.
    merge_dorms(data.students, data.dorms);

    qint64 residents = 0;
    // Residents are counted by an exact 是 in the student list's residence column, not from
    // dormitory rows.
    for (const StudentRow& s : data.students)
        if (s.resident == u"是"_s) ++residents;
    // Rooms are distinct building and room pairs, so two dormitory rows for A/301 count as one.
    std::set<std::pair<QString, QString>> rooms;
    for (const DormRow& d : data.dorms) rooms.insert({d.building, d.room});

    // Complete needs at least one file of each kind, however many rows those files gave.
    const bool complete = !student_lists.isEmpty() && !dorm_lists.isEmpty();
    data.info = {code,
                 name,
                 teacher,
                 classroom,
                 format_int(qint64(data.students.size())),
                 format_int(residents),
                 format_int(qint64(rooms.size())),
                 complete ? u"有学生及寝室名单"_s : u"原始名单不全"_s};
    return data;
}

// Last write time converted through file_clock::to_sys to nanoseconds since the system clock's
// epoch.
qint64 mtime_ns(const QString& path)
{
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(platform::fs_path(path), ec);
    if (ec) files::throw_system_error(ec, path);
    const auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
}

}  // namespace

// The name test is exact and made on the resolved path, so a work folder given through a link
// still finds its root.
QString find_class_root(const QString& work_root)
{
    const QString resolved = files::resolve(work_root);
    const QString candidate =
        QFileInfo(resolved).fileName() == CLASS_ROOT_NAME ? resolved : resolved + u'/' + CLASS_ROOT_NAME;
    if (files::status(candidate) != files::Kind::Directory)
        throw MissingFileError(u"所选目录中没有找到“01_班级信息”"_s);
    return candidate;
}

QStringList find_class_folders(const QString& work_root)
{
    const QString root = find_class_root(work_root);
    QStringList out;
    // Only entries that are folders after following links count; plain files in the root are
    // ignored.
    for (const Entry& e : list_folder(root))
        if (e.is_dir) out << e.path;
    if (out.isEmpty()) throw ValueError(u"“01_班级信息”中没有班级文件夹"_s);
    return out;
}

QString cell_text(const xlsx::Cell& cell, const xlsx::Workbook& book)
{
    switch (cell.type) {
        case xlsx::CellType::Empty:
            return {};
        case xlsx::CellType::Boolean:
            return cell.boolean() ? u"True"_s : u"False"_s;
        case xlsx::CellType::Date:
            // Date cells hold an ISO text; when iso_to_text cannot render it, the trimmed raw text
            // is returned.
            return xlsx::iso_to_text(cell.text, book.date1904()).value_or(strip_ws(cell.text));
        case xlsx::CellType::Number:
            // A number in a date style becomes date text; when the serial cannot be converted, it
            // falls through to number text.
            if (book.is_date_style(cell.style))
                if (auto d = xlsx::serial_to_text(cell.number, book.date1904())) return *d;
            return number_text(cell);
        case xlsx::CellType::String:
        // Error cells give their stored text, trimmed, like strings.
        case xlsx::CellType::Error:
            break;
    }
    return strip_ws(cell.text);
}

std::pair<QString, QString> split_teacher_room(const QString& value)
{
    // "Teacher_B201" gives ("Teacher", "B201"); "Teacher_" and "Teacher" give the whole value,
    // untrimmed, as teacher with an empty classroom.
    const qsizetype cut = value.lastIndexOf(u'_');
    if (cut >= 0) {
        const QString second = strip_ws(QStringView(value).mid(cut + 1));
        if (!second.isEmpty()) return {strip_ws(QStringView(value).left(cut)), second};
    }
    return {value, QString()};
}

std::pair<QString, QString> normalize_room(const QString& building_text, const QString& room_text)
{
    // Both texts are trimmed and upper-cased before any comparison, so ("a", "a栋-301") gives ("A",
    // "301").
    QString building = strip_ws(building_text).toUpper();
    QString room = strip_ws(room_text).toUpper();
    if (!building.isEmpty() && room.startsWith(building)) {
        room = room.mid(building.size());
        qsizetype i = 0;
        while (i < room.size() && (room.at(i) == u'栋' || room.at(i) == u'-' || room.at(i) == u' ')) ++i;
        room = room.mid(i);
    } else if (building.isEmpty() && room.size() >= 2 && room.at(0) >= u'A' && room.at(0) <= u'Z') {
        // Any Unicode decimal digit counts, full-width ones included (one UTF-16 unit or a surrogate pair).
        const char32_t next = room.at(1).isHighSurrogate() && room.size() >= 3
                                  ? QChar::surrogateToUcs4(room.at(1), room.at(2))
                                  : room.at(1).unicode();
        if (QChar::category(next) == QChar::Number_DecimalDigit) {
            building = room.left(1);
            room = room.mid(1);
        }
    }
    return {building, room};
}

void sheet_records(const QString& path, const QStringList& required,
                   const std::function<bool(const SheetRecord&)>& consumer)
{
    const xlsx::Workbook book(path);
    // Every sheet gets its own heading search, so one workbook can yield records from several
    // sheets.
    for (int s = 0; s < int(book.sheets().size()); ++s) {
        xlsx::SheetReader rows = book.read_sheet(s);
        xlsx::Row row;
        QHash<QString, int> columns;
        bool found = false;
        // Only rows the file holds give records: a jump in row numbers costs nothing, and the rows it skips would
        // be records of empty texts, which no list keeps.
        while (rows.next(row)) {
            if (!found) {
                // A row becomes the heading row when it holds every required heading after white
                // space is removed; rows before it are skipped.
                QHash<QString, int> headings;
                for (const xlsx::Cell& cell : row.cells) {
                    const QString text = remove_ws(cell_text(cell, book));
                    if (text.isEmpty()) continue;
                    auto it = headings.find(text);
                    // When a heading appears twice, the column further right wins.
                    if (it == headings.end() || *it < cell.column) headings.insert(text, cell.column);
                }
                found = std::all_of(required.begin(), required.end(),
                                    [&](const QString& h) { return headings.contains(h); });
                // Every non-empty heading of that row becomes a key, not only the required ones,
                // so each record of the sheet has the same keys.
                if (found) columns = std::move(headings);
                continue;
            }
            SheetRecord record;
            for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
                // Cells the row leaves out give empty text.
                const xlsx::Cell* cell = row.find(it.value());
                record.insert(it.key(), cell ? cell_text(*cell, book) : QString());
            }
            // Returning false ends the whole workbook, not just the current sheet.
            if (!consumer(record)) return;
        }
    }
}

RebuildResult ClassIndex::rebuild_from_folders(const QString& work_root, const QStringList& folders) const
{
    QStringList sorted = folders;
    // Lower-cased last names compared by code point; the stable sort keeps equal names in the
    // given order. This order fixes insert order and the order of lists_read.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return cp_less(QFileInfo(a).fileName().toLower(), QFileInfo(b).fileName().toLower());
    });

    std::vector<ClassData> classes;
    QStringList lists_read;
    // Every workbook is read before connect, so a read error throws before the database is opened.
    for (const QString& folder : sorted) classes.push_back(read_class(folder, lists_read));

    return connect([&](sqlite::Connection& db) {
        RebuildResult result;
        // Only the three data tables are emptied; class_meta is overwritten key by key further
        // down.
        for (QStringView table : {u"DELETE FROM class_info", u"DELETE FROM students", u"DELETE FROM dorm_rooms"})
            db.prepare(table).step();
        sqlite::Statement ci = db.prepare(
            u"INSERT INTO class_info (code, name, teacher, classroom, student_count, resident_count, dorm_count, "
            u"submit_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite::Statement si = db.prepare(
            u"INSERT INTO students (class_code, class_name, student_no, name, gender, resident, building, room, "
            u"note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite::Statement di = db.prepare(
            u"INSERT INTO dorm_rooms (class_code, class_name, student_no, name, gender, building, room, note) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // Classes, then all students, then all dormitory rows; each statement is prepared once and
        // reset after each row so it can be bound again.
        for (const ClassData& c : classes) {
            const ClassRecord& r = c.info;
            ci.bind(1, r.code).bind(2, r.name).bind(3, r.teacher).bind(4, r.classroom).bind(5, r.student_count);
            ci.bind(6, r.resident_count).bind(7, r.dorm_count).bind(8, r.submit_status);
            ci.step();
            ci.reset();
            ++result.classes;
        }
        for (const ClassData& c : classes)
            for (const StudentRow& s : c.students) {
                si.bind(1, c.info.code).bind(2, c.info.name).bind(3, s.student_no).bind(4, s.name);
                si.bind(5, s.gender).bind(6, s.resident).bind(7, s.building).bind(8, s.room).bind(9, s.note);
                si.step();
                si.reset();
                ++result.students;
            }
        for (const ClassData& c : classes)
            for (const DormRow& d : c.dorms) {
                di.bind(1, c.info.code).bind(2, c.info.name).bind(3, d.student_no).bind(4, d.name);
                di.bind(5, d.gender).bind(6, d.building).bind(7, d.room).bind(8, d.note);
                di.step();
                di.reset();
                ++result.dorm_rows;
            }

        // Both paths use native separators; find_class_root runs again here and throws if the root
        // is no longer a folder.
        result.work_root = QDir::toNativeSeparators(files::resolve(work_root));
        result.source = QDir::toNativeSeparators(find_class_root(work_root));
        qint64 newest = 0;
        bool any = false;
        // The newest last-write time among all lists read; with no lists it stays 0.
        for (const QString& list : lists_read) {
            const qint64 t = mtime_ns(list);
            newest = any ? std::max(newest, t) : t;
            any = true;
        }
        result.source_mtime = format_int(newest);
        // The clock given to the constructor stamps the time, which lets it be fixed.
        result.indexed_at = iso_seconds(now_());

        // `key` is the primary key, so each of the four keys replaces its earlier value.
        sqlite::Statement mi = db.prepare(u"INSERT OR REPLACE INTO class_meta (key, value) VALUES (?, ?)");
        const std::pair<QString, QString> meta[] = {{u"work_root"_s, result.work_root},
                                                    {u"source"_s, result.source},
                                                    {u"source_mtime"_s, result.source_mtime},
                                                    {u"indexed_at"_s, result.indexed_at}};
        for (const auto& [key, value] : meta) {
            mi.bind(1, key).bind(2, value);
            mi.step();
            mi.reset();
        }
        return result;
    });
}

}  // namespace tamsel
