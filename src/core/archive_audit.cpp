#include "core/archive.h"
#include "core/archive_rows.h"

#include "core/error.h"
#include "core/files.h"
#include "core/sqlite.h"

namespace tamsel {

using namespace Qt::StringLiterals;

// The root is an existing folder and the index an existing file. Never opens the index, so an archive out of
// reach never gets an empty index created in its place.
bool Archive::available() const
{
    try {
        return files::status(root) == files::Kind::Directory && files::status(db) == files::Kind::File;
    } catch (const Error&) {
        return false;
    }
}

QString Archive::file_status(const QString& relative) const
{
    try {
        const QString resolved = files::resolve(absolute(relative));
        if (!files::is_inside(resolved, root)) return STATUS_UNVERIFIABLE.toString();
        switch (files::status(resolved)) {
            case files::Kind::Missing:
                return STATUS_MISSING.toString();
            case files::Kind::File:
                return STATUS_OK.toString();
            default:
                return STATUS_UNVERIFIABLE.toString();
        }
    } catch (const MissingFileError&) {
        return STATUS_MISSING.toString();
    } catch (const std::exception&) {
        return STATUS_UNVERIFIABLE.toString();
    }
}

QHash<QString, QString> Archive::audit() const
{
    if (!available()) throw FileError(u"档案库暂不可用，请检查目录或同步状态。"_s);
    // The list is read once and the connection closed before the disk walk, so the audit blocks no writer.
    const std::vector<PhotoRecord> records = search();
    QHash<QString, QString> statuses;
    statuses.reserve(static_cast<qsizetype>(records.size()));
    for (const PhotoRecord& record : records) statuses.insert(record.id, file_status(record.path));
    return statuses;
}

bool Archive::remove_missing_record(const QString& identity) const
{
    if (!available()) throw FileError(u"档案库暂不可用，不能清理记录。"_s);
    return connect([&](sqlite::Connection& c) {
        PhotoRecord record;
        {
            // Finished before the writes, so that no read lock is held while the write lock is sought.
            sqlite::Statement select = c.prepare(u"SELECT * FROM photos WHERE id=?");
            select.bind(1, identity);
            if (!select.step()) return false;
            record = read_record(select);
        }
        // An earlier audit is not trusted: the file may have come back since.
        if (file_status(record.path) != STATUS_MISSING)
            throw ValueError(u"文件已恢复或当前无法核对，请重新核对；未清理记录。"_s);
        c.exec(u"CREATE TABLE IF NOT EXISTS removed_photos (id TEXT, removed_at TEXT, record_json TEXT)");
        sqlite::Statement backup =
            c.prepare(u"INSERT INTO removed_photos (id, removed_at, record_json) VALUES (?, ?, ?)");
        backup.bind(1, identity)
            .bind(2, iso_seconds(now_()))
            .bind(3, QString::fromUtf8(json::write_line(json::Value(record.to_json()))));
        backup.step();
        sqlite::Statement remove = c.prepare(u"DELETE FROM photos WHERE id=?");
        remove.bind(1, identity);
        remove.step();
        return true;
    });
}

}  // namespace tamsel
