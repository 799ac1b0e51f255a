#include "platform/win/win_security.h"

#include "platform/win/win_file.h"
#include "platform/win/win_path.h"

// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <vector>

namespace tamsel::win {

namespace {

DWORD last()
{
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

// This process's user, held in `buffer`; null when the token cannot be read.
PSID user_sid(std::vector<BYTE>& buffer, DWORD& error)
{
    return process_user_sid(GetCurrentProcess(), buffer, error);
}

// The user, SYSTEM, the Administrators and CREATOR OWNER (which stands for the user on what the user creates).
bool is_trusted_sid(PSID sid, PSID user)
{
    return EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinCreatorOwnerSid);
}

// Owners no unprivileged account but this user can give an object: the user, the Administrators (what an elevated
// run of the user makes) and SYSTEM.
bool owner_trusted(PSID owner, PSID user)
{
    return EqualSid(owner, user) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
           IsWellKnownSid(owner, WinLocalSystemSid);
}

// No entry lets anyone else put, change or remove files there; inherit-only entries count too, since they would
// apply to the installer written into the folder.
bool dacl_is_private(PACL dacl, PSID user)
{
    if (!dacl) return false;  // a null DACL grants everyone everything
    constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                         WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    ACL_SIZE_INFORMATION info{};
    if (!GetAclInformation(dacl, &info, static_cast<DWORD>(sizeof info), AclSizeInformation)) return false;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const BYTE type = static_cast<ACE_HEADER*>(ace)->AceType;
        if (type == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            if ((allowed->Mask & kWriteRights) != 0 && !is_trusted_sid(&allowed->SidStart, user)) return false;
        } else if (type == ACCESS_ALLOWED_OBJECT_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
                   type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE || type == ACCESS_ALLOWED_COMPOUND_ACE_TYPE) {
            return false;  // grants we do not read are not trusted
        }
    }
    return true;
}

// The user may do everything in the folder itself: an entry of the user's grants it and no entry denies anything. What
// the private list gives; a folder another owner made without it would be safe but of no use.
bool grants_user_full(PACL dacl, PSID user)
{
    ACL_SIZE_INFORMATION info{};
    if (!dacl || !GetAclInformation(dacl, &info, static_cast<DWORD>(sizeof info), AclSizeInformation)) return false;
    bool granted = false;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) return false;  // whom it reaches is not worked out
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const bool full = (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS || (allowed->Mask & GENERIC_ALL);
        if (full && EqualSid(&allowed->SidStart, user)) granted = true;
    }
    return granted;
}

// The folder itself, never a link's target, opened to read (and, when asked, to change) its access.
DWORD open_folder(const std::wstring& path, DWORD access, Handle& out, bool& is_folder)
{
    const HANDLE h = CreateFileW(extended(path).c_str(), access | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last();
    out = Handle(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(out.get(), &info)) return last();
    is_folder =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    return 0;
}

// The verdict on the folder behind `folder`, a handle with READ_CONTROL.
FolderStatus status_of(HANDLE folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) return {FolderSafety::Failed, rc, false};
    const FolderStatus status = security_verdict(descriptor);
    LocalFree(descriptor);
    return status;
}

// A security descriptor made from SDDL, freed when it goes.
struct Descriptor {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ~Descriptor() { LocalFree(sd); }
};

DWORD private_descriptor(Descriptor& out)
{
    DWORD error = 0;
    const std::wstring sid = current_user_sid(error);
    if (sid.empty()) return error;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(private_folder_sddl(sid).c_str(), SDDL_REVISION_1,
                                                              &out.sd, nullptr))
        return last();
    return 0;
}

}  // namespace

PSID process_user_sid(HANDLE process, std::vector<BYTE>& buffer, DWORD& error)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        error = last();
        return nullptr;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.assign(size, 0);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    error = ok ? 0 : last();
    CloseHandle(token);
    return ok ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

std::wstring current_user_sid(DWORD& error)
{
    std::vector<BYTE> buffer;
    const PSID sid = user_sid(buffer, error);
    if (!sid) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        error = last();
        return {};
    }
    std::wstring out(text);
    LocalFree(text);
    error = 0;
    return out;
}

FolderStatus folder_status(const std::wstring& path)
{
    Handle folder;
    bool is_folder = false;
    if (const DWORD error = open_folder(path, READ_CONTROL, folder, is_folder); error != 0) {
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {missing ? FolderSafety::Missing : FolderSafety::Failed, error, false};
    }
    if (!is_folder) return {FolderSafety::Unsafe, 0, false};
    return status_of(folder.get());
}

FolderStatus security_verdict(PSECURITY_DESCRIPTOR descriptor)
{
    DWORD error = 0;
    std::vector<BYTE> user_buffer;
    const PSID user = user_sid(user_buffer, error);
    if (!user) return {FolderSafety::Failed, error, false};
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return {FolderSafety::Failed, last(), false};
    const bool own = owner && EqualSid(owner, user);
    const bool trusted = owner && owner_trusted(owner, user);
    // The user's own folder may lack the user's entry: its owner can always set the list again.
    const bool safe = trusted && present && dacl_is_private(dacl, user) && (own || grants_user_full(dacl, user));
    return {safe ? FolderSafety::Private : FolderSafety::Unsafe, 0, trusted};
}

std::wstring private_folder_sddl(const std::wstring& user_sid)
{
    // P: protected, the parent's entries do not flow in. OICI: files and folders made inside inherit the entry.
    return L"D:P(A;OICI;FA;;;" + user_sid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

DWORD create_private_folder(const std::wstring& path)
{
    Descriptor descriptor;
    if (const DWORD error = private_descriptor(descriptor); error != 0) return error;
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor.sd;
    attributes.bInheritHandle = FALSE;
    return CreateDirectoryW(extended(path).c_str(), &attributes) ? 0 : last();
}

DWORD make_folder_private(const std::wstring& path)
{
    Handle folder;
    bool is_folder = false;
    // Judged and changed through one handle, so the folder judged is the folder changed.
    if (const DWORD error = open_folder(path, READ_CONTROL | WRITE_DAC, folder, is_folder); error != 0) return error;
    if (!is_folder || !status_of(folder.get()).owner_trusted) return ERROR_ACCESS_DENIED;
    Descriptor descriptor;
    if (const DWORD error = private_descriptor(descriptor); error != 0) return error;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.sd, &present, &dacl, &defaulted) || !present) return last();
    return SetSecurityInfo(folder.get(), SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                           nullptr);
}

DWORD object_owner_trusted(HANDLE object, bool& trusted)
{
    trusted = false;
    DWORD error = 0;
    std::vector<BYTE> user_buffer;
    const PSID user = user_sid(user_buffer, error);
    if (!user) return error;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    error = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &descriptor);
    if (error != ERROR_SUCCESS) return error;
    trusted = owner && owner_trusted(owner, user);
    LocalFree(descriptor);
    return 0;
}

}  // namespace tamsel::win
