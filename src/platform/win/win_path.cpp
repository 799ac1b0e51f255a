/*
 * Puts paths into the extended form Win32 accepts past MAX_PATH. extended() makes a path absolute
 * with GetFullPathNameW and passes it to extended_form(), which prefixes drive paths and server
 * shares. When either step fails, the input comes back unchanged, so the later Win32 call reports
 * the error. parent_of() works on the text alone.
 */
#include "platform/win/win_path.h"

#include <vector>

namespace tamsel::win {

namespace {

bool starts_with(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

}  // namespace

std::wstring extended_form(const std::wstring& full)
{
    if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\") || starts_with(full, L"\\??\\")) return full;
    if (full.size() >= 3 && full[1] == L':' && is_separator(full[2]) &&
        ((full[0] >= L'A' && full[0] <= L'Z') || (full[0] >= L'a' && full[0] <= L'z')))
        return L"\\\\?\\" + full;
    // "\\server\share\a" loses its two leading separators and becomes "\\?\UNC\server\share\a".
    if (full.size() > 2 && is_separator(full[0]) && is_separator(full[1])) return L"\\\\?\\UNC\\" + full.substr(2);
    return {};
}

std::wstring extended(const std::wstring& path)
{
    if (path.empty()) return path;
    if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\")) return path;
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    // The second call returns the length without the terminator, so a value not below the buffer
    // size means the path needed more room than the first call reported.
    if (size == 0 || size >= full.size()) return path;
    full.resize(size);
    const std::wstring out = extended_form(full);
    return out.empty() ? path : out;
}

std::wstring parent_of(const std::wstring& path)
{
    size_t end = path.size();
    while (end > 0 && is_separator(path[end - 1])) --end;
    size_t slash = end;
    while (slash > 0 && !is_separator(path[slash - 1])) --slash;
    if (slash == 0) return L".";
    std::wstring parent = path.substr(0, slash);
    // "C:\" and "\\?\C:\" keep their separator; other folders are named without it.
    const bool root = parent.size() >= 2 && parent[parent.size() - 2] == L':';
    if (!root && parent.size() > 1) parent.pop_back();
    return parent;
}

}  // namespace tamsel::win
