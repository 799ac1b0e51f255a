#pragma once

// Everything that exists only on Windows, behind small functions. The Linux branch is what runs and is tested
// here; the Windows branch must compile there.

#include <QString>
#include <Qt>

namespace tamsel::platform {

// SetCurrentProcessExplicitAppUserModelID on Windows (call before the application object exists); no-op elsewhere.
void set_app_user_model_id(const QString& id);

// The base folder of the settings home: LOCALAPPDATA when set and not empty, else the user's home folder.
QString settings_base_dir();

// Windows: the DisplayVersion recorded in the uninstall key of `app_id` (per user, then per machine) when it is
// major.minor.patch, else "0.0.0". Elsewhere: the build's own version.
QString installed_version(const QString& app_id);

// The build's own version (major.minor.patch).
QString build_version();

// Qt::CaseInsensitive on Windows only.
Qt::CaseSensitivity path_case();

// Atomic rename of `from` over an existing `to`, then fsync of the folder (MoveFileExW with REPLACE_EXISTING and
// WRITE_THROUGH on Windows). Throws FileError (MissingFileError when `from` is missing) with the system's text.
void replace_file(const QString& from, const QString& to);

// The rename of replace_file alone (no folder sync); returns 0 or the system's error code.
int rename_over(const QString& from, const QString& to);

// fsync of an open file descriptor (Windows: FlushFileBuffers of the CRT handle); returns 0 or the error code.
int sync_fd(int fd);

// fsync of a folder, so that a new or renamed name in it survives a power cut (Windows: nothing, NTFS journals
// names); returns 0 or the error code.
int sync_dir(const QString& dir);

// The system's text for an errno value (Windows: a GetLastError value).
QString system_error_text(int error_code);

// True for the codes that mean "does not exist" (ENOENT, ENOTDIR; Windows: file or path not found).
bool is_missing_error(int error_code);

// Throws MissingFileError for is_missing_error() codes, FileError otherwise. Text: the system's text, ": ",
// and the path in native form.
[[noreturn]] void throw_system_error(int error_code, const QString& path);

// Starts `program` with no arguments, detached. False when it could not be started.
bool start_detached(const QString& program);

}  // namespace tamsel::platform
