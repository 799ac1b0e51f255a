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
#include <system_error>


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

// For conditions we detect ourselves: the portable text of a generic error.
[[noreturn]] void throw_errc(std::errc e, const QString& path)
{
    const QString text =
        QString::fromLocal8Bit(std::make_error_code(e).message()) + u": "_s + QDir::toNativeSeparators(path);
    if (e == std::errc::no_such_file_or_directory) throw MissingFileError(text);
    throw FileError(text);
}

// A file opened by ourselves, so every write and the flush can be checked. Errors name `shown` (default: the file
// itself): a temporary's errors are reported for the file it is to become. `hidden`: a temporary that nobody reopens
// by name.
class RawFile final {
public:
    RawFile(const QString& path, bool exclusive, const QString& shown = {}, bool hidden = false)
        : path_(shown.isEmpty() ? path : shown)
    {
        const auto creation = exclusive ? platform::OutputFile::Creation::New : platform::OutputFile::Creation::Replace;
        check(file_.open(path, creation, hidden));
    }

    void write(QByteArrayView data)
    {
        check(file_.write(data.data(), data.size()));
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

void remove_quietly(const QString& path)
{
    std::error_code ec;
    fs::remove(to_path(path), ec);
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

void make_dirs(const QString& path)
{
    std::error_code ec;
    fs::create_directories(to_path(path), ec);
    if (ec) throw_system_error(ec, path);
    // create_directories reports no error for a file in the way on some library versions.
    if (!fs::is_directory(to_path(path), ec)) throw_errc(std::errc::not_a_directory, path);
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

void throw_system_error(int error_code, const QString& path)
{
    throw_system_error(platform::errno_error(error_code), path);
}

void throw_system_error(const std::error_code& error, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (platform::is_in_use(error)) throw FileError(u"文件正被其他程序打开，请关闭后重试："_s + shown);
    const QString text = platform::error_text(error) + u": "_s + shown;
    if (platform::is_missing(error)) throw MissingFileError(text);
    throw FileError(text);
}

void replace_file(const QString& from, const QString& to)
{
    if (const std::error_code error = platform::rename_over(from, to)) {
        const bool source_missing = platform::is_missing(error) && !QFileInfo::exists(from);
        throw_system_error(error, source_missing ? from : to);
    }
    sync_folder(QFileInfo(to).absolutePath());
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
        throw FileError(file.errorString() + u": "_s + QDir::toNativeSeparators(path));
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(file.errorString() + u": "_s + QDir::toNativeSeparators(path));
    return data;
}

void write_atomic(const QString& path, QByteArrayView data, const QString& temp_path)
{
    const QString temp = temp_path.isEmpty() ? path + u".tmp"_s : temp_path;
    bool opened = false;
    try {
        RawFile file(temp, false, path, true);
        opened = true;
        file.write(data);
        file.sync_and_close();
        if (const std::error_code error = platform::rename_over(temp, path)) throw_system_error(error, path);
        if (const std::error_code error = platform::sync_dir(QFileInfo(path).absolutePath()))
            throw_system_error(error, path);
    } catch (...) {
        // Only a file we opened is ours to remove: a folder of that name, for one, is not.
        if (opened) remove_quietly(temp);
        throw;
    }
}

void write_new(const QString& path, QByteArrayView data)
{
    RawFile file(path, true);  // throws before anything exists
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
    RawFile file(probe.temp_path(), false, target, true);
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
    const auto length = [](const QString& name) { return platform::file_name_units(name); };
    constexpr qsizetype kNameMax = 255;
    const QString tail = u"."_s + tag + u".tmp"_s;
    QString kept = file_name;
    while (!kept.isEmpty() && length(u"."_s + kept + tail) > kNameMax) {
        const bool pair = kept.size() >= 2 && kept.back().isLowSurrogate() && kept[kept.size() - 2].isHighSurrogate();
        kept.chop(pair ? 2 : 1);
    }
    return u"."_s + kept + tail;
}

AtomicReplace::AtomicReplace(const QString& target) : target_(target)
{
    const QFileInfo info(target);
    const QString dir = info.absolutePath();
    // A fresh name per writer; created exclusively so no other writer can be handed the same file.
    for (int attempt = 0;; ++attempt) {
        temp_ = dir + u'/' + temp_file_name(info.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12));
        try {
            RawFile file(temp_, true, target_);
            file.sync_and_close();
            return;
        } catch (const FileError&) {
            if (attempt >= 2 || status(temp_) == Kind::Missing) {
                committed_ = true;  // nothing of ours exists to remove
                throw;
            }
        }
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
        RawFile file(temp_, false, target_, true);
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
        // The writer closed its file; open it again only to sync what it wrote.
        if (const std::error_code error = platform::sync_path(temp_)) throw_system_error(error, target_);
        if (const std::error_code error = platform::rename_over(temp_, target_)) throw_system_error(error, target_);
        committed_ = true;
        // The target is the new file now; only a synced folder makes that last.
        if (const std::error_code error = platform::sync_dir(QFileInfo(target_).absolutePath()))
            throw_system_error(error, target_);
    } catch (...) {
        if (!committed_) remove_quietly(temp_);
        committed_ = true;  // nothing left to remove
        throw;
    }
}

}  // namespace tamsel::files
