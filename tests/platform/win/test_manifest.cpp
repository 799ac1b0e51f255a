// The program's manifest: narrow calls (the workbook writer's fopen) take UTF-8 paths.

#include "check.h"
#include "fixture.h"

#include "platform/win/win_error.h"

#include <cstdio>

TEST_CASE("manifest: the code page of narrow calls is UTF-8")
{
    CHECK_EQ(GetACP(), UINT{CP_UTF8});
}

TEST_CASE("manifest: a workbook path in Chinese opens through narrow fopen as itself")
{
    // Without the manifest the UTF-8 bytes were read in the ANSI code page: the file got another name, or none.
    const std::wstring dir = wintest::fresh_dir(L"汇总");
    const std::wstring path = dir.substr(4) + L"\\班级信息_汇总.xlsx";  // a plain path, as the library gets it
    std::FILE* file = std::fopen(tamsel::win::to_utf8(path).c_str(), "wb");
    CHECK(file != nullptr);
    std::fputs("PK", file);
    std::fclose(file);
    CHECK(wintest::read_text(dir + L"\\班级信息_汇总.xlsx") == "PK");
}
