// The Windows layer's test program, built with MinGW-w64 and run under Wine by CTest.

#include "check.h"

#include "platform/win/win_error.h"

#include <windows.h>

#include <cstdio>

namespace wintest {

std::vector<Case>& cases()
{
    static std::vector<Case> all;
    return all;
}

void fail(const char* file, int line, const std::string& what)
{
    throw Failure{std::string(file) + ":" + std::to_string(line) + ": " + what};
}

std::string narrow(const std::wstring& text)
{
    return tamsel::win::to_utf8(text);
}

}  // namespace wintest

int main()
{
    // Texts go out as UTF-8, whatever the console.
    SetConsoleOutputCP(CP_UTF8);
    int passed = 0;
    int failed = 0;
    for (const wintest::Case& c : wintest::cases()) {
        try {
            c.body();
            ++passed;
            std::printf("PASS  %s\n", c.name);
        } catch (const wintest::Failure& f) {
            ++failed;
            std::printf("FAIL  %s\n      %s\n", c.name, f.what.c_str());
        } catch (const std::exception& e) {
            ++failed;
            std::printf("FAIL  %s\n      exception: %s\n", c.name, e.what());
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
