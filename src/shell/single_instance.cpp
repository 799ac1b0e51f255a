#include "shell/single_instance.h"

#include "core/error.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtDebug>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

constexpr int kProbeWaitMs = 300;
constexpr int kRetries = 5;
constexpr int kRetryPauseMs = 100;

// Why a server that answered at our name was no owner: another user runs it.
QString foreign_owner_text()
{
    return u"另一个用户的程序占用了通信名称"_s;
}

}  // namespace

SingleInstance::SingleInstance(QObject* app, const QString& name, LockTaker take_lock, PeerCheck check_peer)
    : name_(platform::instance_name(name)),
      take_lock_(std::move(take_lock)),
      check_peer_(check_peer ? std::move(check_peer) : PeerCheck(&platform::peer_is_this_user)),
      server_(new QLocalServer(app))
{
    accept_ = QObject::connect(server_, &QLocalServer::newConnection, server_, [this] {
        try {
            accept_connections();
        } catch (const std::exception& e) {
            qWarning("single instance: %s", e.what());
        }
    });
}

SingleInstance::~SingleInstance()
{
    // The server lives on with the application; it must not call back into a guard that is gone.
    QObject::disconnect(accept_);
}

bool SingleInstance::start()
{
    using State = platform::InstanceLock::State;
    switch (take_lock_ ? take_lock_(name_) : lock_.take(name_)) {
        case State::Owner:
            // No other instance of this user runs in this session, so whatever answers at the name is not ours and
            // is not asked; nobody else may open the server.
            server_->setSocketOptions(QLocalServer::UserAccessOption);
            if (server_->listen(name_)) return true;
            throw FileError(u"无法建立单实例通信："_s + server_->errorString());
        case State::Taken: {
            // Another instance of this user and session owns it (an elevated one may even keep this process from
            // opening the lock); it may not be listening yet. Never listened on: the name is the owner's.
            Probes probes;
            if (notify_owner(probes) || probe_with_retries(probes)) return false;
            throw FileError(u"无法建立单实例通信："_s + probes.reason());
        }
        case State::Failed:
            throw FileError(u"无法建立单实例通信："_s + platform::error_text(lock_.error()));
        case State::Undecided:
            break;
    }
    Probes probes;
    if (notify_owner(probes)) return false;
    if (server_->listen(name_)) return true;
    if (probe_with_retries(probes)) return false;
    // On Unix the socket file of a crashed owner stays behind and makes every later listen fail. Only now, with no
    // owner answering any probe, is the name known to be stale; a live owner is never robbed of it. A socket another
    // user left in a shared folder goes too when this user may remove it; when it stays, that is the reason.
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name_);
        if (server_->listen(name_)) return true;
    }
    throw FileError(u"无法建立单实例通信："_s + (probes.foreign ? foreign_owner_text() : server_->errorString()));
}

void SingleInstance::set_activation_handler(std::function<void()> handler)
{
    activation_handler_ = std::move(handler);
    if (activation_pending_ && activation_handler_) {
        activation_pending_ = false;
        activation_handler_();
    }
}

QString SingleInstance::Probes::reason() const
{
    return foreign ? foreign_owner_text() : error;
}

bool SingleInstance::probe_with_retries(Probes& probes) const
{
    for (int i = 0; i < kRetries; ++i) {
        QThread::msleep(kRetryPauseMs);
        if (notify_owner(probes)) return true;
    }
    return false;
}

bool SingleInstance::notify_owner(Probes& probes) const
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kProbeWaitMs)) {
        probes.error = socket.errorString();
        socket.abort();
        return false;
    }
    // Only an instance of this user is asked; whatever else answers is no owner and hears nothing more.
    std::error_code error;
    if (!check_peer_(socket.socketDescriptor(), error)) {
        if (error)
            probes.error = platform::error_text(error);
        else
            probes.foreign = true;
        socket.abort();
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::accept_connections()
{
    while (server_->hasPendingConnections()) {
        QLocalSocket* connection = server_->nextPendingConnection();
        connection->disconnectFromServer();
        connection->deleteLater();
        if (activation_handler_)
            activation_handler_();
        else
            activation_pending_ = true;
    }
}

}  // namespace tamsel
