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

#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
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

private:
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
