#pragma once

// Files the program writes itself, their atomic replacement and the durability of names. Every call takes paths in
// Win32 form and passes them on in extended form; results are Win32 codes (0: success).

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

namespace tamsel::win {

// A handle closed when it goes.
class Handle final {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& other) noexcept : h_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    HANDLE release();
    void reset();

private:
    HANDLE h_ = nullptr;
};

enum class Disposition {
    CreateNew,  // made now; fails when any entry (a link too) has the name
    Truncate,   // an existing regular file, emptied
    Existing,   // an existing regular file as it is
};

enum class Sharing {
    All,       // others may read, write, rename and delete
    ReadOnly,  // others may only read: nobody can rename or delete the file while it is open
};

// Opens `path` for writing (and for renaming and deleting through the handle), never through a link or other
// reparse point at the name (ERROR_INVALID_PARAMETER then, as for a folder). `hidden` marks the file hidden, out of
// the file manager and of sync clients.
DWORD open_file(const std::wstring& path, Disposition disposition, Sharing sharing, bool hidden, Handle& out);

// Writes all of `size` bytes.
DWORD write_all(HANDLE file, const void* data, std::size_t size);

// FlushFileBuffers: the file's data and its own metadata (on FAT and exFAT: its folder entry) reach the device.
DWORD flush(HANDLE file);

// Sets or clears the hidden attribute through the handle, leaving the other attributes as they are.
DWORD set_hidden(HANDLE file, bool hidden);

// Renames the open file (opened with DELETE access) to `target`; `replace` allows an existing target.
DWORD rename_open(HANDLE file, const std::wstring& target, bool replace);

// Gives an open temporary of ours (hidden, opened with DELETE access) its final name, never over an existing entry
// (ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS then), and shows it there.
DWORD publish(HANDLE file, const std::wstring& target);

// Marks the open file (opened with DELETE access) for deletion when its last handle closes.
DWORD delete_on_close(HANDLE file);

// Removes a file; a name already gone counts as removed.
DWORD delete_file(const std::wstring& path);

// Removes the entry `path` (a link itself, never what it names; a read-only file too), unless it is a folder. A name
// already gone gives ERROR_FILE_NOT_FOUND.
DWORD remove_entry(const std::wstring& path);

// Renames `from` to `to`, never over an existing entry (ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS then).
DWORD rename_new(const std::wstring& from, const std::wstring& to);

// Removes `path` when it is a regular file that nobody holds open without sharing deletion (an OwnedFile of any
// process); never opens what a link or a folder of that name leads to.
bool remove_unowned(const std::wstring& path);

// The names in `folder` reach the device where the file system lets a folder be flushed (NTFS); elsewhere, and
// where the user may not open the folder for writing, nothing happens and 0 is returned.
DWORD flush_folder(const std::wstring& folder);

// Called between two tries of a replacement that another program's handle stopped; `attempt` counts from 1. Returns
// false to give up. The default waits about a second in all.
using RetryWait = std::function<bool(int attempt)>;
bool wait_a_little(int attempt);

// True for the failures that waiting may mend: sharing and lock violations, a mapped file, and a denied access on
// `file` while its deletion is pending or while another program's handle stops the replacement. False for a denial
// that stays when the file is opened for deletion with every sharing allowed (the user may not delete it: another
// account's file on a shared folder), and for a read-only file, a folder or a link in its place.
bool held_by_other(DWORD error, const std::wstring& file);

// Replaces `to` with `from` in one step: opens `from`, gives it the hidden mark of `to` (none, unless the user hid
// it), renames it over `to` and flushes the file (flush_folder() then makes the new name last). While another
// program holds either file the rename is tried again (`wait`); when it stays held the result is ERROR_HELD_BY_OTHER
// (`to`) or ERROR_SOURCE_HELD_BY_OTHER (`from`). Any other failure, a refusal included, is returned at once as the
// system's code. On failure `to` is untouched and `from` is still there, as hidden as it was.
DWORD replace_file(const std::wstring& from, const std::wstring& to, const RetryWait& wait = wait_a_little);

// Flushes an existing file by name (opened for writing with every sharing allowed).
DWORD flush_file(const std::wstring& path);

}  // namespace tamsel::win
