#pragma once

// File-system helpers: resolved paths, folder creation, status, containment and atomic replacement.
// Errors are FileError (MissingFileError for "not found") with the system's text, ": " and the path in the
// platform's native form, e.g. "No such file or directory: /home/x/a.json".

#include "core/error.h"

#include <QByteArrayView>
#include <QString>

class QFile;

namespace tamsel::files {

// Absolute, with links resolved even when the last parts do not exist (std::filesystem::weakly_canonical),
// '/' separators. "" stays "". Throws FileError when the system refuses the resolution.
QString resolve(const QString& path);

// Creates the folder with its missing parents; an existing folder is fine. A file in the way or a denied
// access throws FileError with the system's text.
void make_dirs(const QString& path);

// The system's text for an errno (Windows: GetLastError) value.
QString system_error_text(int error_code);

// Throws MissingFileError for ENOENT/ENOTDIR (Windows: file/path not found), FileError otherwise;
// text: system text, ": ", native path.
[[noreturn]] void throw_system_error(int error_code, const QString& path);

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

// Makes the names in `folder` durable (fsync of the folder; nothing on Windows, where NTFS journals names).
// Throws FileError with the system's text and the folder.
void sync_folder(const QString& folder);

// Replaces `path` atomically with `data`: writes `temp_path` (default: path + ".tmp") from scratch, flushes and
// fsyncs it (checked), renames it over `path` and fsyncs the folder. On failure the temporary is removed, the old
// file stays whole, and FileError is thrown.
void write_atomic(const QString& path, QByteArrayView data, const QString& temp_path = {});

// Creates `path` exclusively (never overwriting) and writes `data`, flushed and fsynced. When the name exists
// throws FileError; on a later failure removes the new file again and throws.
void write_new(const QString& path, QByteArrayView data);

// For writers that need a temporary path of their own (workbook exports): temp_path() is a fresh unique name in
// the target's folder, made when constructed (an empty file exists there). Write the temporary, then commit().
class AtomicReplace final {
public:
    explicit AtomicReplace(const QString& target);  // throws FileError when the temporary cannot be made
    AtomicReplace(const AtomicReplace&) = delete;
    AtomicReplace& operator=(const AtomicReplace&) = delete;
    ~AtomicReplace();  // removes the temporary when not committed

    QString temp_path() const { return temp_; }
    QString target() const { return target_; }
    // fsync the temporary, rename it over the target, fsync the folder; throws FileError (temporary removed).
    void commit();

private:
    QString target_;
    QString temp_;
    bool committed_ = false;
};

}  // namespace tamsel::files
