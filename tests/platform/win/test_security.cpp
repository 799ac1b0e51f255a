// The update download folder: the user's alone, whatever its parent lets others do.

#include "check.h"
#include "fixture.h"

#include "platform/win/win_path.h"
#include "platform/win/win_security.h"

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

TEST_CASE("private folder: made with its own access list under a shared parent, nobody else may write")
{
    const std::wstring parent = shared_parent();
    CHECK(folder_status(parent).safety == FolderSafety::Unsafe);
    const std::wstring dir = parent + L"\\QelvarTamselUpdates";
    CHECK_EQ(create_private_folder(dir), DWORD{0});
    CHECK(folder_status(dir).safety == FolderSafety::Private);
    CHECK_EQ(create_private_folder(dir), DWORD{ERROR_ALREADY_EXISTS});
}

TEST_CASE("private folder: an unsafe folder the user owns is repaired, the check still refuses before")
{
    const std::wstring dir = wintest::fresh_dir(L"repair");
    open_to_everyone(dir);
    const FolderStatus before = folder_status(dir);
    CHECK(before.safety == FolderSafety::Unsafe);
    CHECK(before.owned);
    CHECK_EQ(make_folder_private(dir), DWORD{0});
    CHECK(folder_status(dir).safety == FolderSafety::Private);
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
