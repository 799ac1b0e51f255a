#include "platform/platform.h"


#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <shobjidl.h>
#include <sys/stat.h>
// clang-format on

#include <string>
#include <vector>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef TAMSEL_VERSION
#define TAMSEL_VERSION "0.0.0"
#endif

using namespace Qt::StringLiterals;

namespace tamsel::platform {

#ifdef Q_OS_WIN
namespace {

// The SID of the user this process runs as, held in `buffer`; null when the token cannot be read.
PSID current_user_sid(std::vector<BYTE>& buffer)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.assign(size, 0);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    return ok ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

bool is_admin_member()
{
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size)) return false;
    BOOL member = FALSE;
    return CheckTokenMembership(nullptr, sid, &member) && member;
}

// The user, SYSTEM, the Administrators and CREATOR OWNER (which stands for the user on what the user creates).
bool is_trusted_sid(PSID sid, PSID user)
{
    return EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinCreatorOwnerSid);
}

// No entry lets anyone else put, change or remove files there; inherit-only entries count too, since they would
// apply to the installer written into the folder.
bool dacl_is_private(PACL dacl, PSID user)
{
    if (!dacl) return false;  // a null DACL grants everyone everything
    constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                         WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    ACL_SIZE_INFORMATION info{};
    if (!GetAclInformation(dacl, &info, static_cast<DWORD>(sizeof info), AclSizeInformation)) return false;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const BYTE type = static_cast<ACE_HEADER*>(ace)->AceType;
        if (type == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            if ((allowed->Mask & kWriteRights) != 0 && !is_trusted_sid(&allowed->SidStart, user)) return false;
        } else if (type == ACCESS_ALLOWED_OBJECT_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
                   type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE || type == ACCESS_ALLOWED_COMPOUND_ACE_TYPE) {
            return false;  // grants we do not read are not trusted
        }
    }
    return true;
}

}  // namespace
#endif

void set_app_user_model_id(const QString& id)
{
#ifdef Q_OS_WIN
    SetCurrentProcessExplicitAppUserModelID(reinterpret_cast<const wchar_t*>(id.utf16()));
#else
    Q_UNUSED(id);
#endif
}

QString settings_base_dir()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty()) return local;
    return QDir::homePath();
}

QString build_version()
{
    return QStringLiteral(TAMSEL_VERSION);
}

std::optional<QString> installed_version(const QString& app_id)
{
#ifdef Q_OS_WIN
    // The uninstall key carries the id itself, or the id with "_is1" as some installers name it; per user first.
    const std::wstring base = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + app_id.toStdWString();
    for (const std::wstring& key : {base, base + L"_is1"}) {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            DWORD size = 0;
            if (RegGetValueW(root, key.c_str(), L"DisplayVersion", RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
                ERROR_SUCCESS)
                continue;
            std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            if (RegGetValueW(root, key.c_str(), L"DisplayVersion", RRF_RT_REG_SZ, nullptr, text.data(), &got) !=
                ERROR_SUCCESS)
                continue;
            return QString::fromWCharArray(text.c_str());  // up to the terminator the call guarantees
        }
    }
    return std::nullopt;
#else
    Q_UNUSED(app_id);
    return build_version();
#endif
}

PrivateDirStatus private_dir_status(const QString& path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const auto* name = reinterpret_cast<const wchar_t*>(native.utf16());
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int error = static_cast<int>(GetLastError());
        return {is_missing_error(error) ? PrivateDir::Missing : PrivateDir::Failed, error};
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {PrivateDir::Unsafe, 0};
    std::vector<BYTE> user_buffer;
    const PSID user = current_user_sid(user_buffer);
    if (!user) return {PrivateDir::Failed, static_cast<int>(GetLastError())};
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = GetNamedSecurityInfoW(name, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &owner, nullptr, &dacl, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) return {PrivateDir::Failed, static_cast<int>(rc)};
    const bool owned =
        owner && (EqualSid(owner, user) || (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) && is_admin_member()));
    const bool safe = owned && dacl_is_private(dacl, user);
    LocalFree(descriptor);
    return {safe ? PrivateDir::Ok : PrivateDir::Unsafe, 0};
#else
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        return {is_missing_error(error) ? PrivateDir::Missing : PrivateDir::Failed, error};
    }
    const bool safe = S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return {safe ? PrivateDir::Ok : PrivateDir::Unsafe, 0};
#endif
}

int create_private_dir(const QString& path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    if (!CreateDirectoryW(reinterpret_cast<const wchar_t*>(native.utf16()), nullptr))
        return static_cast<int>(GetLastError());
    return 0;
#else
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0) return errno;
    // The umask can only have taken bits away, and an owner without write access could not download either.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fchmod(fd, 0700) == 0 ? 0 : errno;
    ::close(fd);
    return error;
#endif
}

Qt::CaseSensitivity path_case()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString system_error_text(int error_code)
{
#ifdef Q_OS_WIN
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error_code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = n > 0 ? QString::fromWCharArray(buffer, n).trimmed() : QString();
    LocalFree(buffer);
    if (text.isEmpty()) text = u"Windows error %1"_s.arg(error_code);
    return text;
#else
    // strerror is not thread-safe; the GNU strerror_r returns the text it chose.
    char buffer[256];
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* text = strerror_r(error_code, buffer, sizeof buffer);
#else
    const char* text = strerror_r(error_code, buffer, sizeof buffer) == 0 ? buffer : "Unknown error";
#endif
    return QString::fromLocal8Bit(text);
#endif
}

bool is_missing_error(int error_code)
{
#ifdef Q_OS_WIN
    return error_code == ERROR_FILE_NOT_FOUND || error_code == ERROR_PATH_NOT_FOUND;
#else
    return error_code == ENOENT || error_code == ENOTDIR;
#endif
}

int sync_fd(int fd)
{
#ifdef Q_OS_WIN
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    return FlushFileBuffers(handle) ? 0 : static_cast<int>(GetLastError());
#else
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
#endif
}

int sync_dir(const QString& dir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
    return 0;
#else
    const QByteArray native = QFile::encodeName(dir);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = sync_fd(fd);
    ::close(fd);
    return error;
#endif
}

int rename_over(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    const QString native_from = QDir::toNativeSeparators(from);
    const QString native_to = QDir::toNativeSeparators(to);
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(native_from.utf16()),
                     reinterpret_cast<const wchar_t*>(native_to.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return static_cast<int>(GetLastError());
    return 0;
#else
    const QByteArray native_from = QFile::encodeName(from);
    const QByteArray native_to = QFile::encodeName(to);
    return ::rename(native_from.constData(), native_to.constData()) != 0 ? errno : 0;
#endif
}

int rename_noreplace(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    const QString native_from = QDir::toNativeSeparators(from);
    const QString native_to = QDir::toNativeSeparators(to);
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(native_from.utf16()),
                     reinterpret_cast<const wchar_t*>(native_to.utf16()), MOVEFILE_WRITE_THROUGH))
        return static_cast<int>(GetLastError());
    return 0;
#else
    const QByteArray native_from = QFile::encodeName(from);
    const QByteArray native_to = QFile::encodeName(to);
    const char* source = native_from.constData();
    const char* target = native_to.constData();
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
    // A hard link never replaces either. Should the old name stay, it is only a second name of the same file.
    if (::link(source, target) == 0) {
        ::unlink(source);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    // Neither works here (FAT, some network shares): claim the name with a file of our own, then rename over that
    // file only. Nothing that stood there before is ever replaced.
    const int claim = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0) return errno;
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
    return error;
#endif
}

int remove_entry(const QString& path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    return DeleteFileW(reinterpret_cast<const wchar_t*>(native.utf16())) ? 0 : static_cast<int>(GetLastError());
#else
    // unlink never follows a link, never opens the entry, and refuses a folder.
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
#endif
}

int open_file(const QString& path, OpenMode mode, int* fd)
{
    *fd = -1;
#ifdef Q_OS_WIN
    int flags = _O_BINARY | _O_NOINHERIT;
    switch (mode) {
        case OpenMode::CreateNew:
            flags |= _O_WRONLY | _O_CREAT | _O_EXCL;
            break;
        case OpenMode::Truncate:
            flags |= _O_WRONLY | _O_CREAT | _O_TRUNC;
            break;
        case OpenMode::Sync:
            flags |= _O_RDWR;
            break;
    }
    const QString native = QDir::toNativeSeparators(path);
    if (_wsopen_s(fd, reinterpret_cast<const wchar_t*>(native.utf16()), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) !=
        0) {
        *fd = -1;
        return static_cast<int>(GetLastError());
    }
    return 0;
#else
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
    const QByteArray native = QFile::encodeName(path);
    int opened = -1;
    do {
        opened = ::open(native.constData(), flags, 0666);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return errno;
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
        return error;
    }
    *fd = opened;
    return 0;
#endif
}

int copy_permissions(int fd, const QString& path, bool owner_writes)
{
#ifdef Q_OS_WIN
    Q_UNUSED(fd);
    Q_UNUSED(path);
    Q_UNUSED(owner_writes);
    return 0;
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(st.st_mode)) return 0;
    const mode_t mode = (st.st_mode & 0777) | (owner_writes ? S_IRUSR | S_IWUSR : 0);
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
#endif
}

bool start_detached(const QString& program)
{
    return QProcess::startDetached(program, {});
}

}  // namespace tamsel::platform
