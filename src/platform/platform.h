#pragma once

// Everything that differs between Windows and the other systems, behind small functions. platform_win.cpp passes
// the calls to the Windows layer (src/platform/win, plain C++, tested under Wine); platform_posix.cpp is what runs
// and is tested here. Errors are std::error_code: a C run-time errno in the generic category, a native code (errno
// here, GetLastError on Windows) in the system category; each is formatted by its own category.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

class QFile;

namespace tamsel::platform {

// ---- identity ----------------------------------------------------------------------------------------------------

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

// The font families of the user interface, first choice first: Segoe UI and Microsoft YaHei UI on Windows; elsewhere
// the desktop's own `system_family`, then the common Chinese fonts.
QStringList ui_font_families(const QString& system_family);

// Starts `program` with no arguments, detached. False when it could not be started.
bool start_detached(const QString& program);

// ---- errors ------------------------------------------------------------------------------------------------------

// A C run-time errno value as an error code (generic category).
std::error_code errno_error(int value);

// The system's text for an error, read by its category (Windows: in the user's language, errno values through the
// matching Win32 code).
QString error_text(const std::error_code& error);

// A system text that Qt or a library fetched, as the user should see it: on Windows without the placeholders of a
// text made for inserts ("%1"); elsewhere as it is.
QString shown_system_text(const QString& text);

// True for "does not exist" (ENOENT, ENOTDIR; Windows also: file or path not found).
bool is_missing(const std::error_code& error);

// Another program held the file through every retry of a replacement (only Windows has such handles). The code
// has a category of its own, so callers can say so in the program's words. `source`: the file held was the one to
// be renamed (our temporary), not the target.
std::error_code in_use_error(bool source = false);
bool is_in_use(const std::error_code& error);
bool is_source_in_use(const std::error_code& error);

// The same for a C run-time errno value.
QString system_error_text(int errno_value);
bool is_missing_error(int errno_value);

// ---- paths -------------------------------------------------------------------------------------------------------

// Qt::CaseInsensitive on Windows only.
Qt::CaseSensitivity path_case();

// Paths for std::filesystem and back ('/' separators).
std::filesystem::path fs_path(const QString& path);
QString from_fs_path(const std::filesystem::path& path);

// The length of a file name in the file system's unit: bytes of the encoded name here, UTF-16 units on Windows.
qsizetype file_name_units(const QString& name);

// A path for a C library that opens files through narrow calls (the workbook writer): the local encoding here. Windows,
// with '\': the path in the ANSI code page (UTF-8 under the program's manifest from Windows 10 version 1903 on) when
// it converts without loss, else its short (8.3) name; empty with the system's code when no narrow form names it (a
// character outside an older system's code page, on a volume without short names), and the caller writes elsewhere.
QByteArray narrow_path(const QString& path, std::error_code& error);

// The longest path (in the unit of file_name_units) that a C library taking narrow paths can open; the program's own
// calls have no such limit.
qsizetype narrow_path_limit();

// fopen for reading through the system's own wide or narrow call; null with errno set on failure.
std::FILE* open_for_reading(const QString& path);

// The line end of text files the user may open (CR LF on Windows).
QByteArrayView line_end();

// ---- files we write ----------------------------------------------------------------------------------------------

// How an OutputFile opens a file of ours.
enum class OpenMode {
    CreateNew,  // write; created, failing when any entry (a dangling link too) has the name
    Truncate,   // write; an existing regular file emptied
    Sync,       // an existing regular file, only to flush it
};

// A file this program writes itself, with every write and the flush checked. It is never opened through a link at
// its last component and never blocks on a FIFO; an entry that is not a regular file is refused (EINVAL; Windows:
// ERROR_INVALID_PARAMETER for a link or other reparse point).
class OutputFile final {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // closes without a report

    // `hidden`: a temporary of ours that nobody else reopens by name; Windows hides it from the file manager and
    // from sync clients.
    std::error_code open(const QString& path, OpenMode mode, bool hidden);
    std::error_code write(const char* data, qint64 size);
    // Gives the file the permission bits of the file `path` names (links followed), with read and write for the
    // owner added when `owner_writes` (a file still being written); nothing when there is no such file. Windows:
    // nothing (the new file takes the folder's access, as files made there do).
    std::error_code copy_permissions(const QString& path, bool owner_writes);
    std::error_code sync();
    // Reports a delayed write error too.
    std::error_code close();
    bool is_open() const { return handle_ != kClosed; }

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;
};

// Flushes an open QFile's data to the device (fsync; Windows: FlushFileBuffers).
std::error_code sync_file(QFile& file);

// Makes the names in a folder durable (fsync of the folder; Windows: FlushFileBuffers of the folder). The one place
// folders are synced: a file system that cannot sync a folder (EINVAL, EOPNOTSUPP here; the refusals the Windows
// layer lists) gives no error, as SQLite counts the same answers for its own folder syncs.
std::error_code sync_dir(const QString& dir);

// Atomic replacement of `to` by `from`; the folder is the caller's to sync. Windows: waits about a second for another
// program's handle on either file (is_in_use() after that, is_source_in_use() when it was `from`) but not when the
// user may not delete `to` (the system's code at once), gives the temporary the target's hidden mark, and flushes
// the renamed file. Elsewhere rename().
std::error_code rename_over(const QString& from, const QString& to);

// Rename of `from` to `to` that never replaces an existing entry (the code for "exists" then). Where the file system
// offers no such rename (FAT, some network shares), `to` is first created exclusively and the rename replaces only
// that fresh file of ours; when it is no longer ours at the rename, the rename is refused. Windows: MoveFileExW
// without REPLACE_EXISTING, with WRITE_THROUGH.
std::error_code rename_noreplace(const QString& from, const QString& to);

// Removes the entry `path` unless it is a folder, without opening it or following a link (a link goes, not what it
// names; a FIFO goes without anyone blocking). A folder gives an error too.
std::error_code remove_entry(const QString& path);

// ---- files owned while they are written ----------------------------------------------------------------------------

// A file created exclusively and held so that a clean-up in another thread or process never takes it away: an
// exclusive flock here, a handle that shares reading only on Windows (where the file is also hidden until renamed).
class OwnedHandle final {
public:
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle();

    std::error_code create(const QString& path);
    std::error_code write(const char* data, qint64 size);
    std::error_code sync();
    // Renames the open file from `from` to `to`, never over an existing entry.
    std::error_code rename_new(const QString& from, const QString& to);
    // Removes the file (named `path`) and closes it; a name already gone counts as removed.
    std::error_code remove(const QString& path);
    void close();
    bool is_open() const { return handle_ != kClosed; }

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;
};

// Removes `path` when it is a regular file that no OwnedHandle holds open, in any process. False when it is owned,
// gone, not a regular file or cannot be removed.
bool remove_unowned(const QString& path);

// ---- private folders ---------------------------------------------------------------------------------------------

// A folder that must stay the current user's alone (where a verified installer waits to be started).
enum class PrivateDir {
    Ok,       // a real folder of a trusted owner (below), not writable by anyone else
    Missing,  // nothing of that name (`error` holds the system's code)
    Unsafe,   // a link or other reparse point, a file, another owner, or writable by others
    Failed,   // the status could not be read (`error` holds the system's code)
};
struct PrivateDirStatus {
    PrivateDir state = PrivateDir::Failed;
    std::error_code error;
};

// Judges `path` itself, never what a link there points to. Windows: the owner must be the current user, the
// Administrators (what an elevated run of the user makes) or SYSTEM, owners no unprivileged account can set; no
// access entry may grant write access to anyone but the user, SYSTEM, the Administrators and CREATOR OWNER; and a
// folder of the Administrators or SYSTEM must give the user full access, as the private list does.
PrivateDirStatus private_dir_status(const QString& path);

// Creates the folder `path` (its parent must exist) with access for the owner only: mode 0700 whatever the umask;
// Windows: an access list of its own (the user, SYSTEM, the Administrators), protected from the parent's entries.
// An existing name gives the code for "exists".
std::error_code create_private_dir(const QString& path);

// Windows: gives a folder of one of those owners that access list again, whatever it had or inherited (refused when
// the user may not change its access). Elsewhere nothing is changed (operation_not_supported).
std::error_code repair_private_dir(const QString& path);

// ---- one instance ------------------------------------------------------------------------------------------------

// The local server name for `base`: on Windows with a digest of the user and the logon session added, so that
// users sharing a machine never meet; elsewhere `base` itself.
QString instance_name(const QString& base);

// Whether the process at the other end of a connected local socket (`descriptor`: QLocalSocket::socketDescriptor())
// runs as this process's user (Windows: the pipe's server process, also in this session): only then is what answers
// at the instance name an instance of ours. False with `error` clear for another user, with `error` set when it
// cannot be told.
bool peer_is_this_user(qintptr descriptor, std::error_code& error);

// Which process of one user and session owns the instance (Windows: a named mutex in the session's namespace; one
// this process may not open, as an elevated run's, is taken). Elsewhere there is no such lock: every take is
// Undecided and the local server alone decides.
class InstanceLock final {
public:
    enum class State { Owner, Taken, Failed, Undecided };

    InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();  // releases

    State take(const QString& name);
    std::error_code error() const { return error_; }

private:
    struct Held;
    std::unique_ptr<Held> held_;
    std::error_code error_;
};

// ---- C run-time --------------------------------------------------------------------------------------------------

// Makes this thread format numbers with a '.' while it lives, whatever locale the process set.
class CNumericScope final {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace tamsel::platform
