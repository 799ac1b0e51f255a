#include "platform/platform.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// The platform functions on Linux and the other Unix systems.

namespace tamsel::platform {

namespace {

std::error_code last_errno()
{
    return errno_error(errno);
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

int fd_of(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

std::error_code fsync_fd(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return last_errno();
    }
    return {};
}

// The answers of a file system that cannot sync a folder (EINVAL, EOPNOTSUPP; ENOTSUP where it differs).
bool folder_sync_unsupported(int error)
{
    return error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP;
}

// File systems that keep no locks: there a clean-up cannot take the lock either, so it leaves every file alone.
bool lock_unsupported(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

// Writes all of `size` bytes to `fd`.
std::error_code write_fd(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_errno();
        }
        data += n;
        size -= n;
    }
    return {};
}

}  // namespace

// ---- identity ----------------------------------------------------------------------------------------------------

void set_app_user_model_id(const QString&) {}

std::optional<QString> installed_version(const QString&)
{
    return build_version();
}

QStringList ui_font_families(const QString& system_family)
{
    return {system_family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
}

// ---- errors ------------------------------------------------------------------------------------------------------

QString error_text(const std::error_code& error)
{
    if (error.category() != std::generic_category() && error.category() != std::system_category())
        return QString::fromStdString(error.message());
    // strerror is not thread-safe; the GNU strerror_r returns the text it chose.
    char buffer[256];
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* text = strerror_r(error.value(), buffer, sizeof buffer);
#else
    const char* text = strerror_r(error.value(), buffer, sizeof buffer) == 0 ? buffer : "Unknown error";
#endif
    return QString::fromLocal8Bit(text);
}

QString shown_system_text(const QString& text)
{
    return text;
}

bool is_missing(const std::error_code& error)
{
    if (error.category() != std::generic_category() && error.category() != std::system_category()) return false;
    return error.value() == ENOENT || error.value() == ENOTDIR;
}

// ---- paths -------------------------------------------------------------------------------------------------------

Qt::CaseSensitivity path_case()
{
    return Qt::CaseSensitive;
}

std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

QString from_fs_path(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

qsizetype file_name_units(const QString& name)
{
    return QFile::encodeName(name).size();
}

QByteArray narrow_path(const QString& path, std::error_code& error)
{
    error.clear();
    return QFile::encodeName(path);
}

qsizetype narrow_path_limit()
{
    return PATH_MAX - 1;
}

std::FILE* open_for_reading(const QString& path)
{
    return std::fopen(QFile::encodeName(path).constData(), "rb");
}

QByteArrayView line_end()
{
    return "\n";
}

// ---- files we write ----------------------------------------------------------------------------------------------

OutputFile::~OutputFile()
{
    if (is_open()) ::close(fd_of(std::exchange(handle_, kClosed)));
}

std::error_code OutputFile::open(const QString& path, OpenMode mode, bool)
{
    // O_EXCL with O_CREAT opens no existing entry, a link included; O_NOFOLLOW and O_NONBLOCK keep the other modes
    // from writing through a link or waiting for a FIFO's reader.
    int flags = O_CLOEXEC | O_NOFOLLOW;
    switch (mode) {
        case OpenMode::CreateNew:
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            break;
        case OpenMode::Truncate:
            flags |= O_WRONLY | O_NONBLOCK;
            break;
        case OpenMode::Sync:
            flags |= O_RDONLY | O_NONBLOCK;
            break;
    }
    const QByteArray name = native(path);
    int opened = -1;
    do {
        opened = ::open(name.constData(), flags, 0666);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return last_errno();
    struct stat st {};
    int error = ::fstat(opened, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
    // Emptied only once it is known to be a regular file.
    if (error == 0 && mode == OpenMode::Truncate && ::ftruncate(opened, 0) != 0) error = errno;
    if (error == 0 && mode != OpenMode::Sync) {
        // Writes block as usual.
        const int status = ::fcntl(opened, F_GETFL);
        if (status < 0 || ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error != 0) {
        ::close(opened);
        return errno_error(error);
    }
    handle_ = opened;
    return {};
}

std::error_code OutputFile::copy_permissions(const QString& path, bool owner_writes)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) return errno == ENOENT ? std::error_code() : last_errno();
    if (!S_ISREG(st.st_mode)) return {};
    const mode_t mode = (st.st_mode & 0777) | (owner_writes ? S_IRUSR | S_IWUSR : 0);
    return ::fchmod(fd_of(handle_), mode) == 0 ? std::error_code() : last_errno();
}

std::error_code OutputFile::write(const char* data, qint64 size)
{
    return write_fd(fd_of(handle_), data, size);
}

std::error_code OutputFile::sync()
{
    return fsync_fd(fd_of(handle_));
}

std::error_code OutputFile::close()
{
    // A failed close can report a delayed write error; EINTR leaves the state unknown, so it counts too.
    if (::close(fd_of(std::exchange(handle_, kClosed))) != 0) return last_errno();
    return {};
}

std::error_code sync_file(QFile& file)
{
    return fsync_fd(file.handle());
}

std::error_code sync_dir(const QString& dir)
{
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_errno();
    const std::error_code error = fsync_fd(fd);
    ::close(fd);
    // A file system that cannot sync a folder says so (shared folders of virtual machines, many FUSE file systems):
    // it keeps its names as well as it can without being asked, and SQLite counts the same answer as done.
    return folder_sync_unsupported(error.value()) ? std::error_code() : error;
}

std::error_code rename_over(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0) return last_errno();
    return {};
}

std::error_code rename_noreplace(const QString& from, const QString& to)
{
    const QByteArray native_from = native(from);
    const QByteArray native_to = native(to);
    const char* source = native_from.constData();
    const char* target = native_to.constData();
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return last_errno();
#endif
    // A hard link never replaces either. Should the old name stay, it is only a second name of the same file.
    if (::link(source, target) == 0) {
        ::unlink(source);
        return {};
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return last_errno();
    // Neither works here (FAT, some network shares): claim the name with a file of our own, then rename over that
    // file only. Nothing that stood there before is ever replaced.
    const int claim = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0) return last_errno();
    struct stat ours {};
    struct stat named {};
    int error = ::fstat(claim, &ours) != 0 ? errno : 0;
    // Our file must still be the one of that name; if another has taken its place, leave both alone.
    if (error == 0 && (::lstat(target, &named) != 0 || named.st_dev != ours.st_dev || named.st_ino != ours.st_ino))
        error = EEXIST;
    else if (error == 0 && ::rename(source, target) != 0)
        error = errno;
    if (error != 0 && error != EEXIST && ::lstat(target, &named) == 0 && named.st_dev == ours.st_dev &&
        named.st_ino == ours.st_ino)
        ::unlink(target);
    ::close(claim);
    return error != 0 ? errno_error(error) : std::error_code();
}

std::error_code remove_entry(const QString& path)
{
    // unlink never follows a link, never opens the entry, and refuses a folder.
    return ::unlink(native(path).constData()) == 0 ? std::error_code() : last_errno();
}

// ---- files owned while they are written ----------------------------------------------------------------------------

OwnedHandle::~OwnedHandle()
{
    close();
}

std::error_code OwnedHandle::create(const QString& path)
{
    const QByteArray name = native(path);
    for (int attempt = 0;; ++attempt) {
        int fd = -1;
        do {
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return last_errno();
        handle_ = fd;
        // A clean-up may have opened the new file before this lock is taken; waiting for it tells whether it took
        // the file away.
        int rc = 0;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        struct stat st {};
        int error = rc != 0 && !lock_unsupported(errno) ? errno : 0;
        if (error == 0 && ::fstat(fd, &st) != 0) error = errno;
        if (error != 0) {
            ::unlink(name.constData());
            close();
            return errno_error(error);
        }
        if (st.st_nlink > 0) return {};
        // Removed as a leftover before it was held: the name is still ours alone, make it again.
        close();
        if (attempt == 2) return errno_error(ENOENT);
    }
}

std::error_code OwnedHandle::write(const char* data, qint64 size)
{
    return write_fd(fd_of(handle_), data, size);
}

std::error_code OwnedHandle::sync()
{
    return fsync_fd(fd_of(handle_));
}

std::error_code OwnedHandle::rename_new(const QString& from, const QString& to)
{
    return rename_noreplace(from, to);
}

std::error_code OwnedHandle::remove(const QString& path)
{
    // Unlinked while still held, so no clean-up can meet a half-removed file.
    const int error = ::unlink(native(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
    close();
    return error != 0 ? errno_error(error) : std::error_code();
}

void OwnedHandle::close()
{
    if (is_open()) ::close(fd_of(std::exchange(handle_, kClosed)));
}

bool remove_unowned(const QString& path)
{
    const QByteArray name = native(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held {};
    struct stat named {};
    // Holding the lock while unlinking: an owner that opened the file just now waits for it and then sees the
    // file gone. The name must still lead to the file that was locked.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(name.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

// ---- private folders ---------------------------------------------------------------------------------------------

PrivateDirStatus private_dir_status(const QString& path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0) {
        const std::error_code error = last_errno();
        return {is_missing(error) ? PrivateDir::Missing : PrivateDir::Failed, error};
    }
    const bool safe = S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return {safe ? PrivateDir::Ok : PrivateDir::Unsafe, {}};
}

std::error_code create_private_dir(const QString& path)
{
    const QByteArray name = native(path);
    if (::mkdir(name.constData(), 0700) != 0) return last_errno();
    // The umask can only have taken bits away, and an owner without write access could not download either.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return last_errno();
    const std::error_code error = ::fchmod(fd, 0700) == 0 ? std::error_code() : last_errno();
    ::close(fd);
    return error;
}

std::error_code repair_private_dir(const QString&)
{
    return std::make_error_code(std::errc::operation_not_supported);
}

// ---- one instance ------------------------------------------------------------------------------------------------

QString instance_name(const QString& base)
{
    return base;
}

bool peer_is_this_user(qintptr descriptor, std::error_code& error)
{
    // The credentials the server had when it began to listen, as the kernel recorded them.
#ifdef SO_PEERCRED
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool read = ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    const uid_t uid = peer.uid;
#else
    uid_t uid = 0;
    gid_t gid = 0;
    const bool read = ::getpeereid(static_cast<int>(descriptor), &uid, &gid) == 0;
#endif
    if (!read) {
        error = last_errno();
        return false;
    }
    error.clear();
    return uid == ::geteuid();
}

struct InstanceLock::Held {};

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

InstanceLock::State InstanceLock::take(const QString&)
{
    return State::Undecided;
}

// ---- C run-time --------------------------------------------------------------------------------------------------

struct CNumericScope::Saved {
    locale_t c = nullptr;
    locale_t previous = nullptr;
};

CNumericScope::CNumericScope() : saved_(std::make_unique<Saved>())
{
    saved_->c = newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE));
    if (saved_->c) saved_->previous = uselocale(saved_->c);
}

CNumericScope::~CNumericScope()
{
    if (saved_->c) {
        uselocale(saved_->previous);
        freelocale(saved_->c);
    }
}

}  // namespace tamsel::platform
