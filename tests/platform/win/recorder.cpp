/*
 * Replaces the layer's Win32 wrappers in tamsel::win::calls with versions that build a Call for
 * each invocation. While a Recorder is registered, the wrapper first lets it fail the call with a
 * chosen code, so the system is never touched. Otherwise the wrapper makes the real call and logs
 * its outcome. Each Recorder sets the file-wide pointer when constructed and clears it when
 * destroyed, so the most recently built one receives the calls. With none alive, calls go straight
 * to the system. Each wrapper leaves the last-error value equal to the code it logged.
 */
#include "recorder.h"

#include "platform/win/win_calls.h"
#include "platform/win/win_path.h"

namespace wintest {

namespace {

Recorder* current = nullptr;

// Gives the normalized DOS name of the file a handle is open on, or an empty name when the call
// fails or the name does not fit the 32768-character buffer.
std::wstring file_of(HANDLE file)
{
    wchar_t name[32768];
    const DWORD n = GetFinalPathNameByHandleW(file, name, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return n > 0 && n < 32768 ? std::wstring(name, n) : std::wstring();
}

bool is_folder(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Lets the recorder answer first; true when it did (the call fails with its code).
bool answered(Call& call)
{
    if (!current) return false;
    call.error = current->answer(call);
    // An answer of 0 means pass through. Nothing is logged here, and the real call's entry comes
    // from log, so each call is logged once.
    if (call.error == 0) return false;
    current->add(call);
    // The caller then sees the recorder's code through GetLastError, as if the system had failed.
    SetLastError(call.error);
    return true;
}

void log(Call& call, bool ok)
{
    if (!current) return;
    // The code is taken before add and set again after it, so the caller's GetLastError still
    // reports the system call's result once it is recorded.
    call.error = ok ? 0 : GetLastError();
    current->add(call);
    SetLastError(call.error);
}

}  // namespace

Recorder::Recorder(Answer answer) : answer_(std::move(answer))
{
    current = this;
}

Recorder::~Recorder()
{
    current = nullptr;
}

bool same_file(const std::wstring& a, const std::wstring& b)
{
    // Both names are brought to the extended form first, so a plain name and one from
    // GetFinalPathNameByHandleW can match. The final TRUE makes the ordinal compare ignore case.
    const std::wstring x = tamsel::win::extended(a);
    const std::wstring y = tamsel::win::extended(b);
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace wintest

namespace tamsel::win::calls {

using wintest::Call;

HANDLE create_file(const wchar_t* name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    Call call(Call::Kind::CreateFile, name);
    call.access = access;
    call.share = share;
    call.flags = flags;
    // An answered call never reaches CreateFileW, so the file is neither created nor opened.
    if (wintest::answered(call)) return INVALID_HANDLE_VALUE;
    const HANDLE h = CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
    wintest::log(call, h != INVALID_HANDLE_VALUE);
    return h;
}

DWORD file_attributes(const wchar_t* name)
{
    Call call(Call::Kind::Attributes, name);
    if (wintest::answered(call)) return INVALID_FILE_ATTRIBUTES;
    const DWORD attributes = GetFileAttributesW(name);
    wintest::log(call, attributes != INVALID_FILE_ATTRIBUTES);
    return attributes;
}

BOOL file_information(HANDLE file, BY_HANDLE_FILE_INFORMATION* info)
{
    Call call(Call::Kind::Information, wintest::file_of(file));
    if (wintest::answered(call)) return FALSE;
    const BOOL ok = GetFileInformationByHandle(file, info);
    // The attributes a recorder set in reported are ORed into a real answer. This lets a test make
    // an ordinary file look like a reparse point.
    if (ok) info->dwFileAttributes |= call.reported;
    wintest::log(call, ok);
    return ok;
}

BOOL set_file_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size)
{
    Call call(Call::Kind::SetInformation, wintest::file_of(file));
    call.access = static_cast<DWORD>(kind);
    if (kind == FileRenameInfo) {
        const auto* rename = static_cast<const FILE_RENAME_INFO*>(info);
        // FileNameLength counts bytes, so it is divided by sizeof(wchar_t) to get characters. The
        // name is taken before answering, so a denied rename still shows its target.
        call.rename_to.assign(rename->FileName, rename->FileNameLength / sizeof(wchar_t));
    }
    if (wintest::answered(call)) return FALSE;
    const BOOL ok = SetFileInformationByHandle(file, kind, info, size);
    wintest::log(call, ok);
    return ok;
}

BOOL flush_buffers(HANDLE file)
{
    Call call(Call::Kind::Flush, wintest::file_of(file));
    // Kept so a test can tell a file's flush from its folder's flush.
    call.folder = wintest::is_folder(file);
    if (wintest::answered(call)) return FALSE;
    const BOOL ok = FlushFileBuffers(file);
    wintest::log(call, ok);
    return ok;
}

}  // namespace tamsel::win::calls
