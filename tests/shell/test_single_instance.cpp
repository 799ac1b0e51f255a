// The single-instance guard over real local sockets, each test under its own socket path.

#include "core/error.h"
#include "shell/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using tamsel::SingleInstance;

namespace {

#ifdef Q_OS_UNIX
// Leaves a socket file behind with nobody listening, as a killed owner does.
bool make_stale_socket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    if (static_cast<size_t>(bytes.size()) >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// A server at `path` that another user (nobody) listens on, in a child process, as another account's planted socket.
// The socket file stays root's: the kernel records the server's user when it begins to listen.
class ForeignServer final {
public:
    explicit ForeignServer(const QString& path)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        const QByteArray bytes = path.toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (static_cast<size_t>(bytes.size()) >= sizeof(address.sun_path)) return;
        std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
        child_ = ::fork();
        if (child_ == 0) {
            // Only async-signal-safe calls until _exit.
            ::close(ready[0]);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                            ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0 &&
                            ::listen(fd, 8) == 0;
            const char answer = ok ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1 || !ok) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = 0;
        listening_ = child_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~ForeignServer()
    {
        if (child_ <= 0) return;
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    ForeignServer(const ForeignServer&) = delete;
    ForeignServer& operator=(const ForeignServer&) = delete;

    bool listening() const { return listening_; }

private:
    pid_t child_ = -1;
    bool listening_ = false;
};
#endif

bool connect_once(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    return socket.waitForConnected(1000);
}

// The owner listens, and a connection to the name calls its handler once.
void answers_at(SingleInstance& owner, const QString& name)
{
    QVERIFY(owner.server()->isListening());
    auto shown = std::make_shared<int>(0);
    owner.set_activation_handler([shown] { ++*shown; });
    QVERIFY(connect_once(name));
    QTRY_COMPARE(*shown, 1);
}

}  // namespace

class TestSingleInstance final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        name_ = dir_->filePath(u"instance"_s);
        parent_ = std::make_unique<QObject>();
    }

    void cleanup()
    {
        parent_.reset();
        dir_.reset();
    }

    void first_start_owns_and_second_hands_over()
    {
        SingleInstance owner(parent_.get(), name_);
        QVERIFY(owner.start());
        QVERIFY(owner.server()->isListening());
        int shown = 0;
        owner.set_activation_handler([&shown] { ++shown; });
        QCOMPARE(shown, 0);

        SingleInstance second(parent_.get(), name_);
        QVERIFY(!second.start());
        QVERIFY(!second.server()->isListening());
        QTRY_COMPARE(shown, 1);
    }

    void activation_before_handler_is_delivered_once()
    {
        SingleInstance owner(parent_.get(), name_);
        QVERIFY(owner.start());
        QVERIFY(connect_once(name_));
        QVERIFY(connect_once(name_));
        QTRY_VERIFY(owner.activation_pending());
        // Let both connections be taken before the handler exists.
        QTRY_VERIFY(!owner.server()->hasPendingConnections());

        int shown = 0;
        owner.set_activation_handler([&shown] { ++shown; });
        QCOMPARE(shown, 1);
        QVERIFY(!owner.activation_pending());

        owner.set_activation_handler([&shown] { ++shown; });
        QCOMPARE(shown, 1);
    }

    void each_later_connection_calls_the_handler()
    {
        SingleInstance owner(parent_.get(), name_);
        QVERIFY(owner.start());
        int shown = 0;
        owner.set_activation_handler([&shown] { ++shown; });
        for (int i = 0; i < 3; ++i) QVERIFY(connect_once(name_));
        QTRY_COMPARE(shown, 3);
        QVERIFY(!owner.activation_pending());
    }

    void stale_socket_of_a_killed_owner_is_taken_over()
    {
#ifndef Q_OS_UNIX
        QSKIP("socket files exist on Unix only");
#else
        QVERIFY(make_stale_socket(name_));
        QVERIFY(QFile::exists(name_));
        SingleInstance owner(parent_.get(), name_);
        QVERIFY(owner.start());
        answers_at(owner, name_);
#endif
    }

    void failure_when_it_can_neither_reach_nor_listen()
    {
        // A folder in the way of the socket file: no probe connects, listen fails, and removal fails too.
        QVERIFY(QDir().mkpath(name_));
        SingleInstance guard(parent_.get(), name_);
        try {
            guard.start();
            QFAIL("start() should have failed");
        } catch (const tamsel::FileError& e) {
            const QString prefix = u"无法建立单实例通信："_s;
            QVERIFY2(e.message().startsWith(prefix), qPrintable(e.message()));
            QVERIFY(e.message().size() > prefix.size());
            QCOMPARE(e.message().mid(prefix.size()), guard.server()->errorString());
        }
        QVERIFY(!guard.server()->isListening());
        QVERIFY(QFileInfo(name_).isDir());
    }

    // Where a lock decides (Windows), its owner listens at once: what answers at the name is not an instance of
    // this user's (another account may have made it) and is never asked. Its server admits the user alone.
    void lock_owner_listens_without_asking_what_answers()
    {
        QLocalServer planted;
        QVERIFY(planted.listen(name_));
        SingleInstance owner(parent_.get(), name_, owner_lock);
        QVERIFY(owner.start());
        answers_at(owner, name_);
        if (QTest::currentTestFailed()) return;
        QVERIFY(!planted.hasPendingConnections() && !planted.waitForNewConnection(0));
#ifdef Q_OS_UNIX
        QCOMPARE(QFileInfo(name_).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::Permissions());
#endif
    }

    // A lock another instance holds, or one this process may not even open (an elevated instance's on Windows):
    // the owner is asked, and the name is never listened on.
    void taken_lock_hands_over_to_the_owner()
    {
        SingleInstance owner(parent_.get(), name_);
        QVERIFY(owner.start());
        int shown = 0;
        owner.set_activation_handler([&shown] { ++shown; });

        SingleInstance second(parent_.get(), name_, taken_lock);
        QVERIFY(!second.start());
        QVERIFY(!second.server()->isListening());
        QTRY_COMPARE(shown, 1);
        QVERIFY(owner.server()->isListening());
    }

    void taken_lock_without_an_answering_owner_fails_with_the_connection_error()
    {
        SingleInstance guard(parent_.get(), name_, taken_lock);
        try {
            guard.start();
            QFAIL("start() should have failed");
        } catch (const tamsel::FileError& e) {
            QLocalSocket socket;
            socket.connectToServer(name_);
            QVERIFY(!socket.waitForConnected(300));
            QCOMPARE(e.message(), u"无法建立单实例通信："_s + socket.errorString());
        }
        QVERIFY(!guard.server()->isListening());
        QVERIFY(!QFileInfo::exists(name_));
    }

    void peer_check_answers_for_a_server_of_this_user()
    {
        QLocalServer server;
        QVERIFY(server.listen(name_));
        QLocalSocket socket;
        socket.connectToServer(name_);
        QVERIFY(socket.waitForConnected(1000));
        std::error_code error{EIO, std::generic_category()};
        QVERIFY(tamsel::platform::peer_is_this_user(socket.socketDescriptor(), error));
        QVERIFY2(!error, error.message().c_str());
        // Something that is no socket cannot be told: no, with the reason.
        QFile file(dir_->filePath(u"plain"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(!tamsel::platform::peer_is_this_user(file.handle(), error));
        QVERIFY(error);
    }

    // A server that answers at the name but is not this user's counts as no answer: without a lock the name is
    // taken over (the left socket removed), with a taken lock the start fails and says why.
    void foreign_answer_is_no_owner_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("check_error");
        QTest::addColumn<QString>("reason");
        const QString foreign = u"另一个用户的程序占用了通信名称"_s;
        QTest::newRow("no lock: taken over") << false << 0 << QString();
        QTest::newRow("no lock, user not told: taken over") << false << int(EACCES) << QString();
        QTest::newRow("taken lock: another user's") << true << 0 << foreign;
        QTest::newRow("taken lock: user not told")
            << true << int(EACCES) << tamsel::platform::error_text(tamsel::platform::errno_error(EACCES));
    }
    void foreign_answer_is_no_owner()
    {
        QFETCH(bool, taken);
        QFETCH(int, check_error);
        QFETCH(QString, reason);
        QLocalServer planted;
        QVERIFY(planted.listen(name_));
        auto checks = std::make_shared<int>(0);
        auto foreign = [checks, check_error](qintptr, std::error_code& error) {
            ++*checks;
            error = check_error ? tamsel::platform::errno_error(check_error) : std::error_code();
            return false;
        };
        SingleInstance guard(parent_.get(), name_, taken ? taken_lock : no_lock, foreign);
        if (!taken) {
            QVERIFY(guard.start());
            QVERIFY(*checks > 0);
            answers_at(guard, name_);
            return;
        }
        try {
            guard.start();
            QFAIL("start() should have failed");
        } catch (const tamsel::FileError& e) {
            QCOMPARE(e.message(), u"无法建立单实例通信："_s + reason);
        }
        QVERIFY(*checks > 0);
        QVERIFY(!guard.server()->isListening());
    }

    // The same with a real server of another user, where the tests may make one (as root).
    void server_of_another_user_is_no_owner()
    {
#ifndef Q_OS_UNIX
        QSKIP("another user's socket is made on Unix only");
#else
        if (::geteuid() != 0) QSKIP("only root can listen as another user");
        ForeignServer other(name_);
        QVERIFY(other.listening());
        QLocalSocket socket;
        socket.connectToServer(name_);
        QVERIFY(socket.waitForConnected(1000));
        std::error_code error;
        QVERIFY(!tamsel::platform::peer_is_this_user(socket.socketDescriptor(), error));
        QVERIFY2(!error, error.message().c_str());
        socket.abort();

        SingleInstance guard(parent_.get(), name_);
        QVERIFY(guard.start());
        answers_at(guard, name_);
#endif
    }

private:
    static tamsel::platform::InstanceLock::State no_lock(const QString&)
    {
        return tamsel::platform::InstanceLock::State::Undecided;
    }
    static tamsel::platform::InstanceLock::State owner_lock(const QString&)
    {
        return tamsel::platform::InstanceLock::State::Owner;
    }
    static tamsel::platform::InstanceLock::State taken_lock(const QString&)
    {
        return tamsel::platform::InstanceLock::State::Taken;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QObject> parent_;
    QString name_;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
