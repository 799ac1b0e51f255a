/*
 * Turns Win32 codes, errno values and error codes into text, and converts between UTF-8 and
 * UTF-16. message() fetches the system text and trims it. errno_message() goes through
 * win32_from_errno() first, so an errno value is worded like a Win32 code, and only otherwise uses
 * the run-time's text. error_message() picks between these by the code's category; any other
 * category's UTF-8 message goes through from_utf8().
 */
#include "platform/win/win_error.h"

#include <cerrno>
#include <cstring>

namespace tamsel::win {

// Drops the insert sequences ("%1" to "%99", with a "!format!" if any) of a text fetched without its arguments, with
// the blanks before them: "Insert disk for drive %1." reads "Insert disk for drive." then.
std::wstring without_inserts(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' stays when it ends the text or when no digit from 1 to 9 follows it, so "100%" and
        // "%0" are copied as they are.
        if (text[i] != L'%' || i + 1 >= text.size() || text[i + 1] < L'1' || text[i + 1] > L'9') {
            out += text[i];
            continue;
        }
        i += 1;
        // At most two digits belong to the insert: in "%123" the "%12" is dropped and the "3" is
        // copied on the next round.
        if (i + 1 < text.size() && text[i + 1] >= L'0' && text[i + 1] <= L'9') ++i;
        if (i + 1 < text.size() && text[i + 1] == L'!') {
            // The search starts past the opening '!'. Without a closing one, the format text is
            // not skipped and is copied as plain characters.
            const size_t end = text.find(L'!', i + 2);
            if (end != std::wstring::npos) i = end;
        }
        while (!out.empty() && (out.back() == L' ' || out.back() == L'\u00A0')) out.pop_back();
    }
    return out;
}

std::wstring message(DWORD code)
{
    wchar_t* buffer = nullptr;
    // Without its arguments: a text with inserts ("%1") is fetched as it stands, not refused.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // n counts the characters without the terminating null, so the copy takes the text alone.
    std::wstring text = n > 0 && buffer ? without_inserts(std::wstring(buffer, n)) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    // A code the system has no text for, say 12345, reads "Windows error 12345".
    if (text.empty()) text = L"Windows error " + std::to_wstring(code);
    return text;
}

DWORD win32_from_errno(int error)
{
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EMFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EIO:
            return ERROR_GEN_FAILURE;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EBUSY:
            return ERROR_BUSY;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case EISDIR:
            return ERROR_DIRECTORY;
        // An errno with no counterpart here, EAGAIN for one, gives 0, so errno_message() falls
        // back to the run-time's own text.
        default:
            return 0;
    }
}

std::wstring errno_message(int error)
{
    if (const DWORD code = win32_from_errno(error); code != 0) return message(code);
    char buffer[256] = {};
    if (strerror_s(buffer, sizeof buffer, error) != 0 || buffer[0] == '\0') return L"Error " + std::to_wstring(error);
    // The run-time's texts are ASCII; in the program's code page either way.
    const int n = MultiByteToWideChar(CP_ACP, 0, buffer, -1, nullptr, 0);
    // With the length given as -1, the count includes the terminating null, which is then stripped
    // from the end.
    std::wstring text(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, buffer, -1, text.data(), n);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::wstring error_message(const std::error_code& error)
{
    if (error.category() == std::generic_category()) return errno_message(error.value());
    if (error.category() == std::system_category()) return message(static_cast<DWORD>(error.value()));
    return from_utf8(error.message());
}

std::wstring from_utf8(const std::string& text)
{
    // An empty input returns at once, since the conversion call refuses a zero length.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call only measures the result; a failed measure leaves the output empty.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

std::string to_utf8(const std::wstring& text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The same measure-then-fill in two passes as from_utf8, in the other direction.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace tamsel::win
