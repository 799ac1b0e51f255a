// Error texts by their own category.

#include "check.h"
#include "fixture.h"

#include "platform/win/win_error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

using namespace tamsel::win;

// Each errno must give the text of the Win32 code it means. The same_number column holds the Win32
// code with the errno's number, to show the mapping does not reuse the number.
TEST_CASE("errors: an errno is not read as the Win32 code of the same number")
{
    struct Row {
        int error;
        DWORD meant;
        DWORD same_number;  // what the number means as a Win32 code
    };
    // ENOSPC 28 is "out of paper", EACCES 13 "the data is invalid", ENOENT happens to agree.
    for (const Row& row :
         {Row{ENOSPC, ERROR_DISK_FULL, ERROR_OUT_OF_PAPER}, Row{EACCES, ERROR_ACCESS_DENIED, ERROR_INVALID_DATA},
          Row{EEXIST, ERROR_ALREADY_EXISTS, 17}, Row{EFBIG, ERROR_FILE_TOO_LARGE, 27},
          Row{ENOENT, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND}}) {
        CHECK_TEXT(errno_message(row.error), message(row.meant));
        // An error_code in the generic category must lead to the errno's text, not to the system
        // category's reading of the number.
        CHECK_TEXT(error_message(std::error_code(row.error, std::generic_category())), message(row.meant));
        // Skipped for the ENOENT row, where both fields hold the same code and the texts are
        // equal.
        if (row.meant != row.same_number) CHECK(errno_message(row.error) != message(row.same_number));
    }
}

TEST_CASE("errors: an errno with no Win32 counterpart keeps the run-time's text")
{
    char expected[256] = {};
    // strerror_s fills the zero-filled buffer with the run-time's text for EDOM. errno_message
    // must return that text converted with from_utf8.
    strerror_s(expected, sizeof expected, EDOM);
    CHECK_TEXT(errno_message(EDOM), from_utf8(expected));
    CHECK(errno_message(EDOM) != message(ERROR_LOCK_VIOLATION));  // Win32 33
}

TEST_CASE("errors: Win32 codes by the system's text, without the line end")
{
    const std::wstring text = message(ERROR_SHARING_VIOLATION);
    CHECK(!text.empty());
    // The text FormatMessageW returns ends in a line break, and message must strip both CR and LF.
    CHECK(text.back() != L'\n' && text.back() != L'\r');
    CHECK_TEXT(error_message(std::error_code(ERROR_SHARING_VIOLATION, std::system_category())), text);
    // For a code the system has no text for, the fallback spells the code in decimal: 0x2000ABCD
    // is 536870912 + 43981 = 536914893.
    CHECK_TEXT(message(0x2000ABCD), L"Windows error 536914893");
    // A category that is neither generic nor system gives the category's own message, converted
    // from UTF-8.
    CHECK_TEXT(error_message(std::make_error_code(std::io_errc::stream)),
               from_utf8(std::make_error_code(std::io_errc::stream).message()));
}

TEST_CASE("errors: a text made for inserts is shown without its placeholders, in the system's words")
{
    // Fetched without arguments such a text is refused unless its inserts are ignored; shown as fetched, it would
    // read "Insert disk for drive %1.".
    int seen = 0;
    // Only codes whose fetched text holds a %1 to %9 insert are tested, so a wording without one
    // skips its code. seen > 0 then demands at least one such code.
    for (const DWORD code : {DWORD{ERROR_WRONG_DISK}, DWORD{ERROR_DISK_CHANGE}, DWORD{ERROR_MR_MID_NOT_FOUND}}) {
        wchar_t* buffer = nullptr;
        const DWORD n =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        const std::wstring raw = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
        LocalFree(buffer);
        // Looks for the first % followed by a digit 1 to 9. A % at the end or before any other
        // character is passed over; in "100% done" the scan ends at npos.
        size_t insert = raw.find(L'%');
        while (insert != std::wstring::npos &&
               (insert + 1 >= raw.size() || raw[insert + 1] < L'1' || raw[insert + 1] > L'9'))
            insert = raw.find(L'%', insert + 1);
        if (insert == std::wstring::npos) continue;
        ++seen;
        const std::wstring text = message(code);
        std::printf("      (%lu: %s)\n", static_cast<unsigned long>(code), to_utf8(text).c_str());
        CHECK(text.find(L'%') == std::wstring::npos);
        // The words before the first insert, with trailing spaces dropped, must begin message's
        // text.
        std::wstring words = raw.substr(0, insert);
        while (!words.empty() && words.back() == L' ') words.pop_back();
        CHECK(!words.empty());
        CHECK_TEXT(text.substr(0, words.size()), words);
    }
    CHECK(seen > 0);
    // Texts Qt fetches the same way.
    struct Row {
        const wchar_t* in;
        const wchar_t* out;
    };
    // In each row an insert goes together with the space before it and any !…! format spec:
    // "Ordinal %12!d! for %1!s!." loses " %12!d!" and " %1!s!". A % not followed by 1 to 9,
    // including %0, stays.
    for (const Row& row : {Row{L"请将磁盘插入驱动器 %1。", L"请将磁盘插入驱动器。"},
                           Row{L"驱动器中的磁盘不正确。请将 %2 (卷序列号: %3) 插入驱动器 %1。",
                               L"驱动器中的磁盘不正确。请将 (卷序列号:) 插入驱动器。"},
                           Row{L"Ordinal %12!d! for %1!s!.", L"Ordinal for."}, Row{L"100% done", L"100% done"},
                           Row{L"%0 and 50%", L"%0 and 50%"}})
        CHECK_TEXT(without_inserts(row.in), row.out);
}

TEST_CASE("errors: std::filesystem errors of this build, each by its category")
{
    // A file in the way of a folder: the run-time reports it in whichever category it chose; the text must be the
    // one that category means.
    namespace fs = std::filesystem;
    const std::wstring dir = wintest::fresh_dir(L"fs");
    wintest::write_text(dir + L"\\file", "x");
    std::error_code ec;
    // Creating a folder under a plain file must fail. The category and value are whatever the
    // library chose, and the checks below follow them.
    fs::create_directories(fs::path(dir + L"\\file\\sub"), ec);
    CHECK(ec);
    const std::wstring text = error_message(ec);
    if (ec.category() == std::generic_category()) {
        CHECK_TEXT(text, errno_message(ec.value()));
        // ENOTDIR's number read as a Win32 code names another error, so the texts must differ.
        if (ec.value() == ENOTDIR) CHECK(text != message(ERROR_BAD_UNIT));  // Win32 20: no such device
    } else
        CHECK_TEXT(text, message(static_cast<DWORD>(ec.value())));
    std::printf("      (create_directories over a file: %s %d: %s)\n", ec.category().name(), ec.value(),
                to_utf8(text).c_str());
    ec.clear();
    // The size is discarded; only the failure and its text matter, printed for the log.
    static_cast<void>(fs::file_size(fs::path(dir + L"\\missing"), ec));
    CHECK(ec);
    std::printf("      (file_size of a missing file: %s %d: %s)\n", ec.category().name(), ec.value(),
                to_utf8(error_message(ec)).c_str());
}

TEST_CASE("errors: UTF-8 round trip")
{
    // The emoji lies outside the BMP, so it needs a surrogate pair in UTF-16 and four bytes in
    // UTF-8.
    const std::wstring text = L"汇总\U0001F600.xlsx";
    CHECK_TEXT(from_utf8(to_utf8(text)), text);
    // A fixed byte sequence checks the encoding itself, not only that the round trip is lossless.
    CHECK(to_utf8(L"汇总") == "\xE6\xB1\x87\xE6\x80\xBB");
}
