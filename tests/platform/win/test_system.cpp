// Number formatting of the C run-time while the workbook writer runs.

#include "check.h"

#include "platform/win/win_system.h"

#include <windows.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// One decimal place, so the decimal mark of the current LC_NUMERIC shows: 1.5 reads "1.5" or
// "1,5".
std::string formatted(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

}  // namespace

TEST_CASE("numbers: a '.' while the scope lives, the process's locale again after it")
{
    // Copied at once, because the next setlocale call may overwrite the text the returned pointer
    // shows.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // A locale whose decimal mark is a comma, if the run-time has one under either name.
    const char* comma = std::setlocale(LC_NUMERIC, "de-DE");
    if (!comma) comma = std::setlocale(LC_NUMERIC, "German_Germany");
    // The check after the scope runs only when a comma locale was set and really formats with a
    // comma.
    const bool has_comma = comma && formatted(1.5) == "1,5";
    {
        tamsel::win::CNumericScope scope;
        CHECK(formatted(1.5) == "1.5");
    }
    if (has_comma) CHECK(formatted(1.5) == "1,5");
    std::printf("      (a comma locale %s)\n", has_comma ? "was set and came back" : "is not known to this run-time");
    // Puts back the locale the test found, whatever the scope did.
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST_CASE("installed version: the installer's record, under the id or the id with _is1, per user")
{
    CHECK(!tamsel::win::installed_version(L"tamsel-test-no-such-app").has_value());
    // Written under the id with _is1 while the lookup names the plain id, so a found value shows
    // that second name is tried.
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tamsel-test-app_is1";
    const std::wstring version = L"0.7.0";
    CHECK_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"DisplayVersion", REG_SZ, version.c_str(),
                             static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))),
             LSTATUS{ERROR_SUCCESS});
    const std::optional<std::wstring> found = tamsel::win::installed_version(L"tamsel-test-app");
    // Removed before the checks, so the key is gone whatever they find.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    CHECK(found.has_value());
    CHECK_TEXT(*found, version);
}
