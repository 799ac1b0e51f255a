#pragma once

// Keeps one desktop instance and forwards repeat launches to its window. A bare connection to the server name is
// the whole request: nothing is written or read.

#include <QMetaObject>
#include <QString>

#include <functional>

class QLocalServer;
class QObject;

namespace tamsel {

// Fixed: no part depends on the user, the logon or the installation folder.
inline constexpr char16_t INSTANCE_NAME[] = u"Qelvar.Tamsel.SingleInstance.v1";

class SingleInstance final {
public:
    // The server is a Qt child of `app` and outlives the guard; it does not listen until start().
    explicit SingleInstance(QObject* app, const QString& name = QString::fromUtf16(INSTANCE_NAME));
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
    bool notify_owner() const;
    void accept_connections();

    QString name_;
    QLocalServer* server_;
    QMetaObject::Connection accept_;
    std::function<void()> activation_handler_;
    bool activation_pending_ = false;
};

}  // namespace tamsel
