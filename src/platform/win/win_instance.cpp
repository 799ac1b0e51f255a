#include "platform/win/win_instance.h"

#include "platform/win/win_security.h"

#include <cstdint>
#include <vector>

namespace tamsel::win {

std::wstring instance_name_for(const std::wstring& base, const std::wstring& user_sid, DWORD session)
{
    // FNV-1a over the SID's text: short, stable across versions, and no SID shows in the name.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const wchar_t c : user_sid) {
        for (int shift = 0; shift < 16; shift += 8) {
            hash ^= (static_cast<std::uint64_t>(c) >> shift) & 0xFF;
            hash *= 0x100000001b3ULL;
        }
    }
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring digest(16, L'0');
    for (int i = 15; i >= 0; --i, hash >>= 4) digest[static_cast<size_t>(i)] = kHex[hash & 0xF];
    return base + L"." + digest + L"." + std::to_wstring(session);
}

std::wstring instance_name(const std::wstring& base)
{
    DWORD error = 0;
    const std::wstring sid = current_user_sid(error);
    DWORD session = 0;
    if (sid.empty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session)) return base;
    return instance_name_for(base, sid, session);
}

DWORD pipe_server_is_this_user(HANDLE pipe, bool& same)
{
    same = false;
    ULONG server = 0;
    ULONG server_session = 0;
    DWORD own_session = 0;
    if (!GetNamedPipeServerProcessId(pipe, &server) || !GetNamedPipeServerSessionId(pipe, &server_session) ||
        !ProcessIdToSessionId(GetCurrentProcessId(), &own_session))
        return GetLastError();
    if (server_session != own_session) return 0;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server));
    DWORD error = process ? 0 : GetLastError();
    std::vector<BYTE> theirs_buffer;
    std::vector<BYTE> ours_buffer;
    const PSID theirs = process ? process_user_sid(process.get(), theirs_buffer, error) : nullptr;
    // Another user's process, or the token of an elevated one of this user, may be closed to this process. Then the
    // pipe's owner tells: an elevated instance's pipe is the user's or the Administrators', never another account's.
    if (!theirs) return error == ERROR_ACCESS_DENIED ? object_owner_trusted(pipe, same) : error;
    const PSID ours = process_user_sid(GetCurrentProcess(), ours_buffer, error);
    if (!ours) return error;
    same = EqualSid(theirs, ours) != FALSE;
    return 0;
}

InstanceMutex::~InstanceMutex()
{
    release();
}

Ownership InstanceMutex::take(const std::wstring& name)
{
    release();
    // Mutex names have no separators of their own; "Local\" is the session's namespace.
    const HANDLE h = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (!h) {
        const DWORD error = GetLastError();
        // The mutex exists but this process may not open it: an elevated run of the same user in this session made
        // it (its access list names the Administrators, which a normal run holds deny-only), and holds it.
        if (error == ERROR_ACCESS_DENIED) return Ownership::Taken;
        error_ = error;
        return Ownership::Failed;
    }
    mutex_ = Handle(h);
    // Ownership, not existence, decides: a starting process that only looks keeps the object alive without owning
    // it, and an owner that died leaves the mutex abandoned for the next one to take.
    switch (WaitForSingleObject(mutex_.get(), 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:
            owned_ = true;
            return Ownership::Owner;
        case WAIT_TIMEOUT:
            mutex_.reset();
            return Ownership::Taken;
        default:
            error_ = GetLastError();
            mutex_.reset();
            return Ownership::Failed;
    }
}

void InstanceMutex::release()
{
    if (owned_) ReleaseMutex(mutex_.get());
    owned_ = false;
    mutex_.reset();
}

}  // namespace tamsel::win
