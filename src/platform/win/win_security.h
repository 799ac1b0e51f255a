#pragma once

// The current user's identity and folders that must stay the user's alone (where a verified installer waits to be
// started): the counterpart of a folder of mode 0700.

#include <windows.h>

#include <string>
#include <vector>

namespace tamsel::win {

// The SID of the user `process` (opened with PROCESS_QUERY_LIMITED_INFORMATION) runs as, held in `buffer`; null
// when its token cannot be read (`error` then holds the code).
PSID process_user_sid(HANDLE process, std::vector<BYTE>& buffer, DWORD& error);

// Whether the kernel object `object` (opened with READ_CONTROL) is owned by this user, the Administrators or SYSTEM,
// owners no other unprivileged account can give it. 0 with `trusted` set, or the system's code.
DWORD object_owner_trusted(HANDLE object, bool& trusted);

// The SID of the user this process runs as, in its text form ("S-1-5-21-..."); empty when the token cannot be read
// (`error` then holds the code).
std::wstring current_user_sid(DWORD& error);

enum class FolderSafety {
    Private,  // a real folder of a trusted owner (below) that nobody else may write to
    Missing,  // nothing of that name
    Unsafe,   // a link or other reparse point, a file, another owner, or an entry that lets others write
    Failed,   // could not be looked at
};
struct FolderStatus {
    FolderSafety safety = FolderSafety::Failed;
    DWORD error = 0;             // for Missing and Failed
    bool owner_trusted = false;  // owned by the user, the Administrators or SYSTEM: an access list set now holds
};

// Judges `path` itself, never what a link there points to, by security_verdict().
FolderStatus folder_status(const std::wstring& path);

// The verdict on a folder's owner and access list. Trusted owners are the user and the two that no unprivileged
// account can give a folder: the Administrators (the owner of what an elevated run of the user makes, while a normal
// run holds that group deny-only) and SYSTEM. No access entry may grant write access to anyone but the user, SYSTEM,
// the Administrators and CREATOR OWNER; a missing access list (everyone everything) is unsafe. A folder of the
// Administrators or SYSTEM must also give the user full access, as the private list does. Private or Unsafe (Failed
// when the user cannot be read).
FolderStatus security_verdict(PSECURITY_DESCRIPTOR descriptor);

// The access list of a private folder, in the security descriptor language: protected from the parent's entries,
// full control for the user, SYSTEM and the Administrators, inherited by what is made inside.
std::wstring private_folder_sddl(const std::wstring& user_sid);

// Creates the folder `path` (its parent must exist) with that access list. ERROR_ALREADY_EXISTS when the name exists.
DWORD create_private_folder(const std::wstring& path);

// Gives an existing folder of a trusted owner that access list, replacing every entry it had or inherited; refuses
// (ERROR_ACCESS_DENIED) a reparse point, a file, a folder of another owner, or one whose access the user may not set.
DWORD make_folder_private(const std::wstring& path);

}  // namespace tamsel::win
