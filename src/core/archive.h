#pragma once

// Local archive service. Originals are never renamed or modified.
//
// Photos are copied into a dated folder tree under the archive root and indexed in "档案索引.sqlite3" there.
// An Archive holds only its root, its index path, its clock and what its opening could not confirm: copy it freely,
// use it from any thread; every operation opens and closes its own connection.

#include "core/clock.h"
#include "core/json.h"
#include "core/naming.h"
#include "core/settings.h"
#include "core/sqlite.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <utility>
#include <vector>

namespace tamsel {

// Accepted image suffixes, lower case with their dot.
inline constexpr std::array<QStringView, 7> EXTENSIONS{u".jpg",  u".jpeg", u".png", u".bmp",
                                                       u".webp", u".tif",  u".tiff"};
// True when the lower-cased suffix of `file_name` (a name or a path) is one of EXTENSIONS.
bool has_image_suffix(QStringView file_name);

// File status texts of the audit; the search page adds STATUS_UNCHECKED for records not audited yet.
inline constexpr QStringView STATUS_OK = u"正常";
inline constexpr QStringView STATUS_MISSING = u"文件缺失";
inline constexpr QStringView STATUS_UNVERIFIABLE = u"无法核对";
inline constexpr QStringView STATUS_UNCHECKED = u"未核对";

inline constexpr QStringView INDEX_FILE_NAME = u"档案索引.sqlite3";

// Detail key to text, in the order given; a repeated key keeps its first place and takes the last value.
using DetailsMap = std::vector<std::pair<QString, QString>>;

// One row of the index table `photos`.
struct PhotoRecord {
    QString id;        // 32 lower-case hex digits
    QString day;       // YYYY-MM-DD
    QString category;  // as entered, trimmed
    QString kind;      // material type, trimmed
    QString subject;   // composed from the details and the typed subject
    QString note;
    QString original;                        // the source file's name
    QString path;                            // relative to the root, platform separators
    QString digest;                          // SHA-256, 64 lower-case hex digits
    QString created;                         // yyyy-MM-ddTHH:mm:ss, local
    QString details = QStringLiteral("{}");  // JSON object text

    // The column names in table order.
    static const std::array<QStringView, 11> COLUMNS;

    // A column's text by name; "" for an unknown name.
    QString value(QStringView column) const;
    // All eleven columns as strings, in table order.
    json::Object to_json() const;
    // `details` parsed; throws ValueError when it is not a JSON object.
    json::Object details_object() const;

    bool operator==(const PhotoRecord&) const = default;
};

class Archive final {
public:
    // Resolves `root_folder` (it need not exist), creates it and prepares the index, upgrading an older table.
    // Throws FileError / DatabaseError; a change made but not confirmed on disk stops nothing (see `unconfirmed`).
    explicit Archive(const QString& root_folder, Clock now = system_now);

    // Runs body(sqlite::Connection&) as one operation on the index: writes commit together when it returns, roll
    // back when it throws; the connection is closed either way. A missing index is an error, never created here.
    template <typename F>
    auto connect(F&& body) const
    {
        return sqlite::with_connection(db, std::forward<F>(body), sqlite::Connection::Mode::MustExist);
    }

    // Copies `source` into the tree while hashing it and indexes it: true for a new record, false for a
    // duplicate (same day, category, kind, composed subject and digest, with its file present; nothing added).
    // Refusals (ValueError, in this order): "日期无效：<day>", "不支持的图片格式", "请选择分类和材料类型",
    // "名称不能为空", "同一记录的归档文件已丢失，请先恢复文件或选择其他档案库". File and database failures throw
    // FileError / MissingFileError / DatabaseError. A failed call leaves no copy behind; the source is only read.
    bool add(const QString& source, const QString& day, const QString& category, const QString& kind,
             const QString& subject = {}, const QString& note = {}, const DetailsMap& details = {}) const;

    // Records containing `query` (exact substring, case-sensitive) in original, subject, note, kind, path or
    // details; `category` equal; start <= day <= end. Empty arguments set no condition. Newest day first, then
    // latest created.
    // `fields` Listed leaves digest, subject and (mostly) created empty: the search page and what it hands records to
    // never read them, and a list of the whole archive then holds and converts a third less.
    enum class Fields { All, Listed };
    std::vector<PhotoRecord> search(const QString& query = {}, const QString& category = {}, const QString& start = {},
                                    const QString& end = {}, Fields fields = Fields::All) const;

    // The stored categories, each once, in the order of their newest record: the order in which a search without
    // conditions first lists them. Throws DatabaseError.
    QStringList categories() const;

    // STATUS_OK, STATUS_MISSING or STATUS_UNVERIFIABLE for a stored relative path; never throws for file reasons.
    QString file_status(const QString& relative) const;

    // Record id to file status for every record. Throws FileError "档案库暂不可用，请检查目录或同步状态。" when the
    // root or the index is gone; DatabaseError passes.
    QHash<QString, QString> audit() const;

    // Moves the record into the backup table `removed_photos` when its file is missing now. False when there is
    // no such record. Throws FileError "档案库暂不可用，不能清理记录。" or ValueError
    // "文件已恢复或当前无法核对，请重新核对；未清理记录。".
    bool remove_missing_record(const QString& identity) const;

    QString root;  // absolute, links resolved, '/' separators
    QString db;    // root joined with INDEX_FILE_NAME
    // The not-lasting text when the construction made a change it could not confirm on disk (the new root, the
    // index's tables): the archive is open all the same. Empty otherwise.
    QString unconfirmed;

private:
    bool available() const;
    QString absolute(const QString& relative) const;

    Clock now_;
};

}  // namespace tamsel
