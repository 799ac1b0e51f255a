/*
 * A small test registry and check macros: TEST_CASE turns the code after it into a static function
 * and registers it through a static object whose constructor runs during static initialisation, so
 * cases() fills before main in the order the definitions appear in each file. CHECK, CHECK_EQ and
 * CHECK_TEXT build a message from the failed expression and, for the comparisons, both values, and
 * hand it with file and line to fail, which never returns.
 */
#pragma once

// A small table runner for the Windows layer's test program: one line per case, then "N passed, N failed".

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

// One registered test: a printable name and the code to run.
struct Case {
    const char* name;
    std::function<void()> body;
};

// Cases register themselves at start-up, in file order.
std::vector<Case>& cases();

// One static object of this type is made per TEST_CASE, so its constructor appends the case before
// main runs.
struct Register {
    Register(const char* name, std::function<void()> body) { cases().push_back({name, std::move(body)}); }
};

// A failed check: the case stops and counts as failed.
struct Failure {
    // The text of the failed check.
    std::string what;
};

// Marked noreturn, so code after a failed check in the same case is never reached.
[[noreturn]] void fail(const char* file, int line, const std::string& what);
// Turns wide text into a byte string for failure messages.
std::string narrow(const std::wstring& text);

}  // namespace wintest

// The extra level makes __LINE__ expand to its number before pasting; pasting directly would give
// the token __LINE__ itself.
#define WT_JOIN2(a, b) a##b
#define WT_JOIN(a, b) WT_JOIN2(a, b)
// The last line declares the function again with the body that follows the macro as its
// definition; __LINE__ keeps names apart within a file and static keeps them apart across files,
// but two cases on one line would clash.
#define TEST_CASE(name)                                                                     \
    static void WT_JOIN(wt_case_, __LINE__)();                                              \
    static wintest::Register WT_JOIN(wt_reg_, __LINE__)(name, WT_JOIN(wt_case_, __LINE__)); \
    static void WT_JOIN(wt_case_, __LINE__)()

// The do-while(0) makes the macro a single statement, so it works after an if with an else.
#define CHECK(cond)                                            \
    do {                                                       \
        if (!(cond)) wintest::fail(__FILE__, __LINE__, #cond); \
    } while (0)

// Compares two values that print as numbers.
#define CHECK_EQ(a, b)                                                                                            \
    do {                                                                                                          \
        const auto wt_a = (a);                                                                                    \
        const auto wt_b = (b);                                                                                    \
        if (!(wt_a == wt_b))                                                                                      \
            wintest::fail(__FILE__, __LINE__,                                                                     \
                          std::string(#a " == " #b ": ") + std::to_string(wt_a) + " vs " + std::to_string(wt_b)); \
    } while (0)

// Compares two wide texts.
#define CHECK_TEXT(a, b)                                                                                               \
    do {                                                                                                               \
        const std::wstring wt_a = (a);                                                                                 \
        const std::wstring wt_b = (b);                                                                                 \
        if (wt_a != wt_b)                                                                                              \
            wintest::fail(                                                                                             \
                __FILE__, __LINE__,                                                                                    \
                std::string(#a " == " #b ": \"") + wintest::narrow(wt_a) + "\" vs \"" + wintest::narrow(wt_b) + "\""); \
    } while (0)
