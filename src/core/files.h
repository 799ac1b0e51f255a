#pragma once

// File-system helpers: resolved paths, folder creation, status, containment and atomic replacement.
// Errors are FileError (MissingFileError for "not found") with the system's text and the path in the platform's
// native form (with_path), e.g. "No such file or directory: /home/x/a.json", "拒绝访问。C:\x\a.json".

#include "core/error.h"

#include <QByteArrayView>
#include <QString>

#include <system_error>

class QFile;

namespace tamsel::files {

// Absolute, with links resolved even when the last parts do not exist (std::filesystem::weakly_canonical),
// '/' separators. "" stays "". Throws FileError when the system refuses the resolution.
QString resolve(const QString& path);

// What make_dirs does when the name of a new folder cannot be confirmed on disk (its parent's sync fails).
enum class Unsynced {
    Remove,  // nothing is made: the new folders are removed again while empty (a next call makes and syncs them
             // anew), and FileError with the system's text names that folder; what was to go in them fails cleanly
    Keep,    // the folders stay, made: NotDurableError naming that folder (start-up and the opening of a store go on)
};

// Creates the folder with its missing parents, each new one made durable (its parent synced) before returning; an
// existing folder is fine. A file in the way throws FileError naming that file ("Not a directory: <it>"); other
// failures throw FileError with the system's text and the folder that cannot be made.
void make_dirs(const QString& path, Unsynced unsynced = Unsynced::Remove);

// Runs `change`; a NotDurableError out of it (the change is made, only its lasting is unsure) is not thrown but kept
// in `unconfirmed` (its text, unless an earlier one is there). Other errors pass.
template <typename F>
void tolerate_unconfirmed(QString& unconfirmed, F&& change)
{
    try {
        change();
    } catch (const NotDurableError& e) {
        if (unconfirmed.isEmpty()) unconfirmed = e.message();
    }
}

// The system's text for a C run-time errno value.
QString system_error_text(int error_code);

// An error's text followed by the file it concerns, in native form: "<text>: <path>", but a text that closes with a
// full stop (Windows' "拒绝访问。", "Access is denied.") is not followed by a colon. A system text fetched by Qt is
// shown without placeholders (platform::shown_system_text).
QString with_path(const QString& system_text, const QString& path);

// Throws MissingFileError for ENOENT/ENOTDIR, FileError otherwise; text: system text, ": ", native path.
// `error_code` is a C run-time errno value.
[[noreturn]] void throw_system_error(int error_code, const QString& path);

// The same for an error of any category, each read as what it is (MissingFileError for platform::is_missing(),
// which takes Windows' file or path not found too). A file that another program held through every retry of a
// replacement (Windows) gives FileError "文件正被其他程序打开，请关闭后重试：<path>".
[[noreturn]] void throw_system_error(const std::error_code& error, const QString& path);

// Throws for a failed platform::rename_over of `from` over a target the user knows as `shown`: the error names
// `shown`, unless `from` (our temporary) is the file another program holds, which the user must then find.
[[noreturn]] void throw_replace_error(const std::error_code& error, const QString& from, const QString& shown);

// Atomic rename of `from` over an existing `to`, then fsync of the folder. Throws FileError (MissingFileError,
// naming `from`, when `from` is missing) with the system's text; NotDurableError when only the sync failed.
void replace_file(const QString& from, const QString& to);

enum class Kind { Missing, File, Directory, Other };

// Follows links. Missing only when the entry does not exist (or a parent is not a folder); other failures
// (access denied, name too long) throw FileError.
Kind status(const QString& path);

// True when `path` is `root` or lies below it, compared component by component ("/a/bc" is not inside "/a/b");
// both must already be resolved by the caller. Case-insensitive on Windows only (platform::path_case()).
bool is_inside(const QString& path, const QString& root);

// Reads the whole file; FileError/MissingFileError on failure.
QByteArray read_all(const QString& path);

// Flushes the data of an open file to the device (fsync; Windows: FlushFileBuffers), so that what names it may
// rely on it. Throws FileError with the system's text and the file's name.
void sync_file(QFile& file);

// Makes the names in `folder` durable (fsync of the folder; Windows: the folder is flushed where the file system
// allows it).
// Throws FileError with the system's text and the folder.
void sync_folder(const QString& folder);

// The same after a change in `folder` has been made (a file renamed into place, a record committed): a failure
// throws NotDurableError naming `changed`, which stands but may not survive a power cut.
void confirm_durable(const QString& folder, const QString& changed);

// Replaces `path` (the name: a link there is replaced, not followed) atomically with `data`: writes a temporary,
// flushes and fsyncs it (checked), renames it over `path` and fsyncs the folder. The temporary is a fresh name of
// ours, or `temp_path` when given: whatever stands there (a leftover, a link, a FIFO) is removed unopened and the
// file made exclusively, so nothing is written through a link; a folder there fails the write, naming it. On failure
// the temporary is removed, the old file stays whole, and FileError is thrown naming `path`; NotDurableError when
// only the final sync failed (the new file is in place).
void write_atomic(const QString& path, QByteArrayView data, const QString& temp_path = {});

// Creates `path` exclusively (never overwriting) and writes `data`, flushed and fsynced. When the name exists
// throws FileError; on a later failure removes the new file again and throws.
void write_new(const QString& path, QByteArrayView data);

// Replacing one file with what an export writes: a fresh temporary beside the file (an empty file exists there once
// constructed), filled by write() or by a library handed temp_path(), then commit(). When the chosen name is a link,
// the file it names is the one replaced (Target::Linked; Target::Name replaces the link itself); the new file takes
// the permissions of the file it replaces. Every error names the target, never the temporary: the user chose the one
// and never sees the other. The temporary's name stays within the file-name limit whatever the target's length.
// Until commit() succeeds the target is untouched; the temporary is removed on every failure and when the object
// goes without a commit.
class AtomicReplace final {
public:
    enum class Target { Linked, Name };
    // Throws FileError when the temporary cannot be made.
    explicit AtomicReplace(const QString& target, Target mode = Target::Linked);
    AtomicReplace(const AtomicReplace&) = delete;
    AtomicReplace& operator=(const AtomicReplace&) = delete;
    ~AtomicReplace();  // removes the temporary when not committed

    QString temp_path() const { return temp_; }
    QString target() const { return target_; }
    // Writes `data` as the temporary's whole content, each write checked, flushed and fsynced; throws FileError.
    void write(QByteArrayView data);
    // fsync the temporary, rename it over the file, fsync the folder; throws FileError (temporary removed). Only
    // after it returns is the target the new file, durably. NotDurableError when only that last sync failed: the
    // target is the new file then, but may not stay so after a power cut.
    void commit();

private:
    QString target_;  // as chosen: what errors name
    QString file_;    // what is replaced: the target, or the file its link names
    QString temp_;
    bool committed_ = false;
};

// Whether the file system of `target`'s folder takes `bytes` more now: writes them (not zeros, which some file
// systems store in no room) to a fresh temporary beside `target`, synced, and removes it again. Throws FileError with
// the system's text naming `target` when it does not: the error a full disk or a quota gives.
void check_room(const QString& target, qint64 bytes);

// The name of a temporary for `file_name` in the same folder: "." + file_name + "." + tag + ".tmp", with
// file_name cut (at a code point) so that the whole stays within 255 bytes (Windows: 255 UTF-16 units).
QString temp_file_name(const QString& file_name, const QString& tag);

}  // namespace tamsel::files
