#pragma once

// A small HTTPS server on 127.0.0.1 with a certificate made at test time, for the manager's real network path.
// Each route answers with fixed bytes, streams without end (bounded), or never answers.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace tamsel::test {

// A self-signed certificate for the address 127.0.0.1 and its EC key, both in PEM.
struct TestCertificate {
    QByteArray certificate;
    QByteArray key;

    static TestCertificate make()
    {
        // Generates a fresh P-256 key pair for each server.
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* x = X509_new();
        if (!key || !x) throw std::runtime_error("certificate generation failed");
        // Version values count from zero, so 2 means X.509 v3, which is needed for extensions.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Valid from an hour ago until a day ahead, so small clock differences do not matter.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer equals subject, and the context names x as both, making the certificate
        // self-signed.
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        // CA:TRUE lets the certificate serve as its own trust anchor when a client adds it as a
        // CA. The IP subjectAltName is what host checking compares with 127.0.0.1.
        for (const auto& [nid, value] :
             {std::pair{NID_basic_constraints, "critical,CA:TRUE"}, std::pair{NID_subject_key_identifier, "hash"},
              std::pair{NID_subject_alt_name, "IP:127.0.0.1"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(x, ext, -1);
            // X509_add_ext stores its own copy, so the extension is freed here.
            X509_EXTENSION_free(ext);
        }
        X509_sign(x, key, EVP_sha256());

        TestCertificate out;
        BIO* bio = BIO_new(BIO_s_mem());
        // The certificate is drained before the key is written, because both use the same BIO and
        // drain empties it.
        PEM_write_bio_X509(bio, x);
        out.certificate = drain(bio);
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        out.key = drain(bio);
        BIO_free(bio);
        X509_free(x);
        EVP_PKEY_free(key);
        return out;
    }

private:
    // data points into the BIO's buffer. The QByteArray copies it before BIO_reset clears the
    // buffer for the next write.
    static QByteArray drain(BIO* bio)
    {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray out(data, size);
        (void)BIO_reset(bio);
        return out;
    }
};

class TlsServer final : public QObject {
    Q_OBJECT

public:
    struct Route {
        QByteArray head;       // status line and headers, without the blank line
        QByteArray body;       // sent after the head
        bool endless = false;  // then keeps sending, up to `limit` bytes in all
        bool stall = false;    // sends nothing at all
        // Counts only filler after the body and is compared with the shared `sent`.
        qint64 limit = 16 * 1024 * 1024;
    };

    TlsServer()
    {
        const TestCertificate made = TestCertificate::make();
        certificate = QSslCertificate(made.certificate, QSsl::Pem);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(QSslKey(made.key, QSsl::Ec, QSsl::Pem));
        // The server does not ask clients for certificates.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(tls);
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, &TlsServer::accept);
        // Port 0 lets the system pick a free port, which url() reads back.
        if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
    }

    QByteArray url(const QByteArray& path) const
    {
        return "https://127.0.0.1:" + QByteArray::number(server_.serverPort()) + path;
    }

    static Route ok(const QByteArray& body)
    {
        // The Content-Length matches the body, and the server closes after sending it.
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close",
                body};
    }

    QSslCertificate certificate;
    // Keys are exact request paths, looked up when each request arrives.
    QHash<QByteArray, Route> routes;
    QList<QByteArray> requests;  // each request's head as received
    // Shared by all endless connections of this server.
    qint64 sent = 0;             // body bytes sent on endless routes

private:
    void accept()
    {
        while (server_.hasPendingConnections()) {
            auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
            // Connections that are not TLS sockets are skipped.
            if (!socket) continue;
            // The socket deletes itself once the client disconnects.
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
            // Reads at once in case bytes arrived before readyRead was connected.
            read(socket);
        }
    }

    void read(QSslSocket* socket)
    {
        QByteArray& pending = buffers_[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        // Nothing is answered until the whole head, up to the blank line, has arrived.
        if (end < 0) return;
        const QByteArray head = pending.left(end);
        // Any bytes after the head are dropped. Clearing the buffer lets a second request on the
        // same socket start afresh.
        pending.clear();
        requests.append(head);
        // The path is the second token of the request line, e.g. "GET /x HTTP/1.1" gives "/x". A
        // line without it gives an empty path.
        const QByteArray path = head.split(' ').value(1);
        const auto found = routes.constFind(path);
        if (found == routes.constEnd()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // A copy, so later changes to routes do not affect this answer.
        const Route route = *found;
        // Neither writes nor closes, leaving the client to its own time-out.
        if (route.stall) return;
        socket->write(route.head + "\r\n\r\n" + route.body);
        if (!route.endless) {
            // Closes after the pending bytes have been written.
            socket->disconnectFromHost();
            return;
        }
        // Keeps the pipe full until the client goes away or the bound is reached.
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket, route] {
            // Tops up while no more than 256 KiB is queued and the bound is not reached. Each
            // written chunk fires encryptedBytesWritten again, so the stream keeps itself going.
            // With limit 0 nothing is added and the socket just stays open.
            if (socket->encryptedBytesToWrite() > 256 * 1024 || sent >= route.limit) return;
            const QByteArray chunk(64 * 1024, ' ');
            sent += chunk.size();
            socket->write(chunk);
        });
    }

    QSslServer server_;
    QHash<QSslSocket*, QByteArray> buffers_;
};

}  // namespace tamsel::test
