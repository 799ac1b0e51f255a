#pragma once

// One running instance per user and logon session: the name every instance of one user in one session shares, and
// the mutex that decides which process owns it.

#include "platform/win/win_file.h"

#include <windows.h>

#include <string>

namespace tamsel::win {

// `base` + "." + a digest of the user's SID (16 hex digits) + "." + the session number: users who share a
// machine, and one user's separate sessions, never meet under one name.
std::wstring instance_name_for(const std::wstring& base, const std::wstring& user_sid, DWORD session);

// The same for the user and session of this process; `base` alone when neither can be read.
std::wstring instance_name(const std::wstring& base);

// Whether the server end of the connected pipe `pipe` runs as this process's user in this process's session, so
// that what answers at our name is an instance of ours and not a pipe another account made first. 0 with `same` set
// (false also for a server process this one may not look at: processes of the user, elevated ones too, let it), or
// the system's code when it cannot be told (`pipe` is no pipe, the server's process is gone).
DWORD pipe_server_is_this_user(HANDLE pipe, bool& same);

enum class Ownership {
    Owner,   // this process holds the mutex (also when a previous owner ended without releasing it)
    Taken,   // another process holds it, or made it so that this one may not open it
    Failed,  // the mutex could not be made or waited on (`error`)
};

// The named mutex "Local\<name>" in the session's namespace, held for as long as the object lives.
class InstanceMutex final {
public:
    InstanceMutex() = default;
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;
    ~InstanceMutex();

    Ownership take(const std::wstring& name);
    DWORD error() const { return error_; }
    void release();

private:
    Handle mutex_;
    bool owned_ = false;
    DWORD error_ = 0;
};

}  // namespace tamsel::win
