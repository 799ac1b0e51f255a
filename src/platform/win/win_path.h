#pragma once

// Paths as the layer passes them to Win32: absolute, in the extended form ("\\?\C:\...", "\\?\UNC\server\...") that
// is not held to MAX_PATH, whatever the manifest or the system's long-path policy says.

#include <windows.h>

#include <string>

namespace tamsel::win {

// The extended form of an absolute path in Win32 form ("C:\a", "\\server\share\a"); a path already in a device or
// extended form ("\\?\", "\\.\") stays as it is. Empty for anything else (relative or drive-relative).
std::wstring extended_form(const std::wstring& full);

// `path` made absolute (GetFullPathNameW: '/' becomes '\', "." and ".." go, relative to the current folder) and then
// in extended form. Returns the input unchanged when it cannot be made absolute, so the call reports the error.
std::wstring extended(const std::wstring& path);

// The folder holding `path` (its text up to the last separator, the root kept whole), in the form given.
std::wstring parent_of(const std::wstring& path);

}  // namespace tamsel::win
