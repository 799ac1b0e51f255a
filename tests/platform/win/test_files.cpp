// Replacing a file another program holds, flushing after the rename, hidden temporaries.

#include "check.h"
#include "fixture.h"
#include "recorder.h"

#include "platform/win/win_error.h"
#include "platform/win/win_file.h"

using namespace tamsel::win;

namespace {

// The temporary holding the new content and the target it is to replace, both in one fresh folder.
struct Pair {
    std::wstring temp;
    std::wstring target;
};

// An old target and a new temporary beside it. Wine shows every name that begins with a dot as hidden; `plain`
// names leave the hidden mark to the file's attributes alone.
Pair make_pair(const std::wstring& tag, bool hidden_temp = false, bool plain = false)
{
    const std::wstring dir = wintest::fresh_dir(tag);
    Pair p{dir + (plain ? L"\\设置.tmp" : L"\\.设置.tmp"), dir + L"\\设置.json"};
    wintest::write_text(p.target, "old");
    Handle file;
    CHECK_EQ(open_file(p.temp, Disposition::CreateNew, Sharing::All, hidden_temp, file), DWORD{0});
    CHECK_EQ(write_all(file.get(), "new", 3), DWORD{0});
    return p;
}

bool hidden(const std::wstring& path)
{
    return (wintest::attributes(path) & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// A rename reaches the layer as SetFileInformationByHandle with FileRenameInfo, and the recorder
// stores that class in access.
bool is_rename(const wintest::Call& call)
{
    return call.kind == wintest::Call::Kind::SetInformation && call.access == FileRenameInfo;
}

}  // namespace

TEST_CASE("replace: the plain MoveFileExW fails while another program holds the target")
{
    // A rename alone: a spreadsheet program's handle on the target makes every save fail at once.
    const Pair p = make_pair(L"movefile");
    // hold_open shares no deletion, so the bare rename cannot replace the target while the handle
    // lives.
    const HANDLE holder = wintest::hold_open(p.target);
    const BOOL moved =
        MoveFileExW(p.temp.c_str(), p.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // Read before CloseHandle, which could change the last-error value.
    const DWORD error = GetLastError();
    CloseHandle(holder);
    CHECK(!moved);
    CHECK(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED);
    // held_by_other must class this code as held, since replace_file would see the same one.
    CHECK(held_by_other(error, p.target));
}

TEST_CASE("replace: a target released within the retries is replaced")
{
    const Pair p = make_pair(L"released");
    HANDLE holder = wintest::hold_open(p.target);
    int waits = 0;
    // replace_file calls the lambda with the attempt number in place of each wait, and true lets
    // it try again. The second call closes the holder, so the next rename succeeds and waits ends
    // at 2.
    const DWORD error = replace_file(p.temp, p.target, [&](int attempt) {
        waits = attempt;
        if (attempt == 2) {
            CloseHandle(holder);  // the other program lets go during the second wait
            // Cleared so the CloseHandle below runs only if the lambda never closed it.
            holder = nullptr;
        }
        return true;
    });
    if (holder) CloseHandle(holder);
    CHECK_EQ(error, DWORD{0});
    CHECK_EQ(waits, 2);
    CHECK(wintest::read_text(p.target) == "new");
    CHECK(!wintest::exists(p.temp));
}

TEST_CASE("replace: a target held throughout gives the held-by-another-program code, old file whole")
{
    const Pair p = make_pair(L"held");
    const HANDLE holder = wintest::hold_open(p.target);
    int waits = 0;
    const DWORD error = replace_file(p.temp, p.target, [&](int attempt) {
        waits = attempt;
        // Returns false at attempt 4, so replace_file stops after four waits and gives
        // ERROR_HELD_BY_OTHER.
        return attempt < 4;
    });
    CHECK_EQ(error, ERROR_HELD_BY_OTHER);
    CHECK_EQ(waits, 4);
    CHECK(wintest::read_text(p.target) == "old");
    // A failed replace leaves both files as they were, so the same temporary can be tried again.
    CHECK(wintest::read_text(p.temp) == "new");
    // The real wait gives up after about a second.
    const ULONGLONG start = GetTickCount64();
    // With no wait function the default wait runs. The bounds of 500 and 5000 ms allow slow runs
    // while catching a wait that never stops.
    CHECK_EQ(replace_file(p.temp, p.target), ERROR_HELD_BY_OTHER);
    const ULONGLONG spent = GetTickCount64() - start;
    // Closed only after the timed call, so the default wait sees the target held throughout.
    CloseHandle(holder);
    CHECK(spent >= 500 && spent < 5000);
    CHECK(wintest::read_text(p.target) == "old");
}

TEST_CASE("replace: a temporary held by a scanner is waited for too")
{
    const Pair p = make_pair(L"source-held");
    // The temporary is opened with no deletion shared, so it cannot be renamed away until the
    // first wait closes the handle.
    HANDLE holder = CreateFileW(p.temp.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(holder != INVALID_HANDLE_VALUE);
    const DWORD error = replace_file(p.temp, p.target, [&](int) {
        CloseHandle(holder);
        holder = nullptr;
        return true;
    });
    if (holder) CloseHandle(holder);
    CHECK_EQ(error, DWORD{0});
    CHECK(wintest::read_text(p.target) == "new");
}

TEST_CASE("replace: a temporary held throughout gives the code that names it, and it stays hidden")
{
    // Plain names with hidden_temp set, so the hidden mark comes from the file's attributes alone.
    const Pair p = make_pair(L"source-stays", true, true);
    const HANDLE holder = CreateFileW(p.temp.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(holder != INVALID_HANDLE_VALUE);
    int waits = 0;
    const DWORD error = replace_file(p.temp, p.target, [&](int attempt) {
        waits = attempt;
        return attempt < 3;
    });
    CloseHandle(holder);
    // When the temporary is the one held, the code names it instead of ERROR_HELD_BY_OTHER.
    CHECK_EQ(error, ERROR_SOURCE_HELD_BY_OTHER);
    CHECK_EQ(waits, 3);
    CHECK(wintest::read_text(p.target) == "old");
    CHECK(hidden(p.temp));
}

TEST_CASE("replace: a denied rename is waited for while a handle or a pending deletion explains it, else refused")
{
    // The system's answers that Wine does not give (it opens any file for deletion and knows no pending deletion
    // that hides a file's attributes) come from the recorder, as Windows gives them.
    struct Row {
        const char* name;
        DWORD rename;      // the answer to the rename
        int denials;       // to how many renames (then it goes through)
        DWORD attributes;  // the answer to reading the target's attributes meanwhile (0: the real one)
        DWORD for_delete;  // the answer to opening the target for deletion meanwhile (0: the real one)
        DWORD result;
        int waits;
    };
    // A denial count no row reaches, since every wait function here stops at the third attempt.
    constexpr int kAlways = 1000;
    // Two rows traced. In the first, the real attributes read works and the DELETE probe is
    // denied, so the denial is returned with no wait. In "deletion pending, then done", the
    // attributes read gives ERROR_DELETE_PENDING, so one wait follows and the second rename goes
    // through.
    const Row rows[] = {
        {"no right to delete the target", ERROR_ACCESS_DENIED, kAlways, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 0},
        {"a handle sharing deletion, closed", ERROR_ACCESS_DENIED, 2, 0, 0, 0, 2},
        {"a handle sharing deletion, kept", ERROR_ACCESS_DENIED, kAlways, 0, 0, ERROR_HELD_BY_OTHER, 3},
        {"a handle sharing no deletion", ERROR_ACCESS_DENIED, kAlways, 0, ERROR_SHARING_VIOLATION, ERROR_HELD_BY_OTHER,
         3},
        {"deletion pending, attributes denied", ERROR_ACCESS_DENIED, kAlways, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
         ERROR_HELD_BY_OTHER, 3},
        {"deletion pending, then done", ERROR_ACCESS_DENIED, 1, ERROR_DELETE_PENDING, ERROR_ACCESS_DENIED, 0, 1},
        {"a mapped file", ERROR_USER_MAPPED_FILE, kAlways, 0, 0, ERROR_HELD_BY_OTHER, 3},
        {"a lock, released", ERROR_LOCK_VIOLATION, 2, 0, 0, 0, 2},
        {"no room", ERROR_DISK_FULL, kAlways, 0, 0, ERROR_DISK_FULL, 0},
    };
    for (const Row& row : rows) {
        // A failure names the row and the line of the failed check.
        const auto expect = [&](bool ok, int line, const char* what) {
            if (!ok) wintest::fail(__FILE__, line, std::string(row.name) + ": " + what);
        };
        const Pair p = make_pair(L"denied");
        int renames = 0;
        DWORD probe_share = 0;
        // Renames are counted across attempts. The target's probes are answered only between the
        // first rename and the last denied one, so real calls before and after pass untouched.
        wintest::Recorder recorder([&](wintest::Call& call) -> DWORD {
            if (is_rename(call)) return ++renames <= row.denials ? row.rename : 0;
            if (renames == 0 || renames > row.denials || !wintest::same_file(call.path, p.target)) return 0;
            if (call.kind == wintest::Call::Kind::Attributes) return row.attributes;
            if (call.kind == wintest::Call::Kind::CreateFile && call.access == DELETE) {
                // probe_share stays 0 unless a DELETE open is made, so the check at the end also
                // proves the probe happened.
                probe_share = call.share;
                return row.for_delete;
            }
            return 0;
        });
        int waits = 0;
        const DWORD error = replace_file(p.temp, p.target, [&](int attempt) {
            waits = attempt;
            return attempt < 3;
        });
        expect(error == row.result, __LINE__, ("result " + std::to_string(error)).c_str());
        expect(waits == row.waits, __LINE__, ("waits " + std::to_string(waits)).c_str());
        // A failing row must leave the old target and the temporary. A succeeding one must leave
        // the new content and no temporary.
        expect(wintest::read_text(p.target) == (row.result == 0 ? "new" : "old"), __LINE__, "target");
        expect(wintest::exists(p.temp) == (row.result != 0), __LINE__, "temporary");
        if (row.rename == ERROR_ACCESS_DENIED && row.attributes == 0)
            expect(probe_share == (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE), __LINE__,
                   "opened for deletion with every sharing allowed");
    }
}

TEST_CASE("replace: a read-only target or a folder is refused at once, not waited for")
{
    // Windows refuses to rename over a read-only file; Wine allows it, so the decision is checked on its own, then
    // with Windows' answer to the rename given by the recorder, and with a folder in the target's place.
    const Pair p = make_pair(L"readonly");
    // ACCESS_DENIED on a read-only target is the file's own refusal, not a holder. On a normal
    // file it may be a holder.
    SetFileAttributesW(p.target.c_str(), FILE_ATTRIBUTE_READONLY);
    CHECK(!held_by_other(ERROR_ACCESS_DENIED, p.target));
    SetFileAttributesW(p.target.c_str(), FILE_ATTRIBUTE_NORMAL);
    CHECK(held_by_other(ERROR_ACCESS_DENIED, p.target));
    // A missing target cannot be held, so ACCESS_DENIED is not put down to a holder. A sharing
    // violation counts as held whatever the name.
    CHECK(!held_by_other(ERROR_ACCESS_DENIED, p.target + L".missing"));
    CHECK(held_by_other(ERROR_SHARING_VIOLATION, p.target + L".missing"));
    CHECK(held_by_other(ERROR_LOCK_VIOLATION, p.target));
    CHECK(held_by_other(ERROR_USER_MAPPED_FILE, p.target));
    CHECK(!held_by_other(ERROR_DISK_FULL, p.target));
    SetFileAttributesW(p.target.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        // Denies each rename as Windows does for a read-only target. tries staying 0 shows the
        // refusal came without a wait.
        wintest::Recorder recorder(
            [](wintest::Call& call) { return is_rename(call) ? DWORD{ERROR_ACCESS_DENIED} : 0; });
        int tries = 0;
        CHECK_EQ(replace_file(p.temp, p.target, [&](int) { return ++tries < 3; }), DWORD{ERROR_ACCESS_DENIED});
        CHECK_EQ(tries, 0);
    }
    SetFileAttributesW(p.target.c_str(), FILE_ATTRIBUTE_NORMAL);
    CHECK(wintest::read_text(p.target) == "old");

    const std::wstring folder = p.target + L".d";
    CHECK(CreateDirectoryW(folder.c_str(), nullptr));
    // A folder in the target's place is not held. The real rename onto it fails with another code,
    // with no wait, and the temporary stays.
    CHECK(!held_by_other(ERROR_ACCESS_DENIED, folder));
    int waits = 0;
    const DWORD error = replace_file(p.temp, folder, [&](int) {
        ++waits;
        return true;
    });
    CHECK(error != 0 && error != ERROR_HELD_BY_OTHER);
    CHECK_EQ(waits, 0);
    CHECK(wintest::exists(p.temp));
}

TEST_CASE("replace: a missing temporary is reported as such")
{
    const std::wstring dir = wintest::fresh_dir(L"missing");
    // Neither file exists. Retries would be allowed, but the result must be ERROR_FILE_NOT_FOUND.
    CHECK_EQ(replace_file(dir + L"\\none.tmp", dir + L"\\x.json", [](int) { return true; }),
             DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_CASE("hidden: our temporaries are hidden, the replaced target is not")
{
    const Pair p = make_pair(L"hidden", true);
    CHECK((wintest::attributes(p.temp) & FILE_ATTRIBUTE_HIDDEN) != 0);
    // The rename must not carry the temporary's hidden mark to the target.
    CHECK_EQ(replace_file(p.temp, p.target), DWORD{0});
    CHECK((wintest::attributes(p.target) & FILE_ATTRIBUTE_HIDDEN) == 0);
    CHECK(wintest::read_text(p.target) == "new");
}

TEST_CASE("hidden: a temporary keeps its mark until its rename succeeds; a target the user hid stays hidden")
{
    const Pair p = make_pair(L"marks", true, true);
    CHECK(hidden(p.temp));
    const HANDLE holder = wintest::hold_open(p.target);
    // Gives up after two waits, leaving the temporary in place to check its mark.
    CHECK_EQ(replace_file(p.temp, p.target, [](int attempt) { return attempt < 2; }), ERROR_HELD_BY_OTHER);
    CloseHandle(holder);
    CHECK(hidden(p.temp));
    CHECK(!hidden(p.target));
    CHECK_EQ(replace_file(p.temp, p.target), DWORD{0});
    CHECK(!hidden(p.target));
    // The user's own hidden file stays hidden once replaced, by a hidden temporary or by a plain one.
    for (const bool temp_hidden : {true, false}) {
        const Pair q = make_pair(L"user-hidden", temp_hidden, true);
        // Sets the hidden mark as the user would, replacing the target's other attributes.
        CHECK(SetFileAttributesW(q.target.c_str(), FILE_ATTRIBUTE_HIDDEN));
        CHECK_EQ(replace_file(q.temp, q.target), DWORD{0});
        CHECK(hidden(q.target));
        CHECK(wintest::read_text(q.target) == "new");
    }
}

TEST_CASE("hidden: an existing temporary is emptied and hidden in place; a link at its name is opened and refused")
{
    const std::wstring dir = wintest::fresh_dir(L"truncate");
    const std::wstring temp = dir + L"\\.汇总.xlsx.0123456789ab.tmp";
    wintest::write_text(temp, "what the library wrote");
    Handle file;
    // Opening an existing file without truncation keeps its content through a flush.
    CHECK_EQ(open_file(temp, Disposition::Existing, Sharing::All, false, file), DWORD{0});
    CHECK_EQ(flush(file.get()), DWORD{0});
    file.reset();
    CHECK(wintest::read_text(temp) == "what the library wrote");
    // Truncate empties the file in place and sets the hidden mark asked for.
    CHECK_EQ(open_file(temp, Disposition::Truncate, Sharing::All, true, file), DWORD{0});
    file.reset();
    CHECK(wintest::read_text(temp).empty());
    CHECK((wintest::attributes(temp) & FILE_ATTRIBUTE_HIDDEN) != 0);
    // Emptied again while hidden: the plain CREATE_ALWAYS that Windows refuses over a hidden file is never used.
    CHECK_EQ(open_file(temp, Disposition::Truncate, Sharing::All, true, file), DWORD{0});
    file.reset();
    // CreateNew never overwrites, so the file above gives ERROR_FILE_EXISTS.
    CHECK_EQ(open_file(temp, Disposition::CreateNew, Sharing::All, true, file), DWORD{ERROR_FILE_EXISTS});
    // Truncate does not create a missing file, and a folder is refused.
    CHECK_EQ(open_file(dir + L"\\none", Disposition::Truncate, Sharing::All, true, file), DWORD{ERROR_FILE_NOT_FOUND});
    CHECK(open_file(dir, Disposition::Truncate, Sharing::All, true, file) != 0);

    // Wine makes no links (CreateSymbolicLinkW does nothing, the host's look like plain files): the entry must be
    // opened as itself, and one that reports itself a reparse point, as a link does on Windows, is refused whole.
    wintest::write_text(temp, "kept");
    // Every information query on the temporary now reports a reparse point on top of its real
    // attributes.
    wintest::Recorder recorder([&](wintest::Call& call) -> DWORD {
        if (call.kind == wintest::Call::Kind::Information && wintest::same_file(call.path, temp))
            call.reported = FILE_ATTRIBUTE_REPARSE_POINT;
        return 0;
    });
    // Both dispositions fail with ERROR_INVALID_PARAMETER and leave the Handle empty. The content
    // staying "kept" shows nothing was truncated.
    CHECK_EQ(open_file(temp, Disposition::Truncate, Sharing::All, true, file), DWORD{ERROR_INVALID_PARAMETER});
    CHECK_EQ(open_file(temp, Disposition::Existing, Sharing::All, false, file), DWORD{ERROR_INVALID_PARAMETER});
    CHECK(!file);
    CHECK(wintest::read_text(temp) == "kept");
    int opens = 0;
    // Every CreateFile made under the recorder must carry FILE_FLAG_OPEN_REPARSE_POINT, so a link
    // is opened as itself. Two opens means one per refused call.
    for (const wintest::Call& call : recorder.calls()) {
        if (call.kind != wintest::Call::Kind::CreateFile) continue;
        ++opens;
        CHECK((call.flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0);
    }
    CHECK_EQ(opens, 2);
}

TEST_CASE("entries: a fixed temporary's leftover goes, read-only or not; a rename never replaces")
{
    const std::wstring dir = wintest::fresh_dir(L"entries");
    const std::wstring temp = dir + L"\\settings.tmp";
    wintest::write_text(temp, "stale");
    // remove_entry must succeed with both read-only and hidden set.
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    CHECK_EQ(remove_entry(temp), DWORD{0});
    CHECK(!wintest::exists(temp));
    // A second removal reports the missing file, not success.
    CHECK_EQ(remove_entry(temp), DWORD{ERROR_FILE_NOT_FOUND});
    // A folder is not removed.
    CHECK(remove_entry(dir) != 0);
    CHECK(wintest::exists(dir));

    const std::wstring a = dir + L"\\a.jpg";
    const std::wstring b = dir + L"\\b.jpg";
    wintest::write_text(a, "a");
    wintest::write_text(b, "b");
    // rename_new never replaces: either existing-file code is accepted, and b keeps its content.
    const DWORD clash = rename_new(a, b);
    CHECK(clash == ERROR_ALREADY_EXISTS || clash == ERROR_FILE_EXISTS);
    CHECK(wintest::read_text(b) == "b");
    CHECK_EQ(rename_new(a, dir + L"\\c.jpg"), DWORD{0});
    CHECK(wintest::read_text(dir + L"\\c.jpg") == "a");
}

TEST_CASE("owned: a held temporary cannot be swept; published, it shows under its final name")
{
    const std::wstring dir = wintest::fresh_dir(L"owned");
    const std::wstring part = dir + L"\\.0123-42.part";
    const std::wstring final_name = dir + L"\\2026-03-01_寝室_检查照片_v01.jpg";
    Handle file;
    CHECK_EQ(open_file(part, Disposition::CreateNew, Sharing::ReadOnly, true, file), DWORD{0});
    CHECK((wintest::attributes(part) & FILE_ATTRIBUTE_HIDDEN) != 0);
    // While this handle is open, remove_unowned must decline the file.
    CHECK(!remove_unowned(part));
    CHECK_EQ(write_all(file.get(), "jpeg", 4), DWORD{0});
    CHECK_EQ(flush(file.get()), DWORD{0});
    // publish moves the open file to final_name and drops its hidden mark, and the handle stays
    // open under the new name.
    CHECK_EQ(publish(file.get(), final_name), DWORD{0});
    CHECK((wintest::attributes(final_name) & FILE_ATTRIBUTE_HIDDEN) == 0);
    CHECK(!remove_unowned(final_name));  // still held under the new name
    // Never over an existing entry; the file stays a hidden temporary then.
    const std::wstring other = dir + L"\\.other.part";
    Handle second;
    CHECK_EQ(open_file(other, Disposition::CreateNew, Sharing::ReadOnly, true, second), DWORD{0});
    // publish onto an existing name fails and leaves the second file hidden under its temporary
    // name.
    const DWORD clash = publish(second.get(), final_name);
    CHECK(clash == ERROR_ALREADY_EXISTS || clash == ERROR_FILE_EXISTS);
    CHECK((wintest::attributes(other) & FILE_ATTRIBUTE_HIDDEN) != 0);
    // Closing the handle then removes the file, as the check below shows.
    CHECK_EQ(delete_on_close(second.get()), DWORD{0});
    second.reset();
    CHECK(!wintest::exists(other));
    file.reset();
    CHECK(wintest::read_text(final_name) == "jpeg");
    // publish moved the file away, so no entry is left under the part name.
    CHECK(remove_unowned(part) == false);  // gone already
    // A file with no open handle stands for a leftover and is removed.
    wintest::write_text(part, "left by a killed writer");
    CHECK(remove_unowned(part));
    CHECK(!remove_unowned(dir));  // a folder is never swept
}

TEST_CASE("flush: the file's handle after the rename, then its folder")
{
    {
        const Pair p = make_pair(L"flush-order");
        // The folder is the target's path up to its last backslash.
        const std::wstring folder = p.target.substr(0, p.target.rfind(L'\\'));
        // With no answer, each call goes through and is only logged.
        wintest::Recorder recorder;
        CHECK_EQ(replace_file(p.temp, p.target), DWORD{0});
        CHECK_EQ(flush_folder(folder), DWORD{0});
        // In this order: the rename, a flush of the renamed file, a flush of its folder.
        int step = 0;
        // Each step must be found after the one before, with other calls allowed in between, so
        // the order is checked without fixing every call.
        for (const wintest::Call& call : recorder.calls()) {
            if (step == 0 && is_rename(call) && call.error == 0 && wintest::same_file(call.rename_to, p.target))
                step = 1;
            else if (step == 1 && call.kind == wintest::Call::Kind::Flush && !call.folder &&
                     wintest::same_file(call.path, p.target))
                step = 2;
            else if (step == 2 && call.kind == wintest::Call::Kind::Flush && call.folder &&
                     wintest::same_file(call.path, folder))
                step = 3;
        }
        CHECK_EQ(step, 3);
    }

    const std::wstring dir = wintest::fresh_dir(L"flush");
    CHECK_EQ(flush_folder(dir), DWORD{0});
    const DWORD missing = flush_folder(dir + L"\\none");
    // Either not-found code is accepted for a missing folder.
    CHECK(missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND);
    // flush_file reports a missing file, while delete_file on one returns 0.
    CHECK_EQ(flush_file(dir + L"\\none"), DWORD{ERROR_FILE_NOT_FOUND});
    CHECK_EQ(delete_file(dir + L"\\none"), DWORD{0});
}
