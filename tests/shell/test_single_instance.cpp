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
    if (fd < 0)
        return false;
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
        for (int i = 0; i < 3; ++i)
            QVERIFY(connect_once(name_));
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
        QVERIFY(owner.server()->isListening());
        int shown = 0;
        owner.set_activation_handler([&shown] { ++shown; });
        QVERIFY(connect_once(name_));
        QTRY_COMPARE(shown, 1);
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

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QObject> parent_;
    QString name_;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
