/*
 * Each function hands its arguments to one Win32 file call and returns that call's answer
 * unchanged, keeping no state; create_file always passes null security attributes and no template
 * file.
 */
#include "platform/win/win_calls.h"

namespace tamsel::win::calls {

HANDLE create_file(const wchar_t* name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    return CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}

DWORD file_attributes(const wchar_t* name)
{
    return GetFileAttributesW(name);
}

BOOL file_information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info)
{
    return GetFileInformationByHandle(file, info);
}

BOOL set_file_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size)
{
    return SetFileInformationByHandle(file, kind, info, size);
}

BOOL flush_buffers(HANDLE file)
{
    return FlushFileBuffers(file);
}

}  // namespace tamsel::win::calls
