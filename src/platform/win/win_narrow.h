#pragma once

// Paths for C libraries that open files through narrow calls (fopen, _open, stat), which read them in the process's
// ANSI code page. The program's manifest makes that UTF-8 from Windows 10 version 1903 on; older systems (Windows 10
// LTSC 2019, LTSB 2016) ignore it and keep the system's own code page, 936 on a Chinese one.

#include <windows.h>

#include <string>

namespace tamsel::win {

// The bytes that name `path` (absolute, Win32 form, within MAX_PATH) in a narrow call: the path in the ANSI code page
// when it converts without loss (always, where that is UTF-8); else its short (8.3) name, or for a file not made yet
// its folder's short name and its own name, when that converts. ERROR_NO_UNICODE_TRANSLATION when nothing does (a
// character outside the code page, on a volume that keeps no short names): the caller writes somewhere else then.
DWORD narrow_form(const std::wstring& path, std::string& out);

}  // namespace tamsel::win
