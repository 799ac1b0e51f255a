#include "shell/single_instance.h"

#include "core/error.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

constexpr int kProbeWaitMs = 300;
constexpr int kRetries = 5;
constexpr int kRetryPauseMs = 100;

}  // namespace

SingleInstance::SingleInstance(QObject* app, const QString& name)
    : name_(platform::instance_name(name)), server_(new QLocalServer(app))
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
    switch (lock_.take(name_)) {
        case platform::InstanceLock::State::Owner:
            break;
        case platform::InstanceLock::State::Taken: {
            // Another process of this user and session owns the instance; it may not be listening yet.
            QString error;
            if (probe_with_retries(&error))
                return false;
            throw FileError(u"无法建立单实例通信："_s + error);
        }
        case platform::InstanceLock::State::Failed:
            throw FileError(u"无法建立单实例通信："_s + platform::error_text(lock_.error()));
    }
    if (notify_owner())
        return false;
    if (server_->listen(name_))
        return true;
    if (probe_with_retries(nullptr))
        return false;
    // On Unix the socket file of a crashed owner stays behind and makes every later listen fail. Only now, with no
    // owner answering any probe, is the name known to be stale; a live owner is never robbed of it.
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name_);
        if (server_->listen(name_))
            return true;
    }
    throw FileError(u"无法建立单实例通信："_s + server_->errorString());
}

void SingleInstance::set_activation_handler(std::function<void()> handler)
{
    activation_handler_ = std::move(handler);
    if (activation_pending_ && activation_handler_) {
        activation_pending_ = false;
        activation_handler_();
    }
}

bool SingleInstance::probe_with_retries(QString* error) const
{
    for (int i = 0; i < kRetries; ++i) {
        QThread::msleep(kRetryPauseMs);
        if (notify_owner(error))
            return true;
    }
    return false;
}

bool SingleInstance::notify_owner(QString* error) const
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kProbeWaitMs)) {
        if (error)
            *error = socket.errorString();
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
