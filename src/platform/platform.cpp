#include "platform/platform.h"

#include "core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
// clang-format off
#include <windows.h>
#include <io.h>
#include <shobjidl.h>
// clang-format on

#include <string>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifndef TAMSEL_VERSION
#define TAMSEL_VERSION "0.0.0"
#endif

using namespace Qt::StringLiterals;

namespace tamsel::platform {

namespace {

bool is_version(const QString& v)
{
    static const QRegularExpression pattern(u"\\A\\d+\\.\\d+\\.\\d+\\z"_s);
    // \d matches non-ASCII digits in Unicode mode; the version must be ASCII.
    for (const QChar c : v) {
        if (c.unicode() >= 0x80) return false;
    }
    return pattern.match(v).hasMatch();
}

}  // namespace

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

QString installed_version(const QString& app_id)
{
#ifdef Q_OS_WIN
    // The uninstall key carries the id itself, or the id with "_is1" as some installers name it; per user first.
    const std::wstring base = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + app_id.toStdWString();
    for (const std::wstring& key : {base, base + L"_is1"}) {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            wchar_t buffer[256];
            DWORD size = sizeof buffer;
            const LSTATUS rc =
                RegGetValueW(root, key.c_str(), L"DisplayVersion", RRF_RT_REG_SZ, nullptr, buffer, &size);
            if (rc == ERROR_SUCCESS) {
                const QString version = QString::fromWCharArray(buffer);
                return is_version(version) ? version : u"0.0.0"_s;
            }
            if (rc == ERROR_MORE_DATA)  // recorded, but far too long for a version
                return u"0.0.0"_s;
        }
    }
    return u"0.0.0"_s;
#else
    Q_UNUSED(app_id);
    const QString version = build_version();
    return is_version(version) ? version : u"0.0.0"_s;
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

void throw_system_error(int error_code, const QString& path)
{
    const QString text = system_error_text(error_code) + u": "_s + QDir::toNativeSeparators(path);
    if (is_missing_error(error_code)) throw MissingFileError(text);
    throw FileError(text);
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

void replace_file(const QString& from, const QString& to)
{
    if (const int error = rename_over(from, to); error != 0) {
        const bool source_missing = is_missing_error(error) && !QFileInfo::exists(from);
        throw_system_error(error, source_missing ? from : to);
    }
    const QString dir = QFileInfo(to).absolutePath();
    if (const int error = sync_dir(dir); error != 0) throw_system_error(error, dir);
}

bool start_detached(const QString& program)
{
    return QProcess::startDetached(program, {});
}

}  // namespace tamsel::platform
