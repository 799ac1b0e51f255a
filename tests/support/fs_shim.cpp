// Preloaded (LD_PRELOAD) into a test or its helper process: records the file-system calls that decide what survives
// a power cut, and makes chosen ones fail, as a read-only disk or a failing folder sync would.
//
//   TAMSEL_FS_LOG=<file>    one line per call that succeeded, "<call>\t<path>": mkdir, unlink, rename and renameat2
//                           (path: the new name), fsync (fsync and fdatasync; path: what the descriptor names now)
//   TAMSEL_FS_FAIL=<rule>;… rule "<call>:<path part>:<errno>": the call fails with errno when its path contains the
//                           part ("=<path>": is the path; empty: any path). Calls: create (an open that may create),
//                           fsync-dir (fsync or fdatasync of a folder), renameat2, link, write (fwrite to a stream
//                           on the path). Errno 0: the call fails and leaves errno 0, as a library's own failure that
//                           carries no system error code.
//   TAMSEL_FS_PLANT=<path>  just before a rename to <path>, another writer makes a file there exclusively ("planted"
//                           in the log, or "plant-refused" when the name is taken)
// A test with the recorder preloaded sets failure rules at run time through tamsel_fs_shim_fail (fs_shim.h); those
// take the place of TAMSEL_FS_FAIL.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using open_fn = int (*)(const char*, int, ...);
using openat_fn = int (*)(int, const char*, int, ...);

void record(const char* call, const std::string& path)
{
    const char* log = std::getenv("TAMSEL_FS_LOG");
    if (!log || !*log) return;
    static const open_fn open_log = real<open_fn>("open");
    const int fd = open_log(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = std::string(call) + '\t' + path + '\n';
    // One write per line with O_APPEND: lines of several threads never mix.
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string fd_path(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

std::mutex rules_lock;
std::string rules_set;  // by tamsel_fs_shim_fail

constexpr int kNoErrno = -1;  // a rule's errno 0: fail, with errno left 0

// Fails the call as `error` (from failure()) says.
int fail(int error)
{
    errno = error == kNoErrno ? 0 : error;
    return -1;
}

// The errno the rules give `call` on `path` (kNoErrno for 0); 0 when it goes ahead.
int failure(const char* call, const std::string& path)
{
    std::string all;
    {
        const std::lock_guard guard(rules_lock);
        all = rules_set;
    }
    if (all.empty()) {
        const char* rules = std::getenv("TAMSEL_FS_FAIL");
        if (!rules) return 0;
        all = rules;
    }
    size_t start = 0;
    while (start <= all.size()) {
        const size_t end = std::min(all.find(';', start), all.size());
        const std::string rule = all.substr(start, end - start);
        start = end + 1;
        const size_t a = rule.find(':');
        const size_t b = rule.rfind(':');
        if (a == std::string::npos || a == b || rule.compare(0, a, call) != 0 || a != std::strlen(call)) continue;
        const std::string part = rule.substr(a + 1, b - a - 1);
        const bool hit =
            part.empty() || (part[0] == '=' ? path == part.substr(1) : path.find(part) != std::string::npos);
        if (hit) {
            const int error = std::atoi(rule.c_str() + b + 1);
            return error == 0 ? kNoErrno : error;
        }
    }
    return 0;
}

// Some rule names `call`: a cheap test before working out the path of a frequent call.
bool mentioned(const char* call)
{
    std::string all;
    {
        const std::lock_guard guard(rules_lock);
        all = rules_set;
    }
    if (all.empty()) {
        const char* rules = std::getenv("TAMSEL_FS_FAIL");
        if (!rules) return false;
        all = rules;
    }
    return all.find(std::string(call) + ':') != std::string::npos;
}

bool may_create(int flags)
{
    return (flags & O_CREAT) != 0;
}

int sync_call(const char* name, int fd)
{
    const std::string path = fd_path(fd);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (const int error = failure("fsync-dir", path)) return fail(error);
    }
    using sync_fn = int (*)(int);
    const int rc = real<sync_fn>(name)(fd);
    if (rc == 0) record("fsync", path);
    return rc;
}

template <typename Real>
int open_call(Real call, const char* path, int flags, mode_t mode)
{
    if (may_create(flags)) {
        if (const int error = failure("create", path)) return fail(error);
    }
    return call(path, flags, mode);
}

mode_t mode_of(int flags, va_list args)
{
    return may_create(flags) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void tamsel_fs_shim_fail(const char* rules)
{
    const std::lock_guard guard(rules_lock);
    rules_set = rules ? rules : "";
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    static const open_fn next = real<open_fn>("open");
    return open_call([](const char* p, int f, mode_t m) { return next(p, f, m); }, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    static const open_fn next = real<open_fn>("open64");
    return open_call([](const char* p, int f, mode_t m) { return next(p, f, m); }, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    static const openat_fn next = real<openat_fn>("openat");
    if (may_create(flags)) {
        if (const int error = failure("create", path)) return fail(error);
    }
    return next(dir, path, flags, mode);
}

int mkdir(const char* path, mode_t mode)
{
    using mkdir_fn = int (*)(const char*, mode_t);
    static const mkdir_fn next = real<mkdir_fn>("mkdir");
    const int rc = next(path, mode);
    if (rc == 0) record("mkdir", path);
    return rc;
}

int unlink(const char* path)
{
    using unlink_fn = int (*)(const char*);
    static const unlink_fn next = real<unlink_fn>("unlink");
    const int rc = next(path);
    if (rc == 0) record("unlink", path);
    return rc;
}

int rename(const char* from, const char* to)
{
    const char* plant = std::getenv("TAMSEL_FS_PLANT");
    if (plant && std::strcmp(plant, to) == 0) {
        static const open_fn open_plant = real<open_fn>("open");
        const int fd = open_plant(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "planted", 7);
            ::close(fd);
        }
        record(fd >= 0 ? "planted" : "plant-refused", to);
    }
    using rename_fn = int (*)(const char*, const char*);
    static const rename_fn next = real<rename_fn>("rename");
    const int rc = next(from, to);
    if (rc == 0) record("rename", to);
    return rc;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags)
{
    if (const int error = failure("renameat2", to)) return fail(error);
    using renameat2_fn = int (*)(int, const char*, int, const char*, unsigned int);
    static const renameat2_fn next = real<renameat2_fn>("renameat2");
    const int rc = next(from_dir, from, to_dir, to, flags);
    if (rc == 0) record("renameat2", to);
    return rc;
}

int link(const char* from, const char* to)
{
    if (const int error = failure("link", to)) return fail(error);
    using link_fn = int (*)(const char*, const char*);
    static const link_fn next = real<link_fn>("link");
    return next(from, to);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    using fwrite_fn = size_t (*)(const void*, size_t, size_t, FILE*);
    static const fwrite_fn next = real<fwrite_fn>("fwrite");
    if (size > 0 && count > 0 && mentioned("write")) {
        if (const int error = failure("write", fd_path(fileno(stream)))) {
            fail(error);
            return 0;
        }
    }
    return next(data, size, count, stream);
}

int fsync(int fd)
{
    return sync_call("fsync", fd);
}

int fdatasync(int fd)
{
    return sync_call("fdatasync", fd);
}

}  // extern "C"
