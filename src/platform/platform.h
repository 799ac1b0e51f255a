#pragma once

// Everything that exists only on Windows, behind small functions. The Linux branch is what runs and is tested
// here; the Windows branch must compile there.

#include <QString>
#include <Qt>

#include <optional>

namespace tamsel::platform {

// SetCurrentProcessExplicitAppUserModelID on Windows (call before the application object exists); no-op elsewhere.
void set_app_user_model_id(const QString& id);

// The base folder of the settings home: LOCALAPPDATA when set and not empty, else the user's home folder.
QString settings_base_dir();

// Windows: the DisplayVersion recorded in the uninstall key of `app_id` (per user, then per machine), as recorded,
// even when it is no version at all (the caller judges it); nullopt when none is recorded. Elsewhere: the build's own
// version.
std::optional<QString> installed_version(const QString& app_id);

// The build's own version (major.minor.patch).
QString build_version();

// A folder that must stay the current user's alone (where a verified installer waits to be started).
enum class PrivateDir {
    Ok,       // a real folder, owned by the current user, not writable by anyone else
    Missing,  // nothing of that name (`error` holds the system's code)
    Unsafe,   // a link or other reparse point, a file, another owner, or writable by others
    Failed,   // the status could not be read (`error` holds the system's code)
};
struct PrivateDirStatus {
    PrivateDir state = PrivateDir::Failed;
    int error = 0;
};

// Judges `path` itself, never what a link there points to. Windows: the owner must be the current user (or the
// Administrators group the user belongs to), and no access entry may grant write access to anyone but the user,
// SYSTEM, the Administrators and CREATOR OWNER.
PrivateDirStatus private_dir_status(const QString& path);

// Creates the folder `path` (its parent must exist) with access for the owner only: mode 0700 whatever the umask
// (Windows: the access of the parent, which for the per-user temporary folder is the user's own). Returns 0 or the
// system's error code; an existing name gives the code for "exists".
int create_private_dir(const QString& path);

// Qt::CaseInsensitive on Windows only.
Qt::CaseSensitivity path_case();

// Atomic rename of `from` over an existing `to` (MoveFileExW with REPLACE_EXISTING and WRITE_THROUGH on Windows);
// returns 0 or the system's error code.
int rename_over(const QString& from, const QString& to);

// Rename of `from` to `to` that never replaces an existing entry (the code for "exists" then). Where the file system
// offers no such rename (FAT, some network shares), `to` is first created exclusively and the rename replaces only
// that fresh file of ours; when it is no longer ours at the rename, the rename is refused. Windows: MoveFileExW
// without REPLACE_EXISTING, with WRITE_THROUGH. Returns 0 or the system's error code.
int rename_noreplace(const QString& from, const QString& to);

// Removes the entry `path` unless it is a folder, without opening it or following a link (a link goes, not what it
// names; a FIFO goes without anyone blocking). Returns 0 or the system's error code (a folder gives one too).
int remove_entry(const QString& path);

// How open_file opens a file of ours.
enum class OpenMode {
    CreateNew,  // write; created, failing when any entry (a dangling link too) has the name
    Truncate,   // write; an existing regular file emptied
    Sync,       // an existing regular file, only to flush it
};
// Opens `path` never through a link at the last component and never blocking on a FIFO; an entry that is not a
// regular file is refused (EINVAL). Windows: the C run-time's _wsopen_s as before (CreateNew: _O_EXCL, which opens
// no existing entry). *fd receives a C run-time descriptor. Returns 0 or the system's error code.
int open_file(const QString& path, OpenMode mode, int* fd);

// Gives the open file `fd` the permission bits of the file `path` names (links followed), with read and write for
// the owner added when `owner_writes` (a file still being written); nothing when there is no such file. Windows:
// nothing (the new file takes the folder's access, as files made there do). Returns 0 or the system's error code.
int copy_permissions(int fd, const QString& path, bool owner_writes = false);

// fsync of an open file descriptor (Windows: FlushFileBuffers of the CRT handle); returns 0 or the error code.
int sync_fd(int fd);

// fsync of a folder, so that a new or renamed name in it survives a power cut (Windows: nothing, NTFS journals
// names); returns 0 or the error code.
int sync_dir(const QString& dir);

// The system's text for an errno value (Windows: a GetLastError value).
QString system_error_text(int error_code);

// True for the codes that mean "does not exist" (ENOENT, ENOTDIR; Windows: file or path not found).
bool is_missing_error(int error_code);

// Starts `program` with no arguments, detached. False when it could not be started.
bool start_detached(const QString& program);

}  // namespace tamsel::platform
