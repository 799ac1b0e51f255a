#pragma once

// A file that an operation is still writing: created exclusively and "owned" for as long as it stays open, so that
// a clean-up of leftovers in another thread or process (remove_unowned) never takes it away. A process that dies
// releases what it owned; its leftovers then count as unowned.
//
// Linux: an exclusive flock on the open file (per open file, so threads of one process exclude each other too).
// Windows: the handle shares read access only, so nobody can delete or rename the file while it is open; the file
// is hidden until it is renamed.

#include "platform/platform.h"

#include <QString>

#include <system_error>

namespace tamsel {

class OwnedFile final {
public:
    // Creates `path` exclusively for writing. Throws FileError with the system's text when the name exists or the
    // file cannot be made. Errors of the file under this first name (making, writing, syncing, removing it) name
    // `shown` when given: a hidden temporary is reported for what the user knows, such as its folder.
    explicit OwnedFile(const QString& path, const QString& shown = {});
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    ~OwnedFile();  // closes, which ends the ownership; never removes

    // The file's current name.
    const QString& path() const { return path_; }
    bool is_open() const;

    // Writes all of `size` bytes; throws FileError.
    void write(const char* data, qint64 size);
    // Flushes the written data to the device (fsync; Windows: FlushFileBuffers); throws FileError.
    void sync();
    // Renames the open file to `target`, never over an existing entry (FileError "File exists" then); it stays
    // owned under its new name, and later errors name that. The folder is not synced here.
    void rename_new(const QString& target);
    // Removes the file under its current name and closes it; a name already gone counts as removed. Throws
    // FileError when the system refuses.
    void remove();
    void close();

private:
    static void check(const std::error_code& error, const QString& path);

    QString path_;
    QString shown_;  // what errors name
    platform::OwnedHandle handle_;
};

// Removes `path` when it is a regular file that no OwnedFile holds open, in any process. False when it is owned,
// gone, not a regular file or cannot be removed; never throws.
bool remove_unowned(const QString& path);

}  // namespace tamsel
