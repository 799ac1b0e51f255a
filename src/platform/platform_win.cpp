/*
 * Implements the platform functions on Windows by turning each QString path into a wide string
 * with backslash separators, handing it to the win:: helpers, and turning their DWORD results into
 * std::error_code. Open files are kept as an integer in handle_: a win::Handle is released into it
 * on success, and close or the destructor later passes it to CloseHandle and sets it back to
 * kClosed. OwnedHandle shares its new file for reading only, so its renames and deletes go through
 * the open handle rather than the name. InstanceLock and CNumericScope keep their Windows state in
 * Held and Saved objects, made in their constructors.
 */
#include "platform/platform.h"

#include "platform/win/win_error.h"
#include "platform/win/win_file.h"
#include "platform/win/win_instance.h"
#include "platform/win/win_narrow.h"
#include "platform/win/win_path.h"
#include "platform/win/win_security.h"
#include "platform/win/win_system.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <utility>

// The platform functions on Windows: conversions between Qt's texts and the Windows layer, nothing more.

namespace tamsel::platform {

namespace {

std::wstring native(const QString& path)
{
    // Separators become backslashes before the text is widened to the wchar_t form that the win::
    // helpers take.
    return QDir::toNativeSeparators(path).toStdWString();
}

std::error_code win32(DWORD code)
{
    // Zero means success and gives an empty error_code, so callers can test `if (error)`; any
    // other code keeps its Win32 value in the system category, where is_missing compares it.
    return code == 0 ? std::error_code() : std::error_code(static_cast<int>(code), std::system_category());
}

HANDLE handle_of(std::intptr_t handle)
{
    // The inverse of keep: the integer kept in handle_ becomes a HANDLE again.
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t keep(win::Handle& handle)
{
    // After release the win::Handle no longer holds the value, so it is closed only by the
    // CloseHandle in close or in the destructor.
    return reinterpret_cast<std::intptr_t>(handle.release());
}

}  // namespace

// ---- identity ----------------------------------------------------------------------------------------------------

void set_app_user_model_id(const QString& id)
{
    win::set_app_user_model_id(id.toStdWString());
}

std::optional<QString> installed_version(const QString& app_id)
{
    const std::optional<std::wstring> version = win::installed_version(app_id.toStdWString());
    // No installed version gives an empty optional rather than an empty string.
    if (!version) return std::nullopt;
    return QString::fromStdWString(*version);
}

QStringList ui_font_families(const QString&)
{
    // The system family passed in is ignored; the list is fixed.
    return {QStringLiteral("Segoe UI"), QStringLiteral("Microsoft YaHei UI")};
}

// ---- errors ------------------------------------------------------------------------------------------------------

QString error_text(const std::error_code& error)
{
    return QString::fromStdWString(win::error_message(error));
}

QString shown_system_text(const QString& text)
{
    return QString::fromStdWString(win::without_inserts(text.toStdWString()));
}

bool is_missing(const std::error_code& error)
{
    // Both categories are checked because errors come both from win32 (Win32 codes) and from
    // errno-style sources; a generic ENOENT counts as missing just like ERROR_FILE_NOT_FOUND.
    if (error.category() == std::system_category())
        return error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND;
    if (error.category() == std::generic_category()) return error.value() == ENOENT || error.value() == ENOTDIR;
    return false;
}

// ---- paths -------------------------------------------------------------------------------------------------------

Qt::CaseSensitivity path_case()
{
    // Paths that differ only in letter case are treated as the same path.
    return Qt::CaseInsensitive;
}

std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(path.toStdWString());
}

QString from_fs_path(const std::filesystem::path& path)
{
    // Back to forward slashes, so the result compares equal to paths Qt builds itself.
    return QDir::fromNativeSeparators(QString::fromStdWString(path.wstring()));
}

qsizetype file_name_units(const QString& name)
{
    // Counts UTF-16 code units, which is how QString stores the name.
    return name.size();
}

QByteArray narrow_path(const QString& path, std::error_code& error)
{
    std::string narrow;
    // A nonzero result from narrow_form becomes the error, and the function then returns an empty
    // array; zero clears error.
    error = win32(win::narrow_form(native(path), narrow));
    return error ? QByteArray() : QByteArray::fromStdString(narrow);
}

qsizetype narrow_path_limit()
{
    // One less than MAX_PATH (260) leaves room for the terminating null, so at most 259
    // characters.
    return MAX_PATH - 1;
}

std::FILE* open_for_reading(const QString& path)
{
    // The extended form of the wide path is opened, so names outside the ANSI code page still
    // open.
    return _wfopen(win::extended(native(path)).c_str(), L"rb");
}

QByteArrayView line_end()
{
    return "\r\n";
}

// ---- files we write ----------------------------------------------------------------------------------------------

OutputFile::~OutputFile()
{
    // The result of CloseHandle is ignored here; only close reports it.
    if (is_open()) CloseHandle(handle_of(std::exchange(handle_, kClosed)));
}

std::error_code OutputFile::open(const QString& path, OpenMode mode, bool hidden)
{
    // CreateNew is the default, so each of the three modes maps to exactly one disposition.
    win::Disposition disposition = win::Disposition::CreateNew;
    if (mode == OpenMode::Truncate) disposition = win::Disposition::Truncate;
    if (mode == OpenMode::Sync) disposition = win::Disposition::Existing;
    win::Handle handle;
    const DWORD error = win::open_file(native(path), disposition, win::Sharing::All, hidden, handle);
    if (error != 0) return win32(error);
    // handle_ is set only on success, so after a failed open the object stays closed.
    handle_ = keep(handle);
    return {};
}

std::error_code OutputFile::copy_permissions(const QString&, bool)
{
    return {};  // a new file takes the folder's access, as every file made there does
}

std::error_code OutputFile::write(const char* data, qint64 size)
{
    return win32(win::write_all(handle_of(handle_), data, static_cast<std::size_t>(size)));
}

std::error_code OutputFile::sync()
{
    return win32(win::flush(handle_of(handle_)));
}

std::error_code OutputFile::close()
{
    // handle_ is already kClosed before CloseHandle runs, so even a failed close never closes the
    // same handle twice.
    if (!CloseHandle(handle_of(std::exchange(handle_, kClosed)))) return win32(GetLastError());
    return {};
}

std::error_code sync_file(QFile& file)
{
    // Qt's own handle is not reachable; any handle that may write flushes the file's cached data.
    if (!file.flush()) return win32(ERROR_WRITE_FAULT);
    // The file is reached again by its name, which is why Qt's buffer is flushed first; a failed
    // flush has no Win32 code, so it reports ERROR_WRITE_FAULT.
    return win32(win::flush_file(native(file.fileName())));
}

std::error_code sync_dir(const QString& dir)
{
    return win32(win::flush_folder(native(dir)));
}

std::error_code rename_over(const QString& from, const QString& to)
{
    const DWORD error = win::replace_file(native(from), native(to));
    // A file held open by another process becomes in_use_error; the flag tells whether it was the
    // source that was held rather than the target.
    if (error == win::ERROR_HELD_BY_OTHER || error == win::ERROR_SOURCE_HELD_BY_OTHER)
        return in_use_error(error == win::ERROR_SOURCE_HELD_BY_OTHER);
    return win32(error);
}

std::error_code rename_noreplace(const QString& from, const QString& to)
{
    return win32(win::rename_new(native(from), native(to)));
}

std::error_code remove_entry(const QString& path)
{
    return win32(win::remove_entry(native(path)));
}

// ---- files owned while they are written ----------------------------------------------------------------------------

OwnedHandle::~OwnedHandle()
{
    close();
}

std::error_code OwnedHandle::create(const QString& path)
{
    // Sharing read access only: while this handle is open nobody can delete or rename the file.
    win::Handle handle;
    // CreateNew makes this fail on any existing entry, so only a file this call created is ever
    // owned.
    const DWORD error = win::open_file(native(path), win::Disposition::CreateNew, win::Sharing::ReadOnly, true, handle);
    if (error != 0) return win32(error);
    handle_ = keep(handle);
    return {};
}

std::error_code OwnedHandle::write(const char* data, qint64 size)
{
    return win32(win::write_all(handle_of(handle_), data, static_cast<std::size_t>(size)));
}

std::error_code OwnedHandle::sync()
{
    return win32(win::flush(handle_of(handle_)));
}

std::error_code OwnedHandle::rename_new(const QString&, const QString& to)
{
    // Renamed through the open handle, which holds the only delete access.
    return win32(win::publish(handle_of(handle_), native(to)));
}

std::error_code OwnedHandle::remove(const QString& path)
{
    // While the handle is open the file is marked through that handle and goes away at the close
    // below; a closed handle falls back to deleting by name.
    if (is_open()) {
        const DWORD error = win::delete_on_close(handle_of(handle_));  // deleted when the handle closes
        close();
        return win32(error);
    }
    return win32(win::delete_file(native(path)));
}

void OwnedHandle::close()
{
    if (is_open()) CloseHandle(handle_of(std::exchange(handle_, kClosed)));
}

bool remove_unowned(const QString& path)
{
    return win::remove_unowned(native(path));
}

// ---- private folders ---------------------------------------------------------------------------------------------

PrivateDirStatus private_dir_status(const QString& path)
{
    const win::FolderStatus status = win::folder_status(native(path));
    // Failed breaks out to the shared return, so any safety value not listed also ends as Failed
    // with its error.
    switch (status.safety) {
        case win::FolderSafety::Private:
            return {PrivateDir::Ok, {}};
        case win::FolderSafety::Missing:
            // Missing keeps its error so the caller can report why the folder was not found.
            return {PrivateDir::Missing, win32(status.error)};
        case win::FolderSafety::Unsafe:
            return {PrivateDir::Unsafe, {}};
        case win::FolderSafety::Failed:
            break;
    }
    return {PrivateDir::Failed, win32(status.error)};
}

std::error_code create_private_dir(const QString& path)
{
    return win32(win::create_private_folder(native(path)));
}

std::error_code repair_private_dir(const QString& path)
{
    return win32(win::make_folder_private(native(path)));
}

// ---- one instance ------------------------------------------------------------------------------------------------

QString instance_name(const QString& base)
{
    return QString::fromStdWString(win::instance_name(base.toStdWString()));
}

bool peer_is_this_user(qintptr descriptor, std::error_code& error)
{
    bool same = false;
    // same stays false when the query fails, so true needs both no error and a matching user.
    error = win32(win::pipe_server_is_this_user(handle_of(descriptor), same));
    return !error && same;
}

struct InstanceLock::Held {
    win::InstanceMutex mutex;
};

// Held is made at once, so take can use held_ without a null check; the default destructor sits
// here, where Held is complete.
InstanceLock::InstanceLock() : held_(std::make_unique<Held>()) {}
InstanceLock::~InstanceLock() = default;

InstanceLock::State InstanceLock::take(const QString& name)
{
    // The mutex lives in held_, so whatever take gains stays with this InstanceLock until it is
    // destroyed.
    switch (held_->mutex.take(name.toStdWString())) {
        case win::Ownership::Owner:
            return State::Owner;
        case win::Ownership::Taken:
            return State::Taken;
        case win::Ownership::Failed:
            break;
    }
    // error_ is set only on the Failed path; Owner and Taken leave it as it was.
    error_ = win32(held_->mutex.error());
    return State::Failed;
}

// ---- C run-time --------------------------------------------------------------------------------------------------

struct CNumericScope::Saved {
    win::CNumericScope scope;
};

// All the work is in win::CNumericScope, which is built and destroyed with Saved, so its effect
// lasts exactly as long as this object.
CNumericScope::CNumericScope() : saved_(std::make_unique<Saved>()) {}
CNumericScope::~CNumericScope() = default;

}  // namespace tamsel::platform
