#include "core/owned_file.h"

#include "core/files.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#include <vector>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tamsel {

namespace {

#ifdef Q_OS_WIN

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

[[noreturn]] void fail(const QString& path)
{
    files::throw_system_error(static_cast<int>(GetLastError()), path);
}

#else

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// File systems that keep no locks: there a clean-up cannot take the lock either, so it leaves every file alone.
bool lock_unsupported(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

#endif

}  // namespace

OwnedFile::OwnedFile(const QString& path, const QString& shown) : path_(path), shown_(shown.isEmpty() ? path : shown)
{
#ifdef Q_OS_WIN
    // Sharing read access only: while this handle is open nobody can delete or rename the file.
    const HANDLE handle = CreateFileW(native(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail(shown_);
    handle_ = handle;
#else
    const QByteArray name = native(path);
    for (int attempt = 0;; ++attempt) {
        do {
            fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) files::throw_system_error(errno, shown_);
        // A clean-up may have opened the new file before this lock is taken; waiting for it tells whether it took
        // the file away.
        int rc = 0;
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        struct stat st {};
        int error = rc != 0 && !lock_unsupported(errno) ? errno : 0;
        if (error == 0 && ::fstat(fd_, &st) != 0) error = errno;
        if (error != 0) {
            ::unlink(name.constData());
            close();
            files::throw_system_error(error, shown_);
        }
        if (st.st_nlink > 0) return;
        // Removed as a leftover before it was held: the name is still ours alone, make it again.
        close();
        if (attempt == 2) files::throw_system_error(ENOENT, shown_);
    }
#endif
}

OwnedFile::~OwnedFile()
{
    close();
}

bool OwnedFile::is_open() const
{
#ifdef Q_OS_WIN
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

void OwnedFile::write(const char* data, qint64 size)
{
    while (size > 0) {
#ifdef Q_OS_WIN
        const DWORD chunk = static_cast<DWORD>(std::min<qint64>(size, qint64(1) << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, data, chunk, &written, nullptr)) fail(shown_);
        const qint64 n = written;
#else
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(std::min<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            files::throw_system_error(errno, shown_);
        }
#endif
        data += n;
        size -= n;
    }
}

void OwnedFile::sync()
{
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(handle_)) fail(shown_);
#else
    if (const int error = platform::sync_fd(fd_); error != 0) files::throw_system_error(error, shown_);
#endif
}

void OwnedFile::rename_new(const QString& target)
{
#ifdef Q_OS_WIN
    // Renamed through the open handle, which holds the only delete access.
    const std::wstring name = native(target);
    const size_t bytes = name.size() * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, name.c_str(), bytes + sizeof(wchar_t));
    if (!SetFileInformationByHandle(static_cast<HANDLE>(handle_), FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size())))
        fail(target);
#else
    if (const int error = platform::rename_noreplace(path_, target); error != 0) files::throw_system_error(error, target);
#endif
    path_ = target;
    shown_ = target;
}

void OwnedFile::remove()
{
#ifdef Q_OS_WIN
    if (handle_) {
        FILE_DISPOSITION_INFO info{TRUE};  // deleted when the handle closes
        const bool marked = SetFileInformationByHandle(static_cast<HANDLE>(handle_), FileDispositionInfo, &info,
                                                       static_cast<DWORD>(sizeof info)) != FALSE;
        const int error = static_cast<int>(GetLastError());
        close();
        if (!marked) files::throw_system_error(error, shown_);
        return;
    }
    if (!DeleteFileW(native(path_).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) fail(shown_);
#else
    // Unlinked while still held, so no clean-up can meet a half-removed file.
    const int error = ::unlink(native(path_).constData()) == 0 || errno == ENOENT ? 0 : errno;
    close();
    if (error != 0) files::throw_system_error(error, shown_);
#endif
}

void OwnedFile::close()
{
#ifdef Q_OS_WIN
    if (handle_) CloseHandle(static_cast<HANDLE>(std::exchange(handle_, nullptr)));
#else
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
#endif
}

bool remove_unowned(const QString& path)
{
#ifdef Q_OS_WIN
    const std::wstring name = native(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    // An owner's handle denies deletion: the call fails with a sharing violation then.
    return DeleteFileW(name.c_str()) != 0;
#else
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
#endif
}

}  // namespace tamsel
