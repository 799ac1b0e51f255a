// Paths for C libraries that open files through narrow calls. These cases run twice: in the test program, whose
// manifest makes UTF-8 the code page of narrow calls, and in one without it under a Chinese locale, where narrow
// calls read code page 936 as Windows 10 before version 1903 does (it ignores the manifest's code page).

#include "check.h"
#include "fixture.h"

#include "platform/win/win_error.h"
#include "platform/win/win_narrow.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool utf8_run()
{
    return GetACP() == CP_UTF8;
}

// The names in a folder, sorted, read through the wide calls.
std::vector<std::wstring> names_in(const std::wstring& dir)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::string names_text(const std::vector<std::wstring>& names)
{
    std::string text;
    for (const std::wstring& name : names) {
        text += '"';
        text += wintest::narrow(name);
        text += "\" ";
    }
    return text;
}

#define CHECK_NAMES(dir, ...)                                                                \
    do {                                                                                     \
        const std::vector<std::wstring> wt_names = names_in(dir);                            \
        if (wt_names != std::vector<std::wstring>{__VA_ARGS__})                              \
            wintest::fail(__FILE__, __LINE__, "names in " #dir ": " + names_text(wt_names)); \
    } while (0)

// What a C library does with the bytes: fopen for writing, as the workbook writer opens its file.
bool write_narrow(const std::string& narrow, const char* text)
{
    std::FILE* file = std::fopen(narrow.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fputs(text, file) >= 0;
    return std::fclose(file) == 0 && written;
}

// `text` in the ANSI code page, characters that do not convert replaced (only for texts that do convert).
std::string in_code_page(const std::wstring& text)
{
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring short_name(const std::wstring& path)
{
    wchar_t out[MAX_PATH] = {};
    const DWORD size = GetShortPathNameW(path.c_str(), out, MAX_PATH);
    return size > 0 && size < MAX_PATH ? std::wstring(out, size) : std::wstring();
}

// A plain path (no "\\?\"), as the library gets it.
std::wstring plain(const std::wstring& extended)
{
    return extended.substr(4);
}

}  // namespace

TEST_CASE("narrow paths: this run reads narrow calls in the code page it is built for")
{
    CHECK_EQ(GetACP(), UINT{TAMSEL_NARROW_CODE_PAGE});
}

TEST_CASE("narrow paths: a Chinese name goes over in the ANSI code page, and fopen makes exactly that file")
{
    const std::wstring dir = wintest::fresh_dir(L"班级信息");
    const std::wstring path = plain(dir) + L"\\汇总.xlsx";
    std::string narrow;
    CHECK_EQ(tamsel::win::narrow_form(path, narrow), DWORD{0});
    // The whole path converted (not a short name): UTF-8 under the manifest, GBK bytes under 936.
    CHECK(narrow == (utf8_run() ? tamsel::win::to_utf8(path) : in_code_page(path)));
    if (!utf8_run()) CHECK(narrow.substr(narrow.size() - 9) == "\xBB\xE3\xD7\xDC.xlsx");
    CHECK(write_narrow(narrow, "PK"));
    CHECK_NAMES(dir, L"汇总.xlsx");
    CHECK(wintest::read_text(dir + L"\\汇总.xlsx") == "PK");
    if (!utf8_run()) {
        // What this mends: under 936 the UTF-8 bytes of the same name make no such file.
        const std::wstring other = wintest::fresh_dir(L"utf8");
        write_narrow(tamsel::win::to_utf8(plain(other) + L"\\汇总.xlsx"), "PK");
        CHECK(!wintest::exists(other + L"\\汇总.xlsx"));
    }
}

TEST_CASE("narrow paths: an existing file named outside GBK (𠮷) goes over by its short name under 936")
{
    const std::wstring dir = wintest::fresh_dir(L"short");
    const std::wstring name = L"成绩\U00020BB7表.xlsx";
    wintest::write_text(dir + L"\\" + name, "old");
    const std::wstring path = plain(dir) + L"\\" + name;
    std::string narrow;
    CHECK_EQ(tamsel::win::narrow_form(path, narrow), DWORD{0});
    CHECK(narrow == (utf8_run() ? tamsel::win::to_utf8(path) : in_code_page(short_name(path))));
    CHECK(write_narrow(narrow, "new"));
    CHECK_NAMES(dir, name);
    CHECK(wintest::read_text(dir + L"\\" + name) == "new");
}

TEST_CASE("narrow paths: a new file in a folder named with an emoji goes by the folder's short name and its own")
{
    const std::wstring dir = wintest::fresh_dir(L"\U0001F600周报");
    const std::wstring path = plain(dir) + L"\\汇总.xlsx";
    std::string narrow;
    CHECK_EQ(tamsel::win::narrow_form(path, narrow), DWORD{0});
    if (!utf8_run()) CHECK(narrow == in_code_page(short_name(plain(dir)) + L"\\汇总.xlsx"));
    CHECK(write_narrow(narrow, "PK"));
    CHECK_NAMES(dir, L"汇总.xlsx");
    CHECK(wintest::read_text(dir + L"\\汇总.xlsx") == "PK");
}

TEST_CASE("narrow paths: a look-alike never stands in for a name (x²y.xlsx is not handed over as x2y.xlsx)")
{
    // Code page 936 has a best fit "2" for "²": the converted path would name another file.
    const std::wstring dir = wintest::fresh_dir(L"bestfit");
    wintest::write_text(dir + L"\\x\u00B2y.xlsx", "old");
    std::string narrow;
    CHECK_EQ(tamsel::win::narrow_form(plain(dir) + L"\\x\u00B2y.xlsx", narrow), DWORD{0});
    CHECK(write_narrow(narrow, "new"));
    CHECK_NAMES(dir, L"x\u00B2y.xlsx");
    CHECK(wintest::read_text(dir + L"\\x\u00B2y.xlsx") == "new");
}

TEST_CASE("narrow paths: a new file named outside GBK has no narrow form under 936 (UTF-8 names it)")
{
    // No short name exists before the file does: the workbook writer goes through the temporary folder then.
    const std::wstring dir = wintest::fresh_dir(L"none");
    const std::wstring path = plain(dir) + L"\\\U00020BB7.xlsx";
    std::string narrow;
    const DWORD error = tamsel::win::narrow_form(path, narrow);
    if (utf8_run()) {
        CHECK_EQ(error, DWORD{0});
        CHECK(write_narrow(narrow, "PK"));
        CHECK_NAMES(dir, L"\U00020BB7.xlsx");
    } else {
        CHECK_EQ(error, DWORD{ERROR_NO_UNICODE_TRANSLATION});
        CHECK(narrow.empty());
        CHECK_NAMES(dir);
    }
}
