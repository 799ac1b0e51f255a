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
