#pragma once

// The test program's stand-in for the layer's Win32 calls (platform/win/win_calls.h): each call is made as the
// program makes it, and logged while a Recorder lives; the Recorder may answer a call for the system instead.

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wintest {

struct Call {
    enum class Kind { CreateFile, Attributes, Information, SetInformation, Flush };
    Call(Kind k, std::wstring name) : kind(k), path(std::move(name)) {}

    Kind kind;
    std::wstring path;       // the name asked for, or the file the handle is open on (extended form)
    DWORD access = 0;        // CreateFile: the access asked for; SetInformation: the information class
    DWORD share = 0;         // CreateFile: the sharing allowed
    DWORD flags = 0;         // CreateFile: the flags and attributes
    bool folder = false;     // Flush: the handle is a folder's
    std::wstring rename_to;  // SetInformation of FileRenameInfo: the new name
    DWORD error = 0;         // how the call ended (0: success)
    DWORD reported = 0;      // Information: attributes the answer adds to what the system reports
};

class Recorder final {
public:
    // Returns a Win32 code to make the call fail with, or 0 to let the system answer (and may set `reported`).
    using Answer = std::function<DWORD(Call&)>;

    explicit Recorder(Answer answer = {});
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const std::vector<Call>& calls() const { return calls_; }

    // Internal to the stand-in.
    DWORD answer(Call& call) const { return answer_ ? answer_(call) : 0; }
    void add(Call call) { calls_.push_back(std::move(call)); }

private:
    Answer answer_;
    std::vector<Call> calls_;
};

// Two names of the same file, compared as Windows does (extended form, case-insensitive).
bool same_file(const std::wstring& a, const std::wstring& b);

}  // namespace wintest
