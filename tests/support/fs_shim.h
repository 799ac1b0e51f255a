#pragma once

// Failure rules for the file-system recorder (fs_shim.cpp) preloaded into this test process, in the form of its
// TAMSEL_FS_FAIL ("<call>:<path part>:<errno>;…"); empty rules end the failures. False when no recorder is preloaded
// (a test run by hand rather than by CTest).

#include <dlfcn.h>

namespace tamsel::test {

inline bool set_fs_failures(const char* rules)
{
    using set_fn = void (*)(const char*);
    const auto set = reinterpret_cast<set_fn>(dlsym(RTLD_DEFAULT, "tamsel_fs_shim_fail"));
    if (!set) return false;
    set(rules);
    return true;
}

}  // namespace tamsel::test
