#pragma once

// Texts for the three kinds of error code a Windows build meets: Win32 codes (GetLastError), C run-time errno
// values and std::error_code of any category. Each is read as what it is: errno 28 (no space) is not Win32 28
// (the printer is out of paper).

#include <windows.h>

#include <string>
#include <system_error>

namespace tamsel::win {

// Bit 29 marks codes defined by an application; no system code has it. Our own outcome: the file is held open by
// another program (a sharing or lock violation that outlasted the retries).
inline constexpr DWORD ERROR_HELD_BY_OTHER = (DWORD{1} << 29) | 1;
// The same for the file to be renamed over it (our temporary, held by a scanner or a sync client).
inline constexpr DWORD ERROR_SOURCE_HELD_BY_OTHER = (DWORD{1} << 29) | 2;

// The system's text for a Win32 code in the user's language, without the trailing line break and without the
// placeholders of a text made for inserts; "Windows error N" when the system has none.
std::wstring message(DWORD code);

// A system text fetched without its arguments (as Qt fetches its own) without the insert placeholders ("%1").
std::wstring without_inserts(const std::wstring& text);

// The Win32 code that says the same as a C run-time errno value (ENOSPC: ERROR_DISK_FULL), 0 when none does.
DWORD win32_from_errno(int error);

// The text of a C run-time errno value: the matching Win32 code's text in the user's language, else the run-time's
// own text.
std::wstring errno_message(int error);

// The text of an error by its category: generic (errno), system (Win32), any other by its own message.
std::wstring error_message(const std::error_code& error);

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring from_utf8(const std::string& text);
std::string to_utf8(const std::wstring& text);

}  // namespace tamsel::win
