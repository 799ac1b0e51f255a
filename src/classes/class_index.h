#pragma once

// The local index of classes, students and dormitory rows built from the college's class-information workbooks.
// One SQLite file; every operation opens its own connection. Only a rebuild writes it (see class_import.h).

#include "core/clock.h"
#include "core/sqlite.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <utility>
#include <vector>

namespace tamsel {

inline constexpr QStringView CLASS_INDEX_FILE_NAME = u"班级信息索引.sqlite3";

// One row of class_info. Every value is text, the counts included.
struct ClassRecord {
    QString code;
    QString name;
    QString teacher;
    QString classroom;
    QString student_count;
    QString resident_count;
    QString dorm_count;
    QString submit_status;

    // The value under a column key ("code", "name", ...); "" for an unknown key.
    QString value(QStringView key) const;
    bool operator==(const ClassRecord&) const = default;
};

// One entry of a student search: a students row, or a dormitory row no student row accounts for.
struct StudentRecord {
    QString class_code;
    QString class_name;
    QString student_no;
    QString name;
    QString gender;
    QString resident;
    QString building;
    QString room;
    QString note;

    QString value(QStringView key) const;
    bool operator==(const StudentRecord&) const = default;
};

// What a rebuild wrote: the row counts and the four meta values.
struct RebuildResult {
    qint64 classes = 0;
    qint64 students = 0;
    qint64 dorm_rows = 0;
    QString work_root;
    QString source;
    QString source_mtime;
    QString indexed_at;
};

class ClassIndex final {
public:
    // Creates the folder above `path` with its parents and the tables and indexes that are missing; an existing file
    // keeps its rows. FileError / DatabaseError reach the caller; a change made but not confirmed on disk stops
    // nothing (see `unconfirmed`). `now` stamps indexed_at.
    explicit ClassIndex(const QString& path, Clock now = system_now);

    template <typename F>
    auto connect(F&& body) const
    {
        return sqlite::with_connection(path, std::forward<F>(body));
    }

    // Rebuilds the whole index from the work folder (the folder "01_班级信息" or the one holding it). Refusals
    // (MissingFileError, ValueError), FileError, XlsxError and DatabaseError leave the index as it was.
    RebuildResult rebuild(const QString& work_root) const;
    // The rebuild proper over the folders find_class_folders gave: reads every workbook, then writes in one
    // transaction.
    RebuildResult rebuild_from_folders(const QString& work_root, const QStringList& folders) const;

    // Every class_meta row; empty before the first rebuild.
    QMap<QString, QString> meta() const;

    // Classes whose own columns, or whose students' or dormitory rows' name, number or building+room, match
    // "%query%" under LIKE (query stripped; empty gives every class). Ordered by code.
    std::vector<ClassRecord> classes(const QString& query = {}) const;

    // Students (and dormitory-only rows) of `class_code` (exact) matching "%query%", ordered by class, then numeric
    // student numbers by value, then the others; at most `limit`.
    std::vector<StudentRecord> students(const QString& query = {}, const QString& class_code = {},
                                        int limit = 500) const;

    // Row counts of class_info and students.
    std::pair<qint64, qint64> counts() const;

    QString path;  // as given
    // The not-lasting text when preparing the file made a change it could not confirm on disk (the store is ready
    // all the same); empty otherwise.
    QString unconfirmed;

private:
    Clock now_;
};

}  // namespace tamsel
