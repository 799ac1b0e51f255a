#include "core/files.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

using namespace Qt::StringLiterals;

namespace tamsel::files {

namespace {

namespace fs = std::filesystem;

fs::path to_path(const QString& path)
{
    return fs::path(path.toStdU16String());
}

QString from_path(const fs::path& p)
{
    return QDir::fromNativeSeparators(QString::fromStdU16String(p.u16string()));
}

// For conditions we detect ourselves: the system's text for the matching errno value.
[[noreturn]] void throw_errc(std::errc e, const QString& path)
{
    throw_system_error(std::make_error_code(e), path);
}

// A file opened by ourselves, so every write and the flush can be checked. Errors name `shown` (default: the file
// itself): a temporary's errors are reported for the file it is to become. `hidden`: a temporary that nobody reopens
// by name (Windows hides it from the file manager and from sync clients).
class RawFile final {
public:
    RawFile(const QString& path, platform::OpenMode mode, const QString& shown = {}, bool hidden = false)
        : path_(shown.isEmpty() ? path : shown)
    {
        check(file_.open(path, mode, hidden));
    }

    void write(QByteArrayView data) { check(file_.write(data.data(), data.size())); }

    // The permission bits of the file `from` names (see platform::OutputFile::copy_permissions).
    void copy_permissions(const QString& from, bool owner_writes = false)
    {
        check(file_.copy_permissions(from, owner_writes));
    }

    void sync_and_close()
    {
        check(file_.sync());
        check(file_.close());
    }

private:
    void check(const std::error_code& error) const
    {
        if (error) throw_system_error(error, path_);
    }

    QString path_;
    platform::OutputFile file_;
};

// A change to `changed` is made, but `error` kept it from being confirmed on disk.
NotDurableError not_lasting(const std::error_code& error, const QString& changed)
{
    return NotDurableError(u"已保存，但未能确认已写入磁盘，断电后可能丢失（"_s + platform::error_text(error) +
                           u"）："_s + QDir::toNativeSeparators(changed));
}

void remove_quietly(const QString& path)
{
    std::error_code ec;
    fs::remove(to_path(path), ec);
}

// Kind::Other when the status cannot be read.
Kind status_quietly(const QString& path)
{
    try {
        return status(path);
    } catch (const FileError&) {
        return Kind::Other;
    }
}

// The file that a link at `path` names, through any chain of links; `path` itself when it is no link. Only the last
// component is followed: a link among the folders leads the system there anyway.
QString linked_file(const QString& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(to_path(path), ec);
    if (ec) throw_system_error(ec, path);
    for (int hops = 0; hops < 40; ++hops) {
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            // Its folder as the system finds it: ".." after a linked folder is not what a lexical clean-up makes it.
            const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
            if (ec) throw_system_error(ec, path);
            return from_path(folder / p.filename());
        }
        fs::path next = fs::read_symlink(p, ec);
        if (ec) throw_system_error(ec, path);
        p = next.is_absolute() ? std::move(next) : p.parent_path() / next;
    }
    throw_errc(std::errc::too_many_symbolic_link_levels, path);
}

}  // namespace

QString resolve(const QString& path)
{
    if (path.isEmpty()) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(to_path(path), ec);
    if (ec) throw_system_error(ec, path);
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) throw_system_error(ec, path);
    QString out = from_path(resolved);
    // weakly_canonical keeps a trailing separator of the input ("/a/b/"); a folder is named without it.
    while (out.size() > 1 && out.endsWith(u'/') && !out.endsWith(u":/")) out.chop(1);
    return out;
}

void make_dirs(const QString& path, Unsynced unsynced)
{
    std::error_code ec;
    fs::path p = fs::absolute(to_path(path), ec);
    if (ec) throw_system_error(ec, path);
    if (!p.has_filename()) p = p.parent_path();  // "a/b/" names "a/b"
    // The folders missing, deepest first, up to the first entry that exists, which must be a folder: a file there
    // is reported as what stands in the way, not the folder asked for.
    std::vector<fs::path> missing;
    for (;;) {
        const fs::file_status st = fs::status(p, ec);
        if (st.type() == fs::file_type::directory) break;
        if (st.type() == fs::file_type::none) throw_system_error(ec, from_path(p));
        if (st.type() != fs::file_type::not_found) throw_errc(std::errc::not_a_directory, from_path(p));
        missing.push_back(p);
        fs::path parent = p.parent_path();
        if (parent == p || parent.empty()) break;
        p = std::move(parent);
    }
    if (missing.empty()) return;
    std::vector<fs::path> made;  // by this call, deepest last
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (fs::create_directory(*it, ec)) {
            made.push_back(*it);
            continue;
        }
        if (!ec) continue;  // made by someone else meanwhile
        std::error_code again;
        const fs::file_type now = fs::status(*it, again).type();
        if (now != fs::file_type::not_found && now != fs::file_type::none)
            throw_errc(std::errc::not_a_directory, from_path(*it));  // a file made meanwhile
        throw_system_error(ec, from_path(*it));
    }
    // A new folder lasts only once its name in its parent does; anything named inside it relies on that.
    std::error_code failed;
    QString unsure;  // the folder whose name could not be confirmed
    for (const fs::path& folder : missing) {
        const std::error_code error = platform::sync_dir(from_path(folder.parent_path()));
        if (!error || failed) continue;
        failed = error;
        unsure = from_path(folder);
        if (unsynced == Unsynced::Remove) break;
    }
    if (!failed) return;
    if (unsynced == Unsynced::Keep) throw not_lasting(failed, unsure);
    // Empty folders of ours go again (rmdir takes only an empty one), so that the next call makes and syncs them.
    for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
    throw_system_error(failed, unsure);
}

QString system_error_text(int error_code)
{
    return platform::system_error_text(error_code);
}

void sync_file(QFile& file)
{
    if (const std::error_code error = platform::sync_file(file)) throw_system_error(error, file.fileName());
}

void sync_folder(const QString& folder)
{
    if (const std::error_code error = platform::sync_dir(folder)) throw_system_error(error, folder);
}

void confirm_durable(const QString& folder, const QString& changed)
{
    if (const std::error_code error = platform::sync_dir(folder)) throw not_lasting(error, changed);
}

void throw_system_error(int error_code, const QString& path)
{
    throw_system_error(platform::errno_error(error_code), path);
}

QString with_path(const QString& system_text, const QString& path)
{
    const QString text = platform::shown_system_text(system_text);
    const QString shown = QDir::toNativeSeparators(path);
    if (text.endsWith(u'。')) return text + shown;
    if (text.endsWith(u'.')) return text + u' ' + shown;
    return text + u": "_s + shown;
}

void throw_system_error(const std::error_code& error, const QString& path)
{
    if (platform::is_in_use(error))
        throw FileError(u"文件正被其他程序打开，请关闭后重试："_s + QDir::toNativeSeparators(path));
    const QString text = with_path(platform::error_text(error), path);
    if (platform::is_missing(error)) throw MissingFileError(text);
    throw FileError(text);
}

void throw_replace_error(const std::error_code& error, const QString& from, const QString& shown)
{
    throw_system_error(error, platform::is_source_in_use(error) ? from : shown);
}

void replace_file(const QString& from, const QString& to)
{
    if (const std::error_code error = platform::rename_over(from, to)) {
        if (platform::is_missing(error) && !QFileInfo::exists(from)) throw_system_error(error, from);
        throw_replace_error(error, from, to);
    }
    confirm_durable(QFileInfo(to).absolutePath(), to);
}

Kind status(const QString& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(to_path(path), ec);
    if (ec && st.type() != fs::file_type::not_found) throw_system_error(ec, path);
    switch (st.type()) {
        case fs::file_type::not_found:
            return Kind::Missing;
        case fs::file_type::regular:
            return Kind::File;
        case fs::file_type::directory:
            return Kind::Directory;
        default:
            return Kind::Other;
    }
}

bool is_inside(const QString& path, const QString& root)
{
    const Qt::CaseSensitivity cs = platform::path_case();
    const QString a = QDir::fromNativeSeparators(path);
    const QString b = QDir::fromNativeSeparators(root);
    // "/x", "//server/x" and "x" are different kinds of start; only the same kind can contain the other.
    auto leading = [](const QString& s) {
        qsizetype n = 0;
        while (n < s.size() && n < 2 && s[n] == u'/') ++n;
        return n;
    };
    if (leading(a) != leading(b)) return false;
    const QStringList pa = a.split(u'/', Qt::SkipEmptyParts);
    const QStringList pb = b.split(u'/', Qt::SkipEmptyParts);
    if (pb.size() > pa.size()) return false;
    for (qsizetype i = 0; i < pb.size(); ++i) {
        if (pa[i].compare(pb[i], cs) != 0) return false;
    }
    return true;
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // QFile keeps no errno; ask the file system what is wrong for a precise text.
        const Kind kind = status(path);
        if (kind == Kind::Missing) throw_errc(std::errc::no_such_file_or_directory, path);
        if (kind == Kind::Directory) throw_errc(std::errc::is_a_directory, path);
        throw FileError(with_path(file.errorString(), path));
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) throw FileError(with_path(file.errorString(), path));
    return data;
}

void write_atomic(const QString& path, QByteArrayView data, const QString& temp_path)
{
    if (temp_path.isEmpty()) {
        // A fresh name of our own; the target is replaced by name, never written through a link there.
        AtomicReplace replace(path, AtomicReplace::Target::Name);
        replace.write(data);
        replace.commit();
        return;
    }
    // A fixed name: whatever stands there is a leftover (or planted), removed without being opened; a folder stays
    // and fails the write. The new file is made exclusively, so a link made there meanwhile is never written through.
    std::optional<RawFile> file;
    for (int attempt = 0; !file; ++attempt) {
        const std::error_code removed = platform::remove_entry(temp_path);
        try {
            file.emplace(temp_path, platform::OpenMode::CreateNew, path, true);
        } catch (const FileError&) {
            if (attempt < 2 && status_quietly(temp_path) != Kind::Directory) continue;
            // Something that cannot be removed stands there: name it, the user can see and move it.
            if (removed && !platform::is_missing(removed)) throw_system_error(removed, temp_path);
            throw;
        }
    }
    try {
        file->write(data);
        file->sync_and_close();
        if (const std::error_code error = platform::rename_over(temp_path, path))
            throw_replace_error(error, temp_path, path);
    } catch (...) {
        remove_quietly(temp_path);
        throw;
    }
    confirm_durable(QFileInfo(path).absolutePath(), path);
}

void write_new(const QString& path, QByteArrayView data)
{
    RawFile file(path, platform::OpenMode::CreateNew);  // throws before anything exists
    try {
        file.write(data);
        file.sync_and_close();
    } catch (...) {
        remove_quietly(path);
        throw;
    }
}

void check_room(const QString& target, qint64 bytes)
{
    AtomicReplace probe(target);  // removed again when it goes, never committed
    RawFile file(probe.temp_path(), platform::OpenMode::Truncate, target, true);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ULL;
    for (qint64 left = bytes; left > 0; left -= chunk.size()) {
        for (qsizetype at = 0; at + 8 <= chunk.size(); at += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(chunk.data() + at, &state, 8);
        }
        file.write(QByteArrayView(chunk).first(std::min<qint64>(left, chunk.size())));
    }
    file.sync_and_close();
}

QString temp_file_name(const QString& file_name, const QString& tag)
{
    constexpr qsizetype kNameMax = 255;  // in the file system's unit
    const QString tail = u"."_s + tag + u".tmp"_s;
    QString kept = file_name;
    while (!kept.isEmpty() && platform::file_name_units(u"."_s + kept + tail) > kNameMax) {
        const bool pair = kept.size() >= 2 && kept.back().isLowSurrogate() && kept[kept.size() - 2].isHighSurrogate();
        kept.chop(pair ? 2 : 1);
    }
    return u"."_s + kept + tail;
}

AtomicReplace::AtomicReplace(const QString& target, Target mode)
    : target_(target), file_(mode == Target::Linked ? linked_file(target) : target)
{
    const QFileInfo info(file_);
    const QString dir = info.absolutePath();
    // A fresh name per writer; created exclusively so no other writer can be handed the same file.
    for (int attempt = 0;; ++attempt) {
        temp_ = dir + u'/' + temp_file_name(info.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12));
        std::optional<RawFile> file;
        try {
            file.emplace(temp_, platform::OpenMode::CreateNew, target_);
        } catch (const FileError&) {
            // A name taken already is tried again under another; any other failure is final.
            if (attempt < 2 && status_quietly(temp_) != Kind::Missing) continue;
            committed_ = true;  // nothing of ours exists to remove
            throw;
        }
        try {
            // From the start no more open to others than the file it replaces; still ours to write.
            file->copy_permissions(file_, true);
            file->sync_and_close();
        } catch (...) {
            file.reset();
            remove_quietly(temp_);
            committed_ = true;
            throw;
        }
        return;
    }
}

AtomicReplace::~AtomicReplace()
{
    if (!committed_) remove_quietly(temp_);
}

void AtomicReplace::write(QByteArrayView data)
{
    try {
        // Filled by us alone: hidden from here on (a library that reopens the name would be refused a hidden file).
        RawFile file(temp_, platform::OpenMode::Truncate, target_, true);
        file.write(data);
        file.sync_and_close();
    } catch (...) {
        remove_quietly(temp_);
        committed_ = true;  // nothing left to remove
        throw;
    }
}

void AtomicReplace::commit()
{
    try {
        // The writer closed its file; open it again to give it the replaced file's permissions and to sync it.
        RawFile file(temp_, platform::OpenMode::Sync, target_);
        file.copy_permissions(file_);
        file.sync_and_close();
        if (const std::error_code error = platform::rename_over(temp_, file_))
            throw_replace_error(error, temp_, target_);
    } catch (...) {
        remove_quietly(temp_);
        committed_ = true;  // nothing left to remove
        throw;
    }
    committed_ = true;
    // The file is the new one now: a failed sync makes that uncertain after a power cut, not undone.
    confirm_durable(QFileInfo(file_).absolutePath(), target_);
}

}  // namespace tamsel::files
