/*
 * Windows test fixtures: a temporary root folder for this process, numbered fresh folders inside
 * it, small file writes and reads, attribute queries and a file held open. The root is made on the
 * first call to root() and, being a function-local static, is removed with its whole tree when the
 * program ends. Helpers that cannot do their work call fail, except read_text, which returns a
 * marker text.
 */
#include "fixture.h"

#include "check.h"

#include "platform/win/win_path.h"

#include <vector>

namespace wintest {

namespace {

// Removes a folder tree; read-only marks are taken off first.
void remove_tree(const std::wstring& dir)
{
    WIN32_FIND_DATAW data;
    // Lists every entry of the folder through the wildcard pattern.
    const HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    // Even when listing fails the folder itself is still tried for removal.
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            // The entries for the folder itself and its parent are skipped, or the recursion would
            // never end.
            if (name == L"." || name == L"..") continue;
            const std::wstring path = dir + L"\\" + name;
            // Clears the read-only mark first, since a read-only file cannot be deleted.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // Removal only succeeds once the folder is empty, so it comes after its contents.
    RemoveDirectoryW(dir.c_str());
}

struct Root {
    std::wstring path;
    ~Root()
    {
        if (!path.empty()) remove_tree(path);
    }
};

Root& root()
{
    // Destroyed at program exit, which removes the tree.
    static Root r;
    if (r.path.empty()) {
        wchar_t temp[MAX_PATH + 1] = {};
        // The temp path ends with a backslash, so the name is appended directly.
        GetTempPathW(MAX_PATH, temp);
        // The process id in the name keeps concurrent runs apart.
        r.path = tamsel::win::extended(std::wstring(temp) + L"tamsel-win-" + std::to_wstring(GetCurrentProcessId()));
        CreateDirectoryW(r.path.c_str(), nullptr);
    }
    return r;
}

}  // namespace

std::wstring fresh_dir(const std::wstring& tag)
{
    static int counter = 0;
    // The counter prefix keeps names unique even for a repeated tag: the first call with "x" gives
    // root\1-x.
    const std::wstring dir = root().path + L"\\" + std::to_wstring(++counter) + L"-" + tag;
    // Fails when the folder already exists or cannot be made.
    if (!CreateDirectoryW(dir.c_str(), nullptr))
        fail(__FILE__, __LINE__, "cannot make " + narrow(dir) + ": " + std::to_string(GetLastError()));
    return dir;
}

void write_text(const std::wstring& path, const std::string& text)
{
    // CREATE_ALWAYS replaces any existing content.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        fail(__FILE__, __LINE__, "cannot write " + narrow(path) + ": " + std::to_string(GetLastError()));
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
}

std::string read_text(const std::wstring& path)
{
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Returns a marker text rather than failing, so a check comparing contents reports it.
    if (h == INVALID_HANDLE_VALUE) return "<cannot open>";
    // A single read of at most 4096 bytes, so longer files come back cut; the resize keeps only
    // what was read.
    std::string text(4096, '\0');
    DWORD got = 0;
    ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(h);
    text.resize(got);
    return text;
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD attributes(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str());
}

HANDLE hold_open(const std::wstring& path)
{
    // Sharing read and write but not delete makes deleting or renaming the file fail while it is
    // held; the caller closes the handle.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fail(__FILE__, __LINE__, "cannot hold " + narrow(path));
    return h;
}

}  // namespace wintest
