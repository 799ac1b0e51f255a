// The manager's real network path against an HTTPS server on 127.0.0.1: trust, user agent, redirects, the size
// limit on a live stream, time-outs and a verified download.

#include "core/json.h"
#include "update/updater.h"

#include "signing.h"
#include "tls_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using tamsel::Manifest;
using tamsel::UpdateManager;
using tamsel::test::SigningKey;
using tamsel::test::TlsServer;
namespace json = tamsel::json;

// Each slot gets a fresh temporary directory, signing key and TLS server from init(), builds its
// own manager, and waits on signal spies for the outcome.
class TestUpdateNetwork final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void check_and_download_over_tls();
    void untrusted_server_refused();
    void redirects();
    void size_limit_on_a_live_stream();
    void time_out_is_not_a_cancellation();
    void enormous_size_does_not_lift_the_cap();

private:
    // By default the manager trusts the server's certificate and uses the normal transfer
    // time-out.
    std::unique_ptr<UpdateManager> make_manager(bool trust = true, int timeout_ms = tamsel::TRANSFER_TIMEOUT_MS);
    Manifest manifest_for(const QByteArray& installer);

    // Held by unique_ptr so init() can recreate them for every slot.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<SigningKey> key_;
    std::unique_ptr<TlsServer> server_;
};

void TestUpdateNetwork::initTestCase()
{
    // Skipping in initTestCase skips every slot of the class.
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS back-end");
}

void TestUpdateNetwork::init()
{
    // New objects per slot mean routes, requests and sent start empty each time.
    dir_ = std::make_unique<QTemporaryDir>();
    key_ = std::make_unique<SigningKey>();
    server_ = std::make_unique<TlsServer>();
}

void TestUpdateNetwork::cleanup()
{
    // Released in the reverse order of init().
    server_.reset();
    key_.reset();
    dir_.reset();
}

std::unique_ptr<UpdateManager> TestUpdateNetwork::make_manager(bool trust, int timeout_ms)
{
    tamsel::UpdateManagerSetup setup;
    // Trust adds the server's generated certificate to the fetcher. An empty list leaves the
    // self-signed server unverifiable.
    setup.fetcher = std::make_unique<tamsel::NetworkFetcher>(trust ? QList<QSslCertificate>{server_->certificate}
                                                                   : QList<QSslCertificate>{});
    // Later checks list this folder to confirm that no file is left behind after a failure.
    setup.download_dir = dir_->filePath(u"downloads"_s);
    setup.public_key = key_->public_b64();
    setup.transfer_timeout_ms = timeout_ms;
    // The running version is 1.0.0, below the 1.4.0 of manifest_for.
    return std::make_unique<UpdateManager>(u"1.0.0"_s, std::move(setup));
}

Manifest TestUpdateNetwork::manifest_for(const QByteArray& installer)
{
    // Builds a manifest pointing at /setup.exe on this server, with the installer's SHA-256 hex
    // and size, signed by key_.
    return key_->signed_copy(tamsel::test::sample_manifest(
        u"1.4.0"_s, QString::fromLatin1(server_->url("/setup.exe")),
        QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()),
        installer.size()));
}

void TestUpdateNetwork::check_and_download_over_tls()
{
    const QByteArray installer(700000, 'x');
    const Manifest manifest = manifest_for(installer);
    server_->routes.insert("/update.json", TlsServer::ok(json::write_line(json::Value(manifest))));
    server_->routes.insert("/setup.exe", TlsServer::ok(installer));
    auto manager = make_manager();
    QSignalSpy checked(manager.get(), &UpdateManager::checkFinished);
    QSignalSpy check_failed(manager.get(), &UpdateManager::checkFailed);
    manager->check(QString::fromLatin1(server_->url("/update.json")), true);
    // Waits up to 20 s for either signal, so a failure also ends the wait. The next line prints
    // its message.
    QTRY_COMPARE_WITH_TIMEOUT(checked.count() + check_failed.count(), 1, 20000);
    QVERIFY2(check_failed.isEmpty(), check_failed.isEmpty() ? "" : qPrintable(check_failed.at(0).at(0).toString()));
    const Manifest result = checked.at(0).at(0).value<Manifest>();
    // 1.4.0 is above the manager's 1.0.0, so the checked manifest is marked newer.
    QCOMPARE(result.value(u"_newer"), json::Value(true));

    QSignalSpy downloaded(manager.get(), &UpdateManager::downloadFinished);
    QSignalSpy download_failed(manager.get(), &UpdateManager::downloadFailed);
    manager->download(result);
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.count() + download_failed.count(), 1, 20000);
    QVERIFY2(download_failed.isEmpty(),
             download_failed.isEmpty() ? "" : qPrintable(download_failed.at(0).at(0).toString()));
    // downloadFinished carries the path of the saved file.
    QFile file(downloaded.at(0).at(0).toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), installer);

    // Both requests name the application and nothing else of it.
    QCOMPARE(server_->requests.size(), 2);
    // Stored heads end before the blank line, so a User-Agent sent as the last header has no
    // trailing CRLF; hence the two accepted forms.
    for (const QByteArray& head : server_->requests) {
        QVERIFY2(head.contains("\r\nUser-Agent: QelvarTamsel/qelvar-tamsel\r\n") ||
                     head.endsWith("\r\nUser-Agent: QelvarTamsel/qelvar-tamsel"),
                 head.constData());
        QVERIFY(!head.contains("Cookie") && !head.contains("Authorization"));
    }
}

void TestUpdateNetwork::untrusted_server_refused()
{
    server_->routes.insert("/update.json", TlsServer::ok(json::write_line(json::Value(manifest_for("x")))));
    auto manager = make_manager(false);
    QSignalSpy checked(manager.get(), &UpdateManager::checkFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);
    manager->check(QString::fromLatin1(server_->url("/update.json")), false);
    // A single failure with a message, and no finished check.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    QCOMPARE(checked.count(), 0);
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    QVERIFY(server_->requests.isEmpty());  // nothing was asked of a server that could not prove itself
}

void TestUpdateNetwork::redirects()
{
    const Manifest manifest = manifest_for("x");
    server_->routes.insert("/update.json", TlsServer::ok(json::write_line(json::Value(manifest))));
    // /moved redirects over HTTPS to the same server and must be followed. /downgrade points to
    // plain http and must end in checkFailed.
    server_->routes.insert("/moved", {"HTTP/1.1 301 Moved Permanently\r\nLocation: " + server_->url("/update.json") +
                                          "\r\nContent-Length: 0\r\nConnection: close",
                                      {}});
    server_->routes.insert("/downgrade", {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/update.json"
                                          "\r\nContent-Length: 0\r\nConnection: close",
                                          {}});
    auto manager = make_manager();
    QSignalSpy checked(manager.get(), &UpdateManager::checkFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);

    manager->check(QString::fromLatin1(server_->url("/moved")), true);
    QTRY_COMPARE_WITH_TIMEOUT(checked.count() + failed.count(), 1, 20000);
    QCOMPARE(checked.count(), 1);

    manager->check(QString::fromLatin1(server_->url("/downgrade")), true);
    // Counts are cumulative, so the second outcome must be the failure.
    QTRY_COMPARE_WITH_TIMEOUT(checked.count() + failed.count(), 2, 20000);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
}

void TestUpdateNetwork::size_limit_on_a_live_stream()
{
    // No Content-Length is sent and the body is "{" followed by spaces up to 64 MiB, so the
    // manifest never closes and only a size cap can end the check.
    server_->routes.insert("/update.json", {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close",
                                            "{", true, false, 64 * 1024 * 1024});
    auto manager = make_manager();
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);
    manager->check(QString::fromLatin1(server_->url("/update.json")), true);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    QCOMPARE(failed.at(0).at(0).toString(), u"更新清单文件过大"_s);
    // The transfer was abandoned long before the server's bound (what is sent beyond the limit sits in buffers).
    QVERIFY2(server_->sent < 32 * 1024 * 1024, QByteArray::number(server_->sent).constData());
}

void TestUpdateNetwork::time_out_is_not_a_cancellation()
{
    const QByteArray installer(1000, 'x');
    // This route reads the request and never answers.
    server_->routes.insert("/silent.json", {{}, {}, false, true});
    // Claims 1000 bytes but sends 10. It is endless with limit 0, so no filler follows and the
    // connection stays open, stalling mid-body.
    server_->routes.insert("/setup.exe", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close",
                                          installer.left(10), true, false, 0});
    // With a 300 ms time-out, both transfers fail quickly.
    auto manager = make_manager(true, 300);
    QSignalSpy check_failed(manager.get(), &UpdateManager::checkFailed);
    manager->check(QString::fromLatin1(server_->url("/silent.json")), false);
    QTRY_COMPARE_WITH_TIMEOUT(check_failed.count(), 1, 20000);
    QVERIFY(!check_failed.at(0).at(0).toString().isEmpty());

    QSignalSpy download_failed(manager.get(), &UpdateManager::downloadFailed);
    manager->download(manifest_for(installer));
    QTRY_COMPARE_WITH_TIMEOUT(download_failed.count(), 1, 20000);
    const QString message = download_failed.at(0).at(0).toString();
    QVERIFY(!message.isEmpty());
    // A time-out must be reported as a failure other than the cancellation message.
    QVERIFY2(message != u"已取消更新下载"_s, qPrintable(message));
    // The partial download is not left in the folder.
    QCOMPARE(QDir(dir_->filePath(u"downloads"_s)).entryList(QDir::Files), QStringList());
}

void TestUpdateNetwork::enormous_size_does_not_lift_the_cap()
{
    // A signed size beyond 64 bits, and a server that keeps sending: no file can be that long, so the download
    // stops at once instead of filling the disk.
    const QByteArray enormous = "100000000000000000000000000000";
    // The digest is 64 'a's, which passes the format rule. size is replaced before signing, so the
    // signature still matches.
    Manifest m = tamsel::test::sample_manifest(u"1.4.0"_s, QString::fromLatin1(server_->url("/setup.exe")),
                                               QString(64, u'a'), 1);
    m.insert(u"size"_s, json::Value::number(enormous));
    const qint64 bound = 64 * 1024 * 1024;
    // No Content-Length, and up to 64 MiB of filler after "MZ".
    server_->routes.insert("/setup.exe", {"HTTP/1.1 200 OK\r\nConnection: close", "MZ", true, false, bound});
    auto manager = make_manager();
    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    manager->download(key_->signed_copy(m));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    QCOMPARE(finished.count(), 0);
    const QString message = failed.at(0).at(0).toString();
    // The message quotes the expected size digit for digit, beyond 64 bits.
    QVERIFY2(message.startsWith(u"安装包大小不一致：预期 "_s + QString::fromLatin1(enormous) + u"，实际 "_s),
             qPrintable(message));
    QVERIFY2(server_->sent < bound / 2, QByteArray::number(server_->sent).constData());
    QCOMPARE(QDir(dir_->filePath(u"downloads"_s)).entryList(QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestUpdateNetwork)
#include "test_update_network.moc"
