// Extended paths: the layer's own calls are not held to MAX_PATH.

#include "check.h"
#include "fixture.h"
#include "recorder.h"

#include "platform/win/win_file.h"
#include "platform/win/win_path.h"

using namespace tamsel::win;

TEST_CASE("paths: the extended form of each kind of absolute path")
{
    struct Row {
        const wchar_t* in;
        const wchar_t* out;
    };
    for (const Row& row :
         {Row{L"C:\\a\\汇总.xlsx", L"\\\\?\\C:\\a\\汇总.xlsx"}, Row{L"c:/a", L"\\\\?\\c:/a"},
          Row{L"\\\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"}, Row{L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},
          Row{L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"}, Row{L"a\\b", L""}, Row{L"C:a", L""}, Row{L"\\a", L""}})
        CHECK_TEXT(extended_form(row.in), row.out);
}

// extended, unlike extended_form, resolves . and .., turns / into \, and makes relative paths
// absolute against the current directory.
TEST_CASE("paths: made absolute and normalised before the prefix")
{
    CHECK_TEXT(extended(L"C:/x/./y/../档案"), L"\\\\?\\C:\\x\\档案");
    CHECK_TEXT(extended(L"\\\\server/share/a/../b"), L"\\\\?\\UNC\\server\\share\\b");
    wchar_t current[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring expected = std::wstring(L"\\\\?\\") + current;
    // The current directory ends in a backslash only at a root such as C:\, so one is added just
    // when it is missing.
    if (expected.back() != L'\\') expected += L'\\';
    CHECK_TEXT(extended(L"rel\\a.txt"), expected + L"rel\\a.txt");
}

TEST_CASE("paths: the folder of a path")
{
    // A trailing separator is ignored, a root keeps its backslash, and a bare name gives ".".
    CHECK_TEXT(parent_of(L"C:\\a\\b.txt"), L"C:\\a");
    CHECK_TEXT(parent_of(L"C:\\b.txt"), L"C:\\");
    CHECK_TEXT(parent_of(L"\\\\?\\C:\\b.txt"), L"\\\\?\\C:\\");
    CHECK_TEXT(parent_of(L"C:/a/b/"), L"C:/a");
    CHECK_TEXT(parent_of(L"b.txt"), L".");
}

TEST_CASE("paths: files far beyond MAX_PATH, Chinese names, reach every call of the layer in extended form")
{
    // The archive's folders reach root + 144 characters and its names 153; an export's temporary is 18 longer than
    // its target.
    std::wstring dir = wintest::fresh_dir(L"long");
    // Levels are added until the folder passes 300 characters; each is created through extended,
    // since the plain path is already past MAX_PATH.
    for (int i = 0; dir.size() < 300; ++i) {
        dir += L"\\照片档案文件夹第" + std::to_wstring(i) + L"层_班级信息_三项竞赛记录表";
        CHECK(CreateDirectoryW(extended(dir).c_str(), nullptr));
    }
    // 153 characters (the host's file system below Wine counts 255 bytes of UTF-8, so not all of them Chinese).
    const std::wstring name = std::wstring(40, L'汇') + std::wstring(108, L'x') + L".xlsx";
    const std::wstring target = dir + L"\\" + name;
    // Over the target this adds "." (1) and ".0123456789ab.tmp" (17): the 18 characters above.
    const std::wstring temp = dir + L"\\." + name + L".0123456789ab.tmp";
    CHECK(target.size() > MAX_PATH && temp.size() > target.size());
    // Wine holds no path to MAX_PATH; Windows without the long-path policy holds every name not in extended form.
    wintest::Recorder recorder;
    Handle file;
    CHECK_EQ(open_file(temp, Disposition::CreateNew, Sharing::All, true, file), DWORD{0});
    CHECK_EQ(write_all(file.get(), "new", 3), DWORD{0});
    CHECK_EQ(flush(file.get()), DWORD{0});
    // The handle is closed before the temporary takes the target's name.
    file.reset();
    CHECK_EQ(replace_file(temp, target), DWORD{0});
    CHECK(wintest::read_text(extended(target)) == "new");
    CHECK_EQ(flush_folder(dir), DWORD{0});
    CHECK_EQ(flush_file(target), DWORD{0});
    CHECK_EQ(delete_file(target), DWORD{0});
    CHECK(!wintest::exists(extended(target)));
    int names = 0;
    // Only CreateFile and Attributes calls give their path, and any call may give a rename target;
    // empty names are skipped.
    for (const wintest::Call& call : recorder.calls()) {
        for (const std::wstring& name :
             {call.kind == wintest::Call::Kind::CreateFile || call.kind == wintest::Call::Kind::Attributes
                  ? call.path
                  : std::wstring(),
              call.rename_to}) {
            if (name.empty()) continue;
            ++names;
            if (name.rfind(L"\\\\?\\", 0) != 0)
                wintest::fail(__FILE__, __LINE__, "not extended: " + wintest::narrow(name));
        }
    }
    // A floor on the count, so the check cannot pass on an empty recording.
    CHECK(names >= 6);
}
