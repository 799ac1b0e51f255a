#pragma once

// Keeps one desktop instance per user and session and forwards repeat launches to its window. A bare connection to
// the server name is the whole request: nothing is written or read. On Windows the name carries a digest of the
// user and the logon session, and a named mutex of the session decides which process owns the instance: the owner
// listens at once, on a server only its user may open, and never asks what answers at the name (another account
// may have made it); every other start asks the owner. Elsewhere the server alone decides. An answer counts only
// from a server of this user: another account may have made the name first (Windows pipe names are machine-wide,
// a shared temporary folder holds everyone's sockets).

#include "platform/platform.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <system_error>

class QLocalServer;
class QObject;

namespace tamsel {

// The base of the server name; platform::instance_name() adds the user and the session where names are shared by
// every user of the machine (Windows).
inline constexpr char16_t INSTANCE_NAME[] = u"Qelvar.Tamsel.SingleInstance.v1";

class SingleInstance final {
public:
    // Who owns the instance, asked once by start() with the server name; tests give their own answer.
    using LockTaker = std::function<platform::InstanceLock::State(const QString& name)>;
    // Whether the server a probe reached runs as this user (platform::peer_is_this_user); tests give their own.
    using PeerCheck = std::function<bool(qintptr descriptor, std::error_code& error)>;

    // The server is a Qt child of `app` and outlives the guard; it does not listen until start(). The server name is
    // platform::instance_name(name). Without `take_lock` the platform's lock decides, without `check_peer` the
    // platform's check.
    explicit SingleInstance(QObject* app, const QString& name = QString::fromUtf16(INSTANCE_NAME),
                            LockTaker take_lock = {}, PeerCheck check_peer = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process became the owner (its server listens), false when a running owner was reached and
    // so asked to show its window. Throws FileError "无法建立单实例通信：…" when it can neither reach nor listen.
    bool start();

    // Stores the handler; an activation that arrived before it is delivered once, now.
    void set_activation_handler(std::function<void()> handler);

    const QString& name() const { return name_; }
    QLocalServer* server() const { return server_; }
    bool activation_pending() const { return activation_pending_; }

private:
    // Why no probe reached an owner: the last connection error, unless a server of another user answered.
    struct Probes {
        QString error;
        bool foreign = false;
        QString reason() const;
    };
    bool notify_owner(Probes& probes) const;
    bool probe_with_retries(Probes& probes) const;
    void accept_connections();

    QString name_;
    platform::InstanceLock lock_;
    LockTaker take_lock_;
    PeerCheck check_peer_;
    QLocalServer* server_;
    QMetaObject::Connection accept_;
    std::function<void()> activation_handler_;
    bool activation_pending_ = false;
};

}  // namespace tamsel
