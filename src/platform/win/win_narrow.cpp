#include "platform/win/win_narrow.h"

#include "platform/win/win_path.h"

namespace tamsel::win {

namespace {

// `text` in `code_page` only when every character is itself there: no best-fit look-alike ("²" read as "2" would
// name another file), no default character.
bool convert_exactly(UINT code_page, const std::wstring& text, std::string& out)
{
    out.clear();
    if (text.empty()) return true;
    const bool utf8 = code_page == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* used_default = utf8 ? nullptr : &defaulted;  // UTF-8 takes no default character: it fails instead
    const int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr, used_default);
    if (size <= 0 || defaulted) return false;
    out.assign(static_cast<size_t>(size), '\0');
    size = WideCharToMultiByte(code_page, flags, text.data(), length, out.data(), size, nullptr, used_default);
    if (size <= 0 || defaulted) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(size));
    return true;
}

// Empty when the path does not exist (or cannot be read); parts without a short name stay as they are.
std::wstring short_name(const std::wstring& path)
{
    DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring out(size, L'\0');
    size = GetShortPathNameW(path.c_str(), out.data(), size);
    if (size == 0 || size >= out.size()) return {};
    out.resize(size);
    return out;
}

}  // namespace

DWORD narrow_form(const std::wstring& path, std::string& out)
{
    const UINT code_page = GetACP();
    if (convert_exactly(code_page, path, out)) return 0;
    std::wstring shortened = short_name(path);
    if (shortened.empty()) {
        // A file the library is to create has no short name yet: the short name of its folder, and its own name.
        const std::wstring folder = short_name(parent_of(path));
        const size_t slash = path.find_last_of(L"\\/");
        if (!folder.empty() && slash != std::wstring::npos) {
            const bool separated = folder.back() == L'\\' || folder.back() == L'/';
            shortened = folder + (separated ? L"" : L"\\") + path.substr(slash + 1);
        }
    }
    if (!shortened.empty() && convert_exactly(code_page, shortened, out)) return 0;
    out.clear();
    return ERROR_NO_UNICODE_TRANSLATION;
}

}  // namespace tamsel::win
