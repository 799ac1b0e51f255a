#pragma once

// A write that fails part-way, as on a full disk: `body` runs in a forked child process whose files cannot grow
// past `limit` bytes (RLIMIT_FSIZE, with SIGXFSZ ignored so the write fails with EFBIG instead of killing it).
// The test process itself never runs under the limit. The child sees a copy of the test's state; what it finds
// comes back as the text `body` returns.

#include <QByteArray>
#include <QString>

#include <functional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#endif

namespace tamsel::test {

#ifdef Q_OS_UNIX
inline QString with_file_size_limit(qint64 limit, const std::function<QString()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) return QStringLiteral("(no pipe)");
    std::fflush(nullptr);  // the child must not write the parent's buffered output again
    const pid_t pid = ::fork();
    if (pid < 0) return QStringLiteral("(no fork)");
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray out;
        try {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited{};
            ::getrlimit(RLIMIT_FSIZE, &limited);
            limited.rlim_cur = static_cast<rlim_t>(limit);
            if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) ::_exit(3);
            out = body().toUtf8();
        } catch (const std::exception& e) {
            out = QByteArray("(exception) ") + e.what();
        } catch (...) {
            out = "(exception)";
        }
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + done, static_cast<size_t>(out.size() - done));
            if (n <= 0) ::_exit(4);
            done += n;
        }
        ::_exit(0);  // no destructors, no atexit: the parent owns all of that
    }
    ::close(fds[1]);
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("(child failed, status %1) ").arg(status) + QString::fromUtf8(got);
    return QString::fromUtf8(got);
}
#endif

}  // namespace tamsel::test
