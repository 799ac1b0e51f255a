// The update download folder: the user's alone, whatever its parent lets others do.

#include "check.h"
#include "fixture.h"

#include "platform/win/win_file.h"
#include "platform/win/win_path.h"
#include "platform/win/win_security.h"

#include <string>

// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

using namespace tamsel::win;

namespace {

// Gives `dir` the access of a folder like C:\Temp on a shared machine: everyone may write. (Wine keeps no access
// lists of its own: it maps them to the Unix mode, so it neither inherits entries nor keeps the protected mark.)
void open_to_everyone(const std::wstring& dir)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    CHECK(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    CHECK(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    const DWORD rc = SetNamedSecurityInfoW(const_cast<wchar_t*>(dir.c_str()), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, dacl, nullptr);
    LocalFree(sd);
    CHECK_EQ(rc, DWORD{0});
}

std::wstring shared_parent()
{
    const std::wstring dir = wintest::fresh_dir(L"shared");
    open_to_everyone(dir);
    return dir;
}

std::wstring own_sid()
{
    DWORD error = 0;
    const std::wstring sid = current_user_sid(error);
    CHECK_EQ(error, DWORD{0});
    return sid;
}

// The access list stored for `path`, read back from the file system: the SIDs of its entries other than the user,
// SYSTEM and the Administrators, as SDDL (empty when there are none).
std::wstring outside_entries(const std::wstring& path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    PACL dacl = nullptr;
    CHECK_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                   nullptr, &sd),
             DWORD{0});
    PSID user = nullptr;
    CHECK(ConvertStringSidToSidW(own_sid().c_str(), &user));
    std::wstring outside = dacl ? L"" : L"(no access list)";
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        CHECK(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        if (EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) ||
            IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
            continue;
        wchar_t* text = nullptr;
        CHECK(ConvertSidToStringSidW(sid, &text));
        outside += L"(" + std::wstring(text) + L")";
        LocalFree(text);
    }
    LocalFree(user);
    LocalFree(sd);
    return outside;
}

// The verdict on a descriptor written in SDDL.
FolderStatus verdict(const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        wintest::fail(__FILE__, __LINE__, "bad SDDL " + wintest::narrow(sddl));
    const FolderStatus status = security_verdict(sd);
    LocalFree(sd);
    return status;
}

}  // namespace

TEST_CASE("private folder: the access list names the user, SYSTEM and the Administrators only, protected")
{
    CHECK_TEXT(private_folder_sddl(L"S-1-5-21-1-2-3-1001"),
               L"D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    DWORD error = 1;
    const std::wstring sid = current_user_sid(error);
    CHECK_EQ(error, DWORD{0});
    CHECK(sid.rfind(L"S-1-5-", 0) == 0);
}

TEST_CASE("private folder: the descriptor it is made with is protected from the parent's entries")
{
    DWORD error = 0;
    PSECURITY_DESCRIPTOR sd = nullptr;
    CHECK(ConvertStringSecurityDescriptorToSecurityDescriptorW(private_folder_sddl(current_user_sid(error)).c_str(),
                                                               SDDL_REVISION_1, &sd, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    CHECK(GetSecurityDescriptorControl(sd, &control, &revision));
    LocalFree(sd);
    CHECK((control & SE_DACL_PROTECTED) != 0);
}

// Wine maps an access list to the Unix mode and back, keeping neither the protected mark nor the Administrators'
// entry, so what it shows is whether anyone else got an entry.
TEST_CASE(
    "private folder: made under a shared parent, its stored access list names nobody but the user, SYSTEM and "
    "the Administrators")
{
    const std::wstring parent = shared_parent();
    CHECK(folder_status(parent).safety == FolderSafety::Unsafe);
    // What default security gives here, so that the read-back below can tell the two apart.
    CHECK(CreateDirectoryW((parent + L"\\default").c_str(), nullptr));
    CHECK(!outside_entries(parent + L"\\default").empty());

    const std::wstring dir = parent + L"\\QelvarTamselUpdates";
    CHECK_EQ(create_private_folder(dir), DWORD{0});
    CHECK_TEXT(outside_entries(dir), L"");
    CHECK(folder_status(dir).safety == FolderSafety::Private);
    CHECK_EQ(create_private_folder(dir), DWORD{ERROR_ALREADY_EXISTS});
}

TEST_CASE("private folder: an unsafe folder the user owns is repaired, the check still refuses before")
{
    const std::wstring dir = wintest::fresh_dir(L"repair");
    open_to_everyone(dir);
    const FolderStatus before = folder_status(dir);
    CHECK(before.safety == FolderSafety::Unsafe);
    CHECK(before.owner_trusted);
    CHECK_EQ(make_folder_private(dir), DWORD{0});
    // Read back, others may no longer write (Wine keeps their read and the group's bits on a change of the list).
    CHECK(folder_status(dir).safety == FolderSafety::Private);
}

// Wine stores no owner but the user (setting another one succeeds and changes nothing), so the owners an elevated
// run or the system leave are judged from their descriptors.
TEST_CASE(
    "private folder: judged from its descriptor, the private list under the user, the Administrators or SYSTEM is "
    "safe; another owner, a list that lets others write, or one that leaves the user out is not")
{
    const std::wstring user = own_sid();
    const std::wstring private_list = private_folder_sddl(user).substr(2);  // without "D:"
    struct Row {
        const wchar_t* name;
        std::wstring sddl;
        FolderSafety safety;
        bool owner_trusted;
    };
    const Row rows[] = {
        {L"the user's", L"O:" + user + L"D:" + private_list, FolderSafety::Private, true},
        {L"an elevated run's", L"O:BAD:" + private_list, FolderSafety::Private, true},
        {L"the system's", L"O:SYD:" + private_list, FolderSafety::Private, true},
        {L"an elevated run's, readable by everyone",
         L"O:BAD:P(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)", FolderSafety::Private, true},
        {L"an elevated run's, the user left out", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", FolderSafety::Unsafe,
         true},
        {L"the system's, the user denied", L"O:SYD:P(D;;0x2;;;" + user + L")" + private_list.substr(1),
         FolderSafety::Unsafe, true},
        {L"another account's", L"O:S-1-5-21-1-2-3-1234D:" + private_list, FolderSafety::Unsafe, false},
        {L"an elevated run's, open to all", L"O:BAD:P(A;OICI;FA;;;WD)", FolderSafety::Unsafe, true},
        {L"the user's, another may write", L"O:" + user + L"D:(A;;FA;;;" + user + L")(A;;0x2;;;S-1-5-21-1-2-3-1234)",
         FolderSafety::Unsafe, true},
        {L"the user's, others inherit writes", L"O:" + user + L"D:(A;OICIIO;GA;;;AU)", FolderSafety::Unsafe, true},
    };
    for (const Row& row : rows) {
        const FolderStatus status = verdict(row.sddl);
        if (status.safety != row.safety || status.owner_trusted != row.owner_trusted)
            wintest::fail(__FILE__, __LINE__,
                          wintest::narrow(row.name) + ": safety " + std::to_string(int(status.safety)) +
                              ", owner trusted " + std::to_string(status.owner_trusted));
    }
    // No access list at all lets everyone do everything. (Wine's SDDL reader makes an empty list of
    // "D:NO_ACCESS_CONTROL", so the descriptor is built by hand.)
    SECURITY_DESCRIPTOR open{};
    PSID owner = nullptr;
    CHECK(ConvertStringSidToSidW(user.c_str(), &owner));
    CHECK(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    CHECK(SetSecurityDescriptorOwner(&open, owner, FALSE));
    CHECK(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    const FolderSafety safety = security_verdict(&open).safety;
    LocalFree(owner);
    CHECK(safety == FolderSafety::Unsafe);
}

// The steps the update download takes with a folder it can neither use nor repair.
TEST_CASE(
    "private folder: an entry the repair refuses moves aside by a rename that never replaces, whole, and a "
    "fresh private folder takes its name")
{
    const std::wstring parent = wintest::fresh_dir(L"aside");
    const std::wstring dir = parent + L"\\QelvarTamselUpdates";
    wintest::write_text(dir, "not a folder");
    CHECK(folder_status(dir).safety == FolderSafety::Unsafe);
    CHECK_EQ(make_folder_private(dir), DWORD{ERROR_ACCESS_DENIED});
    wintest::write_text(parent + L"\\taken", "");
    CHECK_EQ(rename_new(dir, parent + L"\\taken"), DWORD{ERROR_ALREADY_EXISTS});
    CHECK_EQ(rename_new(dir, parent + L"\\aside-1"), DWORD{0});
    CHECK(wintest::read_text(parent + L"\\aside-1") == "not a folder");

    // A folder goes aside with its content and its own access list.
    CHECK_EQ(create_private_folder(dir), DWORD{0});
    open_to_everyone(dir);
    wintest::write_text(dir + L"\\old-setup.exe", "old");
    CHECK_EQ(rename_new(dir, parent + L"\\aside-2"), DWORD{0});
    CHECK(wintest::read_text(parent + L"\\aside-2\\old-setup.exe") == "old");
    CHECK(folder_status(parent + L"\\aside-2").safety == FolderSafety::Unsafe);

    CHECK_EQ(create_private_folder(dir), DWORD{0});
    CHECK(folder_status(dir).safety == FolderSafety::Private);
    CHECK_TEXT(outside_entries(dir), L"");
}

TEST_CASE("private folder: a file and a missing name are told apart")
{
    const std::wstring dir = wintest::fresh_dir(L"kinds");
    wintest::write_text(dir + L"\\file", "x");
    CHECK(folder_status(dir + L"\\file").safety == FolderSafety::Unsafe);
    CHECK_EQ(make_folder_private(dir + L"\\file"), DWORD{ERROR_ACCESS_DENIED});
    const FolderStatus missing = folder_status(dir + L"\\none");
    CHECK(missing.safety == FolderSafety::Missing);
    CHECK_EQ(missing.error, DWORD{ERROR_FILE_NOT_FOUND});
    CHECK(folder_status(dir + L"\\none\\deeper").safety == FolderSafety::Missing);
}
