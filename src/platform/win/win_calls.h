#pragma once

// The Win32 calls of the file functions whose order and answers matter beyond what a plain run shows: which handle
// is flushed after a rename, how a denied replacement is told apart. The program links win_calls.cpp, the calls
// themselves; the layer's test program links a recorder in its place that logs them and can answer for the system.

#include <windows.h>

namespace tamsel::win::calls {

HANDLE create_file(const wchar_t* name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
DWORD file_attributes(const wchar_t* name);
BOOL file_information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);
BOOL set_file_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size);
BOOL flush_buffers(HANDLE file);

}  // namespace tamsel::win::calls
