#pragma once

// Files for the cases: a fresh folder per case under the temporary folder, and plain reads and writes that do not
// go through the layer under test.

#include <windows.h>

#include <string>

namespace wintest {

// A new empty folder for one case (its name carries `tag` and a counter); removed with its content when the program
// ends.
std::wstring fresh_dir(const std::wstring& tag);

void write_text(const std::wstring& path, const std::string& text);
std::string read_text(const std::wstring& path);
bool exists(const std::wstring& path);
DWORD attributes(const std::wstring& path);

// A handle that another program would hold: read and write access, sharing only reading and writing (no deletion,
// so nothing can replace or remove the file while it is open).
HANDLE hold_open(const std::wstring& path);

}  // namespace wintest
