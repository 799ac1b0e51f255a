#include "core/archive.h"
#include "core/archive_rows.h"

#include "core/error.h"
#include "core/files.h"
#include "core/owned_file.h"
#include "core/part_files.h"
#include "core/sqlite.h"
#include "core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace tamsel {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 BLOCK_SIZE = 1'048'576;

const QString KEY_SOURCE = u"数据来源"_s;
const QString KEY_AREA = u"负责区域"_s;
const QString KEY_BUILDING = u"楼栋"_s;
const QString KEY_SLOT = u"时段"_s;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void file_failure(const QFile& file, const QString& path)
{
    throw FileError(files::with_path(file.errorString(), path));
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

class Sha256 final {
public:
    Sha256() : ctx_(EVP_MD_CTX_new())
    {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) throw Error(u"SHA-256 不可用"_s);
    }
    void update(const char* data, qint64 size)
    {
        if (EVP_DigestUpdate(ctx_.get(), data, static_cast<size_t>(size)) != 1) throw Error(u"SHA-256 计算失败"_s);
    }
    QString hex()
    {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), out, &length) != 1) throw Error(u"SHA-256 计算失败"_s);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), length).toHex());
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx_;
};

// Opens the source for reading; a missing one is a MissingFileError.
void open_source(QFile& file, const QString& path)
{
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
    const QString text = files::with_path(file.errorString(), path);
    bool missing = false;
    try {
        missing = files::status(path) == files::Kind::Missing;
    } catch (const Error&) {
    }
    if (missing) throw MissingFileError(text);
    throw FileError(text);
}

// Streams source into the copy in one pass, hashing the same blocks; syncs the copy.
QString copy_with_digest(QFile& source, OwnedFile& copy, const QString& source_path)
{
    Sha256 sha;
    std::unique_ptr<char[]> buffer(new char[BLOCK_SIZE]);
    for (;;) {
        const qint64 got = source.read(buffer.get(), BLOCK_SIZE);
        if (got < 0) file_failure(source, source_path);
        if (got == 0) break;
        sha.update(buffer.get(), got);
        copy.write(buffer.get(), got);
    }
    copy.sync();
    return sha.hex();
}

json::Object details_json(const DetailsMap& details)
{
    json::Object object;
    for (const auto& [key, value] : details) object.insert(key, value);
    return object;
}

// The stored subject: the detail values that name the place, then the typed subject, joined by "_".
QString compose_subject(const json::Object& details, const QString& typed)
{
    if (details.empty()) return typed;
    const auto given = [&](const QString& key) {
        const json::Value* v = details.find(key);
        return v && !v->to_string().isEmpty();
    };
    const bool by_source = given(KEY_SOURCE) || given(KEY_AREA);
    QStringList parts;
    for (const QString& key : by_source ? QStringList{KEY_SOURCE, KEY_AREA} : QStringList{KEY_BUILDING, KEY_SLOT}) {
        const QString value = strip_ws(details.value(key).to_string());
        if (!value.isEmpty()) parts.append(value);
    }
    if (!typed.isEmpty()) parts.append(typed);
    return parts.join(u'_');
}

}  // namespace

PhotoRecord read_record(const sqlite::Statement& row)
{
    PhotoRecord r;
    r.id = row.text(u"id");
    r.day = row.text(u"day");
    r.category = row.text(u"category");
    r.kind = row.text(u"kind");
    r.subject = row.text(u"subject");
    r.note = row.text(u"note");
    r.original = row.text(u"original");
    r.path = row.text(u"path");
    r.digest = row.text(u"digest");
    r.created = row.text(u"created");
    r.details = row.text(u"details");
    return r;
}

bool has_image_suffix(QStringView file_name)
{
    const QString suffix = file_suffix(QFileInfo(file_name.toString()).fileName()).toLower();
    return std::find(EXTENSIONS.begin(), EXTENSIONS.end(), suffix) != EXTENSIONS.end();
}

// ---- PhotoRecord

const std::array<QStringView, 11> PhotoRecord::COLUMNS{
    u"id", u"day", u"category", u"kind", u"subject", u"note", u"original", u"path", u"digest", u"created", u"details"};

QString PhotoRecord::value(QStringView column) const
{
    const QString* fields[] = {&id,       &day,  &category, &kind,    &subject, &note,
                               &original, &path, &digest,   &created, &details};
    for (size_t i = 0; i < COLUMNS.size(); ++i) {
        if (COLUMNS[i] == column) return *fields[i];
    }
    return {};
}

json::Object PhotoRecord::to_json() const
{
    json::Object object;
    for (QStringView column : COLUMNS) object.insert(column.toString(), value(column));
    return object;
}

json::Object PhotoRecord::details_object() const
{
    json::Value parsed = json::parse(details.toUtf8());
    if (!parsed.is_object()) throw ValueError(u"照片记录的 details 不是 JSON 对象"_s);
    return std::move(parsed.object());
}

// ---- Archive

Archive::Archive(const QString& root_folder, Clock now) : now_(now ? std::move(now) : Clock(system_now))
{
    if (root_folder.isEmpty()) throw FileError(u"档案库目录为空"_s);
    root = files::resolve(root_folder);
    db = root + u'/' + INDEX_FILE_NAME;
    unconfirmed = sqlite::prepare_store(db, [](sqlite::Connection& c) {
        c.exec(
            u"CREATE TABLE IF NOT EXISTS photos (id TEXT PRIMARY KEY, day TEXT NOT NULL, category TEXT NOT NULL, "
            "kind TEXT NOT NULL, subject TEXT NOT NULL, note TEXT NOT NULL, original TEXT NOT NULL, "
            "path TEXT NOT NULL UNIQUE, digest TEXT NOT NULL, created TEXT NOT NULL, "
            "UNIQUE(day, category, kind, subject, digest))");
        c.exec(u"CREATE INDEX IF NOT EXISTS photos_day ON photos(day)");
        bool has_details = false;
        sqlite::Statement columns = c.prepare(u"PRAGMA table_info(photos)");
        while (columns.step()) {
            if (columns.text(u"name") == u"details") has_details = true;
        }
        if (!has_details) c.exec(u"ALTER TABLE photos ADD COLUMN details TEXT NOT NULL DEFAULT '{}'");
    });
}

QString Archive::absolute(const QString& relative) const
{
    const QString path = QDir::fromNativeSeparators(relative);
    if (path.isEmpty()) return root;
    if (QDir::isAbsolutePath(path)) return path;
    return root + u'/' + path;
}

bool Archive::add(const QString& source, const QString& day, const QString& category, const QString& kind,
                  const QString& subject, const QString& note, const DetailsMap& details) const
{
    if (!is_iso_day(day)) throw ValueError(u"日期无效："_s + day);
    const QString suffix = file_suffix(QFileInfo(source).fileName()).toLower();
    if (std::find(EXTENSIONS.begin(), EXTENSIONS.end(), suffix) == EXTENSIONS.end())
        throw ValueError(u"不支持的图片格式"_s);
    const QString category_text = strip_ws(category);
    const QString kind_text = strip_ws(kind);
    if (category_text.isEmpty() || kind_text.isEmpty()) throw ValueError(u"请选择分类和材料类型"_s);
    const json::Object details_object = details_json(details);
    const QString composed = compose_subject(details_object, strip_ws(subject));

    const QString folder = archive_folder(day, category_text);
    const QString folder_path = root + u'/' + folder;
    // A new folder whose name cannot be confirmed goes again and fails the photo, which stays to be imported anew:
    // kept, it would hold this and later photos with no sync ever made for it.
    files::make_dirs(folder_path, files::Unsynced::Remove);
    // Copies left by imports that died mid-copy; never one that a running import is still writing.
    part_files::sweep(folder_path);
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    const QString relative = folder + u'/' + archive_file_name(day, composed, kind_text, id, suffix);
    const QString target_path = root + u'/' + relative;

    QFile input(source);
    open_source(input, source);
    // Written under a temporary name the archive never lists; it takes its final name only when whole and synced,
    // just before its row is committed. From here the copy is ours: any failure removes it again.
    // Its errors name the folder: the user knows it, never the temporary.
    OwnedFile copy(folder_path + u'/' + part_files::temporary_name(id), folder_path);
    try {
        const QString digest = copy_with_digest(input, copy, source);
        input.close();
        // The duplicate probe; its first run is a plain read, before this operation writes anything.
        const auto probe = [&](sqlite::Connection& c) -> std::optional<QString> {
            sqlite::Statement select =
                c.prepare(u"SELECT path FROM photos WHERE day=? AND category=? AND kind=? AND subject=? AND digest=?");
            select.bind(1, day).bind(2, category_text).bind(3, kind_text).bind(4, composed).bind(5, digest);
            if (select.step()) return select.text(u"path");
            return std::nullopt;
        };
        // The same photo is stored already: a duplicate while its file is there, else the lost-file refusal.
        const auto stored_already = [&](const QString& existing) {
            if (files::status(absolute(existing)) != files::Kind::Missing) return false;
            throw ValueError(u"同一记录的归档文件已丢失，请先恢复文件或选择其他档案库"_s);
        };
        const bool added = connect([&](sqlite::Connection& c) {
            if (const std::optional<QString> existing = probe(c)) return stored_already(*existing);
            // The row goes in first, so that a wait for the index's write lock comes before the rename: between the
            // rename and the commit a kill leaves a copy without its row, so that step is kept short.
            sqlite::Statement insert = c.prepare(
                u"INSERT INTO photos (id, day, category, kind, subject, note, original, path, digest, created, "
                "details) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            insert.bind(1, id)
                .bind(2, day)
                .bind(3, category_text)
                .bind(4, kind_text)
                .bind(5, composed)
                .bind(6, strip_ws(note))
                .bind(7, QFileInfo(source).fileName())
                .bind(8, native(relative))
                .bind(9, digest)
                .bind(10, iso_seconds(now_()))
                .bind(11, QString::fromUtf8(json::write_line(json::Value(details_object))));
            try {
                insert.step();
            } catch (const DatabaseError&) {
                // Another import stored the same photo after the probe: the same outcome as if the probe had
                // seen it. The failed statement is undone; nothing else was written.
                if (sqlite3_extended_errcode(c.handle()) != SQLITE_CONSTRAINT_UNIQUE) throw;
                const std::optional<QString> existing = probe(c);
                if (!existing) throw;
                return stored_already(*existing);
            }
            copy.rename_new(target_path);
            files::sync_folder(folder_path);
            return true;  // leaving the scope commits the row, which names a whole, synced copy
        });
        if (!added) copy.remove();
        return added;
    } catch (const NotDurableError&) {
        throw;  // the row is committed and names the copy, which therefore stays
    } catch (...) {
        copy.remove();
        throw;
    }
}

std::vector<PhotoRecord> Archive::search(const QString& query, const QString& category, const QString& start,
                                         const QString& end, Fields fields) const
{
    // A scan of the table, sorted here: ordering in SQL (or a day range) makes SQLite walk the day index and look
    // each row up in the table, which costs several times the scan whatever the range.
    QString sql = u"SELECT * FROM photos NOT INDEXED WHERE 1"_s;
    if (!query.isEmpty()) {
        sql +=
            u" AND (instr(original, ?1) > 0 OR instr(subject, ?1) > 0 OR instr(note, ?1) > 0 "
            "OR instr(kind, ?1) > 0 OR instr(path, ?1) > 0 OR instr(details, ?1) > 0)";
    }
    if (!category.isEmpty()) sql += u" AND category = ?2";
    if (!start.isEmpty()) sql += u" AND day >= ?3";
    if (!end.isEmpty()) sql += u" AND day <= ?4";
    return connect([&](sqlite::Connection& c) {
        sqlite::Statement statement = c.prepare(sql);
        if (!query.isEmpty()) statement.bind(1, query);
        if (!category.isEmpty()) statement.bind(2, category);
        if (!start.isEmpty()) statement.bind(3, start);
        if (!end.isEmpty()) statement.bind(4, end);
        // Room for every row up front (the largest row id, read from the end of the table, bounds their number when
        // rows are only added and removed): a growing list would copy and touch its memory several times.
        sqlite::Statement last = c.prepare(u"SELECT max(rowid) AS n FROM photos");
        const qint64 rows = last.step() ? last.integer(u"n") : 0;
        RecordReader reader(statement, fields == Fields::All, rows);
        while (statement.step()) reader.read();
        return reader.newest_first();
    });
}

QStringList Archive::categories() const
{
    return connect([](sqlite::Connection& c) {
        sqlite::Statement rows = c.prepare(u"SELECT category, day, created FROM photos");
        return categories_newest_first(rows);
    });
}

}  // namespace tamsel
