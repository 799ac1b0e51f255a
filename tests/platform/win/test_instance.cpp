// One instance per user and session.

#include "check.h"
#include "fixture.h"

#include "platform/win/win_instance.h"
#include "platform/win/win_security.h"

#include <sddl.h>

#include <process.h>

using namespace tamsel::win;

namespace {

// Runs `body` on a thread of its own and waits for it: mutex ownership belongs to a thread.
template <typename F>
void on_other_thread(F body)
{
    struct Call {
        F* f;
        static unsigned __stdcall run(void* p)
        {
            (*static_cast<Call*>(p)->f)();
            return 0;
        }
    } call{&body};
    const HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Call::run, &call, 0, nullptr));
    CHECK(thread != nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace

TEST_CASE("instance: the name carries a digest of the user and the session")
{
    const std::wstring base = L"Qelvar.Tamsel.SingleInstance.v1";
    const std::wstring a = instance_name_for(base, L"S-1-5-21-100-200-300-1001", 1);
    CHECK_TEXT(a, instance_name_for(base, L"S-1-5-21-100-200-300-1001", 1));
    CHECK(a != instance_name_for(base, L"S-1-5-21-100-200-300-1002", 1));
    CHECK(a != instance_name_for(base, L"S-1-5-21-100-200-300-1001", 2));
    CHECK(a.rfind(base + L".", 0) == 0);
    CHECK(a.size() == base.size() + 1 + 16 + 1 + 1);
    CHECK(a.find(L"S-1-5") == std::wstring::npos);
    const std::wstring own = instance_name(base);
    CHECK(own.rfind(base + L".", 0) == 0 && own != base);
}

TEST_CASE("instance: a second take of the same name fails while the owner lives; another user's name is free")
{
    const std::wstring base = L"Tamsel.Test.Instance." + std::to_wstring(GetCurrentProcessId());
    DWORD error = 0;
    DWORD session = 0;
    CHECK(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    const std::wstring name = instance_name(base);
    CHECK_TEXT(name, instance_name_for(base, current_user_sid(error), session));
    InstanceMutex owner;
    CHECK(owner.take(name) == Ownership::Owner);
    Ownership second = Ownership::Failed;
    on_other_thread([&] {
        InstanceMutex other;
        second = other.take(name);
    });
    CHECK(second == Ownership::Taken);
    // The same base and session; only the user differs.
    on_other_thread([&] {
        InstanceMutex other;
        second = other.take(instance_name_for(base, L"S-1-5-21-9-9-9-1234", session));
    });
    CHECK(second == Ownership::Owner);
    owner.release();
    on_other_thread([&] {
        InstanceMutex other;
        second = other.take(name);
    });
    CHECK(second == Ownership::Owner);
}

TEST_CASE("instance: a mutex this process may not open, as an elevated run's, counts as taken, not as a failure")
{
    const std::wstring name = instance_name(L"Tamsel.Test.Denied." + std::to_wstring(GetCurrentProcessId()));
    // What an elevated run's default access list does to a normal run of the same user: it may not open the object.
    PSECURITY_DESCRIPTOR sd = nullptr;
    CHECK(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)", SDDL_REVISION_1, &sd, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, sd, FALSE};
    const HANDLE elevated = CreateMutexW(&attributes, TRUE, (L"Local\\" + name).c_str());
    LocalFree(sd);
    CHECK(elevated != nullptr);
    // This process is refused the object, as a normal run is refused an elevated run's.
    CHECK(CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str()) == nullptr);
    CHECK_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    Ownership state = Ownership::Failed;
    on_other_thread([&] {
        InstanceMutex other;
        state = other.take(name);
    });
    CHECK(state == Ownership::Taken);
    CloseHandle(elevated);
    InstanceMutex next;
    CHECK(next.take(name) == Ownership::Owner);
}

TEST_CASE("instance: an owner that ended without letting go leaves the mutex to the next start")
{
    const std::wstring name = instance_name(L"Tamsel.Test.Abandoned." + std::to_wstring(GetCurrentProcessId()));
    HANDLE kept = nullptr;
    on_other_thread([&] {
        // The owner's thread ends holding the mutex; a looker's handle keeps the object alive meanwhile.
        auto* owner = new InstanceMutex;
        CHECK(owner->take(name) == Ownership::Owner);
        kept = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    });
    InstanceMutex next;
    CHECK(next.take(name) == Ownership::Owner);
    CloseHandle(kept);
}

// Wine runs every program as one user in one session: a server of another user or session cannot be made here, so
// this shows the yes for a server of this user and the error for what is no pipe.
TEST_CASE("instance: a pipe whose server is this process is this user's; a handle that is no pipe cannot be told")
{
    const std::wstring name = L"\\\\.\\pipe\\Tamsel.Test.Peer." + std::to_wstring(GetCurrentProcessId());
    // A listening instance takes a client before the server waits for it (ConnectNamedPipe then says so).
    const Handle server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS,
                                         1, 0, 0, 0, nullptr));
    CHECK(server);
    const Handle client(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    CHECK(client);
    bool same = false;
    CHECK_EQ(pipe_server_is_this_user(client.get(), same), DWORD{0});
    CHECK(same);

    const std::wstring file = wintest::fresh_dir(L"peer") + L"\\plain";
    wintest::write_text(file, "x");
    const Handle plain(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    CHECK(plain);
    same = true;
    CHECK(pipe_server_is_this_user(plain.get(), same) != 0);
    CHECK(!same);
}

// The fallback for a server whose process or token is closed to this one reads the owner of the object through its
// handle. Wine keeps no owner on pipes, so events made with a given owner stand in; a pipe handle without
// READ_CONTROL shows the refusal.
TEST_CASE(
    "instance: an object owned by the user, the Administrators or SYSTEM reads as trusted, another owner not; "
    "without READ_CONTROL it cannot be told")
{
    DWORD error = 0;
    const std::wstring user = current_user_sid(error);
    CHECK(!user.empty());
    const struct {
        std::wstring owner;
        bool trusted;
    } rows[] = {{user, true}, {L"BA", true}, {L"SY", true}, {L"AN", false}, {L"WD", false}, {L"BU", false}};
    for (const auto& row : rows) {
        PSECURITY_DESCRIPTOR sd = nullptr;
        const std::wstring sddl = L"O:" + row.owner + L"D:(A;;GA;;;WD)";
        CHECK(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr));
        SECURITY_ATTRIBUTES attributes{sizeof attributes, sd, FALSE};
        const Handle event(CreateEventW(&attributes, FALSE, FALSE, nullptr));
        LocalFree(sd);
        CHECK(event);
        bool trusted = !row.trusted;
        CHECK_EQ(object_owner_trusted(event.get(), trusted), DWORD{0});
        CHECK_EQ(trusted, row.trusted);
    }

    const std::wstring name = L"\\\\.\\pipe\\Tamsel.Test.Owner." + std::to_wstring(GetCurrentProcessId());
    const Handle server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS,
                                         1, 0, 0, 0, nullptr));
    CHECK(server);
    const Handle blind(CreateFileW(name.c_str(), FILE_READ_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    CHECK(blind);
    bool trusted = true;
    CHECK(object_owner_trusted(blind.get(), trusted) != 0);
    CHECK(!trusted);
}
