#include "platform/win/win_file.h"

#include "platform/win/win_calls.h"
#include "platform/win/win_error.h"
#include "platform/win/win_path.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tamsel::win {

Handle& Handle::operator=(Handle&& other) noexcept
{
    if (this != &other) {
        reset();
        h_ = other.release();
    }
    return *this;
}

HANDLE Handle::release()
{
    return std::exchange(h_, nullptr);
}

void Handle::reset()
{
    if (h_) CloseHandle(std::exchange(h_, nullptr));
}

namespace {

DWORD last()
{
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

// Writing, renaming and deleting through the handle, and reading the attributes (not part of GENERIC_WRITE), which
// the checks and the hidden mark need.
constexpr DWORD kWriteAccess = GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

DWORD open_file(const std::wstring& path, Disposition disposition, Sharing sharing, bool hidden, Handle& out)
{
    const DWORD share = sharing == Sharing::All ? kShareAll : FILE_SHARE_READ;
    // CREATE_NEW opens no existing entry; the others open the entry itself, which must then be a plain file.
    const bool create = disposition == Disposition::CreateNew;
    const DWORD flags =
        create ? (hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL) : FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE h =
        calls::create_file(extended(path).c_str(), kWriteAccess, share, create ? CREATE_NEW : OPEN_EXISTING, flags);
    if (h == INVALID_HANDLE_VALUE) return last();
    Handle file(h);
    if (!create) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!calls::file_information(file.get(), &info)) return last();
        if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            return ERROR_INVALID_PARAMETER;
        if (disposition == Disposition::Truncate) {
            FILE_END_OF_FILE_INFO end{};
            if (!calls::set_file_information(file.get(), FileEndOfFileInfo, &end, static_cast<DWORD>(sizeof end)))
                return last();
        }
        if (hidden) {
            if (const DWORD error = set_hidden(file.get(), true); error != 0) return error;
        }
    }
    out = std::move(file);
    return 0;
}

DWORD write_all(HANDLE file, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr)) return last();
        if (written == 0) return ERROR_DISK_FULL;
        p += written;
        size -= written;
    }
    return 0;
}

DWORD flush(HANDLE file)
{
    return calls::flush_buffers(file) ? 0 : last();
}

DWORD set_hidden(HANDLE file, bool hidden)
{
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, static_cast<DWORD>(sizeof info))) return last();
    DWORD attributes =
        hidden ? info.FileAttributes | FILE_ATTRIBUTE_HIDDEN : info.FileAttributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN};
    if (attributes == info.FileAttributes) return 0;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO change{};  // zero times: left as they are
    change.FileAttributes = attributes;
    return calls::set_file_information(file, FileBasicInfo, &change, static_cast<DWORD>(sizeof change)) ? 0 : last();
}

DWORD rename_open(HANDLE file, const std::wstring& target, bool replace)
{
    const std::wstring name = extended(target);
    const size_t bytes = name.size() * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, name.c_str(), bytes + sizeof(wchar_t));
    return calls::set_file_information(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) ? 0 : last();
}

DWORD publish(HANDLE file, const std::wstring& target)
{
    if (const DWORD error = set_hidden(file, false); error != 0) return error;
    const DWORD error = rename_open(file, target, false);
    if (error != 0) set_hidden(file, true);  // still a temporary
    return error;
}

DWORD delete_on_close(HANDLE file)
{
    FILE_DISPOSITION_INFO info{TRUE};
    return calls::set_file_information(file, FileDispositionInfo, &info, static_cast<DWORD>(sizeof info)) ? 0 : last();
}

DWORD delete_file(const std::wstring& path)
{
    if (DeleteFileW(extended(path).c_str())) return 0;
    const DWORD error = last();
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;
}

DWORD remove_entry(const std::wstring& path)
{
    const std::wstring name = extended(path);
    if (DeleteFileW(name.c_str())) return 0;
    const DWORD error = last();
    // Unlike unlink, DeleteFileW refuses a read-only file; what stands at a name of ours goes all the same.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY) || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return error;
    if (!SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return last();
    return DeleteFileW(name.c_str()) ? 0 : last();
}

DWORD rename_new(const std::wstring& from, const std::wstring& to)
{
    return MoveFileExW(extended(from).c_str(), extended(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : last();
}

bool remove_unowned(const std::wstring& path)
{
    const std::wstring name = extended(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    // An owner's handle denies deletion: the call fails with a sharing violation then.
    return DeleteFileW(name.c_str()) != 0;
}

DWORD flush_folder(const std::wstring& folder)
{
    const HANDLE h = calls::create_file(extended(folder).c_str(), GENERIC_WRITE, kShareAll, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = last();
        // A folder the user may not open for writing: its names are the file system's to keep.
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? 0 : error;
    }
    Handle dir(h);
    if (calls::flush_buffers(dir.get())) return 0;
    const DWORD error = last();
    // File systems that cannot flush a folder say so with one of these.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE)
        return 0;
    return error;
}

bool wait_a_little(int attempt)
{
    // 10, 20, 40, 80, 160, then 230 ms: about a second in 9 waits.
    static constexpr DWORD kWaits[] = {10, 20, 40, 80, 160, 230, 230, 230, 230};
    if (attempt < 1 || attempt > static_cast<int>(std::size(kWaits))) return false;
    Sleep(kWaits[attempt - 1]);
    return true;
}

namespace {

// Renames our open temporary over `target`. A rename keeps the attributes: the file takes the target's hidden mark
// (none, unless the user had hidden the target) and gets its own back when the rename fails, being a temporary still.
DWORD rename_in_place(HANDLE file, const std::wstring& target)
{
    const DWORD old = calls::file_attributes(extended(target).c_str());
    const bool hide = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_HIDDEN);
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, static_cast<DWORD>(sizeof info))) return last();
    const bool hidden = (info.FileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    if (const DWORD error = set_hidden(file, hide); error != 0) return error;
    const DWORD error = rename_open(file, target, true);
    if (error != 0) set_hidden(file, hidden);
    return error;
}

}  // namespace

bool held_by_other(DWORD error, const std::wstring& file)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE)
        return true;
    if (error != ERROR_ACCESS_DENIED) return false;
    const std::wstring name = extended(file);
    const DWORD attributes = calls::file_attributes(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Windows refuses even the attributes of a file whose deletion is pending: it goes with its last handle.
        const DWORD why = GetLastError();
        return why == ERROR_ACCESS_DENIED || why == ERROR_DELETE_PENDING;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // A user without the right to delete the file is refused this open too, with nobody holding it: no wait helps.
    // Anyone else's handle gives a sharing violation here, or lets it pass while it stops the replacement.
    const HANDLE h = calls::create_file(name.c_str(), DELETE, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_ACCESS_DENIED;
    CloseHandle(h);
    return true;
}

DWORD replace_file(const std::wstring& from, const std::wstring& to, const RetryWait& wait)
{
    Handle file;
    for (int attempt = 1;; ++attempt) {
        DWORD error = 0;
        bool opened = false;
        const HANDLE h =
            calls::create_file(extended(from).c_str(), kWriteAccess, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (h == INVALID_HANDLE_VALUE) {
            error = last();
        } else {
            opened = true;
            file = Handle(h);
            error = rename_in_place(file.get(), to);
        }
        if (error == 0) break;
        file.reset();
        // Until it is open the temporary is the file in question; afterwards the target that refused the rename.
        if (!held_by_other(error, opened ? to : from)) return error;
        if (!wait || !wait(attempt)) return opened ? ERROR_HELD_BY_OTHER : ERROR_SOURCE_HELD_BY_OTHER;
    }
    // The renamed file through the same handle; the folder that now names it is the caller's to flush.
    return flush(file.get());
}

DWORD flush_file(const std::wstring& path)
{
    const HANDLE h =
        calls::create_file(extended(path).c_str(), GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return last();
    Handle file(h);
    return flush(file.get());
}

}  // namespace tamsel::win
