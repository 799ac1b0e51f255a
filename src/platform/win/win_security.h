#pragma once

// The current user's identity and folders that must stay the user's alone (where a verified installer waits to be
// started): the counterpart of a folder of mode 0700.

#include <windows.h>

#include <string>

namespace tamsel::win {

// The SID of the user this process runs as, in its text form ("S-1-5-21-..."); empty when the token cannot be read
// (`error` then holds the code).
std::wstring current_user_sid(DWORD& error);

enum class FolderSafety {
    Private,  // a real folder, owned by the user (or by the Administrators the user belongs to), nobody else may write
    Missing,  // nothing of that name
    Unsafe,   // a link or other reparse point, a file, another owner, or an entry that lets others write
    Failed,   // could not be looked at
};
struct FolderStatus {
    FolderSafety safety = FolderSafety::Failed;
    DWORD error = 0;     // for Missing and Failed
    bool owned = false;  // the user owns it (so may set its access again)
};

// Judges `path` itself, never what a link there points to. No access entry may grant write access to anyone but the
// user, SYSTEM, the Administrators and CREATOR OWNER; a missing access list (everyone everything) is unsafe.
FolderStatus folder_status(const std::wstring& path);

// The access list of a private folder, in the security descriptor language: protected from the parent's entries,
// full control for the user, SYSTEM and the Administrators, inherited by what is made inside.
std::wstring private_folder_sddl(const std::wstring& user_sid);

// Creates the folder `path` (its parent must exist) with that access list. ERROR_ALREADY_EXISTS when the name exists.
DWORD create_private_folder(const std::wstring& path);

// Gives an existing folder that the user owns that access list, replacing every entry it had or inherited; refuses
// (ERROR_ACCESS_DENIED) a reparse point, a file or a folder of another owner.
DWORD make_folder_private(const std::wstring& path);

}  // namespace tamsel::win
