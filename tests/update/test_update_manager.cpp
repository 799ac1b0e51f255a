// The update manager over a fake fetcher: checks, limits, failures, verified downloads.

#include "core/error.h"
#include "core/json.h"
#include "platform/platform.h"
#include "update/update_controller.h"
#include "update/updater.h"

#include "../support/unsynced.h"
#include "fake_network.h"
#include "signing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <csignal>
#endif
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using tamsel::Manifest;
using tamsel::UpdateManager;
using tamsel::test::FakeFetcher;
using tamsel::test::FakeReply;
using tamsel::test::SigningKey;
namespace json = tamsel::json;

namespace {

// This is the manifest address used by every check that should reach the fetcher.
const QString kUrl = u"https://updates.example.org/qelvar/update.json"_s;

QByteArray installer_bytes(qsizetype n)
{
    QByteArray data(n, '\0');
    // Byte i is (i*7+3) mod 251, so the data starts 3, 10, 17. Since 251 is prime and 7 is not a
    // multiple of it, no byte repeats within any run of 251 bytes, so flipped, cut or grown data
    // differs from the original.
    for (qsizetype i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7 + 3) % 251);
    return data;
}

QString sha_hex(const QByteArray& data)
{
    // The digest is in lower-case hexadecimal.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

#ifdef Q_OS_LINUX
// Makes a folder immutable (not even root may rename it) while it lives, so a test can show what happens when a
// folder cannot be moved.
class ImmutableFolder final {
public:
    // Opens the folder itself read-only. A failed open leaves fd_ at -1, and set then returns
    // false.
    explicit ImmutableFolder(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    // Puts the original flags back before closing so the temporary folder can be removed
    // afterwards. If set never succeeded, nothing is restored.
    ~ImmutableFolder()
    {
        if (set_) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        if (fd_ >= 0) ::close(fd_);
    }
    // Reads the current flags, adds FS_IMMUTABLE_FL and writes them back. Setting that flag needs
    // CAP_LINUX_IMMUTABLE and a file system that supports it, so callers skip the test when this
    // returns false.
    bool set()
    {
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return false;
        int pinned = flags_ | FS_IMMUTABLE_FL;
        set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &pinned) == 0;
        return set_;
    }

private:
    int fd_ = -1;
    // The flags as they were found, kept so that the destructor can restore them.
    int flags_ = 0;
    bool set_ = false;
};
#endif

}  // namespace

class TestUpdateManager final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void check_results_data();
    void check_results();
    void rollback_floor_data();
    void rollback_floor();
    void requests_carry_the_update_settings();
    void bad_addresses_data();
    void bad_addresses();
    void one_task_at_a_time();
    void check_reported_after_it_is_cleared();
    void size_limit_data();
    void size_limit();
    void size_limit_while_streaming();
    void reply_errors_data();
    void reply_errors();
    void download_verified();
    void download_refused_data();
    void download_refused();
    void download_stopped_when_more_bytes_come_than_signed_data();
    void download_stopped_when_more_bytes_come_than_signed();
    void download_cancelled();
    void download_rules();
    void download_replaces_earlier_files();
    void download_folder_blocked();
    void download_folder_that_cannot_be_confirmed();
    void download_folder_made_private();
    void download_folder_not_private_set_aside_data();
    void download_folder_not_private_set_aside();
    void installer_checked_again_data();
    void installer_checked_again();
    void download_write_failure();

private:
    // Downloads go to "downloads" in the test's folder unless `folder` is given.
    std::unique_ptr<UpdateManager> make_manager(const QString& version = u"1.0.0"_s, const QString& folder = {});
    Manifest signed_manifest(const QString& version, const QByteArray& installer);
    QByteArray document(const Manifest& manifest) const { return json::write_line(json::Value(manifest)); }
    // Runs a check whose reply delivers `body`; returns the reply.
    FakeReply* answer_check(UpdateManager& manager, const QByteArray& body, bool manual = true);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<SigningKey> key_;
    FakeFetcher* fetcher_ = nullptr;
};

void TestUpdateManager::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    key_ = std::make_unique<SigningKey>();
}

void TestUpdateManager::cleanup()
{
    dir_.reset();
    key_.reset();
    // The fetcher belonged to a manager that no longer exists, so the pointer is cleared rather
    // than left dangling.
    fetcher_ = nullptr;
}

std::unique_ptr<UpdateManager> TestUpdateManager::make_manager(const QString& version, const QString& folder)
{
    auto fetcher = std::make_unique<FakeFetcher>();
    fetcher_ = fetcher.get();
    tamsel::UpdateManagerSetup setup;
    setup.fetcher = std::move(fetcher);
    // An empty folder argument means the default downloads folder inside the test's temporary
    // folder.
    setup.download_dir = folder.isEmpty() ? dir_->filePath(u"downloads"_s) : folder;
    setup.public_key = key_->public_b64();
    return std::make_unique<UpdateManager>(version, std::move(setup));
}

Manifest TestUpdateManager::signed_manifest(const QString& version, const QByteArray& installer)
{
    // The URL, digest and size all come from installer, so pushing exactly those bytes completes a
    // verified download.
    return key_->signed_copy(tamsel::test::sample_manifest(version, u"https://downloads.example.org/setup.exe"_s,
                                                           sha_hex(installer), installer.size()));
}

FakeReply* TestUpdateManager::answer_check(UpdateManager& manager, const QByteArray& body, bool manual)
{
    manager.check(kUrl, manual);
    FakeReply* reply = fetcher_->last();
    // A null result means the fetcher has no reply at all, so there is nothing to answer.
    if (!reply) return nullptr;
    reply->push(body);
    reply->finish();
    return reply;
}

void TestUpdateManager::check_results_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("published");
    QTest::addColumn<QByteArray>("prefix");  // bytes before the signed document
    QTest::addColumn<QByteArray>("extra");   // an unsigned member added to the document
    QTest::addColumn<bool>("newer");

    QTest::newRow("newer") << u"1.0.0"_s << u"1.4.0"_s << QByteArray() << QByteArray() << true;
    QTest::newRow("equal") << u"1.4.0"_s << u"1.4.0"_s << QByteArray() << QByteArray() << false;
    QTest::newRow("older") << u"2.0.0"_s << u"1.4.0"_s << QByteArray() << QByteArray() << false;
    // 0.0.0 is an ordinary version, older than 0.0.1.
    QTest::newRow("running 0.0.0") << u"0.0.0"_s << u"0.0.1"_s << QByteArray() << QByteArray() << true;
    // A UTF-8 byte-order mark before the document is skipped.
    QTest::newRow("byte-order mark") << u"1.0.0"_s << u"1.4.0"_s << QByteArray("\xEF\xBB\xBF") << QByteArray() << true;
    QTest::newRow("document's own _newer ignored")
        << u"1.4.0"_s << u"1.4.0"_s << QByteArray() << QByteArray("\"_newer\": true") << false;
}

void TestUpdateManager::check_results()
{
    QFETCH(QString, running);
    QFETCH(QString, published);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, extra);
    QFETCH(bool, newer);

    auto manager = make_manager(running);
    QSignalSpy finished(manager.get(), &UpdateManager::checkFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);
    Manifest m = signed_manifest(published, installer_bytes(10));
    // This unsigned member is added after signing. The check still succeeds and keeps the member
    // in its result.
    m.insert(u"other"_s, json::Value(u"kept"_s));
    QByteArray body = document(m);
    // Offset 1 is just after the opening brace, so the extra member and a comma become the
    // document's first entry.
    if (!extra.isEmpty()) body.insert(1, extra + ", ");
    answer_check(*manager, prefix + body, false);

    QCOMPARE(failed.count(), 0);
    QCOMPARE(finished.count(), 1);
    const Manifest result = finished.at(0).at(0).value<Manifest>();
    // _newer in the result is the manager's own comparison and replaces any value the document
    // brought with it.
    QCOMPARE(result.value(u"_newer"), json::Value(newer));
    QCOMPARE(result.value(u"other").to_string(), u"kept"_s);
    QCOMPARE(result.value(u"signature"), m.value(u"signature"));
    // The second argument repeats the manual flag, which is false for this check.
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    // The manager has already cleared the running check by the time it reports the result.
    QVERIFY(!manager->checking());
}

void TestUpdateManager::rollback_floor_data()
{
    // This build is 0.6.0; "recorded" is what the installation recorded (null: nothing recorded).
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("published");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("outcome");  // "offered", "not offered" or the failure text

    QTest::newRow("recorded newer, published newer still") << u"0.7.0"_s << u"0.7.1"_s << u"0.7.0"_s << u"offered"_s;
    QTest::newRow("recorded newer, published equal") << u"0.7.0"_s << u"0.7.0"_s << u"0.7.0"_s << u"not offered"_s;
    QTest::newRow("recorded newer with a v") << u"v0.7.0"_s << u"0.6.5"_s << u"v0.7.0"_s << u"not offered"_s;
    QTest::newRow("recorded older, published between") << u"0.5.0"_s << u"0.5.9"_s << u"0.6.0"_s << u"not offered"_s;
    QTest::newRow("recorded older, published the build") << u"0.5.0"_s << u"0.6.0"_s << u"0.6.0"_s << u"not offered"_s;
    QTest::newRow("recorded older, published newer") << u"0.5.0"_s << u"0.6.1"_s << u"0.6.0"_s << u"offered"_s;
    QTest::newRow("recorded pre-release of the build")
        << u"0.6.0-rc.1"_s << u"0.6.0-rc.2"_s << u"0.6.0"_s << u"not offered"_s;
    QTest::newRow("recorded equal") << u"0.6.0"_s << u"0.6.1"_s << u"0.6.0"_s << u"offered"_s;
    QTest::newRow("nothing recorded, older release") << QString() << u"0.0.1"_s << u"0.6.0"_s << u"not offered"_s;
    QTest::newRow("nothing recorded, newer release") << QString() << u"1.0.0"_s << u"0.6.0"_s << u"offered"_s;
    QTest::newRow("recorded invalid") << u"0.6"_s << u"1.0.0"_s << u"0.6"_s << u"版本号格式无效：0.6"_s;
    QTest::newRow("recorded empty") << u""_s << u"1.0.0"_s << u""_s << u"版本号格式无效："_s;
    QTest::newRow("recorded far beyond the build, invalid")
        << u"V9.0.0"_s << u"1.0.0"_s << u"V9.0.0"_s << u"版本号格式无效：V9.0.0"_s;
}

void TestUpdateManager::rollback_floor()
{
    QFETCH(QString, recorded);
    QFETCH(QString, published);
    QFETCH(QString, running);
    QFETCH(QString, outcome);
    // A null QString means no record at all, while an empty QString is a record whose text is
    // empty.
    const std::optional<QString> record = recorded.isNull() ? std::nullopt : std::optional(recorded);
    // running_version keeps the record when it is newer than the build and falls back to the build
    // otherwise. For example, record 0.5.0 with build 0.6.0 gives 0.6.0, and 0.6.0-rc.1 also gives
    // 0.6.0. A record that does not parse is returned as it is, and every check then fails.
    const QString version = tamsel::running_version(record, tamsel::platform::build_version());
    QCOMPARE(version, running);
    // The program's own reading: here the platform records the build's version, so the floor is the build.
    QCOMPARE(tamsel::current_version(), tamsel::platform::build_version());

    auto manager = make_manager(version);
    QSignalSpy finished(manager.get(), &UpdateManager::checkFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);
    answer_check(*manager, document(signed_manifest(published, installer_bytes(10))));
    // "Offered" means the published release is newer than the running version. With 0.6.0 running,
    // 0.6.1 is offered and 0.5.9 is not.
    if (outcome == u"offered" || outcome == u"not offered") {
        QCOMPARE(failed.count(), 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).value<Manifest>().value(u"_newer"), json::Value(outcome == u"offered"));
        return;
    }
    // A record the order refuses fails every check, before anything is fetched, also without an address.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), outcome);
    // The version failure comes before any request is made.
    QVERIFY(fetcher_->requests.isEmpty());
    // Even an empty address gets the version failure rather than the address failure, so the
    // version is checked first.
    manager->check(QString(), false);
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(1).at(0).toString(), outcome);
    QCOMPARE(failed.at(1).at(1).toBool(), false);
}

void TestUpdateManager::requests_carry_the_update_settings()
{
    auto manager = make_manager();
    // The spaces and the tab around the address are trimmed before it is used.
    manager->check(u"  "_s + kUrl + u"\t"_s, true);
    const QByteArray installer = installer_bytes(100);
    fetcher_->last()->push(document(signed_manifest(u"1.4.0"_s, installer)));
    fetcher_->last()->finish();
    // Ed25519 signatures are deterministic, so this manifest is identical to the one just checked,
    // and its download becomes the second request.
    manager->download(signed_manifest(u"1.4.0"_s, installer));

    QCOMPARE(fetcher_->requests.size(), 2);
    QCOMPARE(fetcher_->requests[0].url(), QUrl(kUrl));
    QCOMPARE(fetcher_->requests[1].url(), QUrl(u"https://downloads.example.org/setup.exe"_s));
    for (const QNetworkRequest& request : fetcher_->requests) {
        QCOMPARE(request.header(QNetworkRequest::UserAgentHeader).toString(), u"QelvarTamsel/qelvar-tamsel"_s);
        // Both requests carry a 30000 ms transfer time-out and a redirect policy that refuses any
        // step from HTTPS down to HTTP.
        QCOMPARE(request.transferTimeout(), 30000);
        QCOMPARE(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::NoLessSafeRedirectPolicy));
        QVERIFY(request.rawHeaderList().size() <= 1);  // the user agent, nothing else
    }
}

void TestUpdateManager::bad_addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("manual");
    QTest::newRow("empty, automatic") << QString() << false;
    // "Blank" includes U+3000, so an address made only of Unicode white space is treated as empty.
    QTest::newRow("blank") << u" \u3000 "_s << true;
    QTest::newRow("http") << u"http://updates.example.org/update.json"_s << true;
    QTest::newRow("no host") << u"https:///update.json"_s << true;
    QTest::newRow("other scheme") << u"ftp://updates.example.org/update.json"_s << true;
    QTest::newRow("no scheme") << u"updates.example.org/update.json"_s << false;
}

void TestUpdateManager::bad_addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, manual);
    auto manager = make_manager();
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);
    manager->check(address, manual);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), u"请先在设置中填写有效的 HTTPS 更新清单地址"_s);
    // The failure echoes whether the check was manual.
    QCOMPARE(failed.at(0).at(1).toBool(), manual);
    QVERIFY(fetcher_->requests.isEmpty());
    // An upper-case scheme is fine.
    manager->check(u"HTTPS://updates.example.org/u.json"_s, manual);
    // A request was made, so the scheme is compared without regard to case.
    QCOMPARE(fetcher_->requests.size(), 1);
}

void TestUpdateManager::one_task_at_a_time()
{
    auto manager = make_manager();
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);
    QSignalSpy download_failed(manager.get(), &UpdateManager::downloadFailed);
    manager->check(kUrl, false);
    manager->check(kUrl, false);  // automatic: silent
    QCOMPARE(failed.count(), 0);
    manager->check(kUrl, true);
    // The manual repeat is refused aloud with the busy text and the manual flag set, and still
    // only one request exists.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), u"已有更新任务正在进行"_s);
    QCOMPARE(failed.at(0).at(1).toBool(), true);
    QCOMPARE(fetcher_->requests.size(), 1);

    // A running check does not hold a download back; a second download is ignored without a signal.
    const Manifest m = signed_manifest(u"1.4.0"_s, installer_bytes(10));
    manager->download(m);
    QVERIFY(manager->downloading());
    manager->download(m);
    // Two requests exist, the check and one download, so the second download call made no request
    // and emitted no failure.
    QCOMPARE(fetcher_->requests.size(), 2);
    QCOMPARE(download_failed.count(), 0);

    // While the download runs, checks stay refused after the first check ends.
    fetcher_->replies[0]->finish(QNetworkReply::HostNotFoundError, u"Host not found"_s);
    manager->check(kUrl, true);
    QCOMPARE(failed.count(), 3);
    QCOMPARE(failed.at(2).at(0).toString(), u"已有更新任务正在进行"_s);
}

void TestUpdateManager::check_reported_after_it_is_cleared()
{
    auto manager = make_manager();
    bool refused = false;
    int started = 0;
    // A receiver may start the next check at once (a timer firing inside a modal question does).
    connect(manager.get(), &UpdateManager::checkFinished, this, [&] {
        QVERIFY(!manager->checking());
        manager->check(kUrl, true);
        started = int(fetcher_->requests.size());
    });
    connect(manager.get(), &UpdateManager::checkFailed, this, [&] { refused = true; });
    answer_check(*manager, document(signed_manifest(u"1.4.0"_s, installer_bytes(10))));
    QVERIFY(!refused);
    // The new check made the fetcher's second request and is still running.
    QCOMPARE(started, 2);
    QVERIFY(manager->checking());
}

void TestUpdateManager::size_limit_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<bool>("accepted");
    // 262144 bytes (256 KiB) is the largest manifest accepted, counted in raw bytes.
    QTest::newRow("exactly the limit") << qsizetype(262144) << false << true;
    QTest::newRow("one byte over") << qsizetype(262145) << false << false;
    // The three-byte mark counts toward the limit: 262142 + 3 = 262145, one byte over.
    QTest::newRow("mark counts") << qsizetype(262142) << true << false;
}

void TestUpdateManager::size_limit()
{
    QFETCH(qsizetype, length);
    QFETCH(bool, bom);
    QFETCH(bool, accepted);
    auto manager = make_manager();
    QSignalSpy finished(manager.get(), &UpdateManager::checkFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);
    QByteArray body = document(signed_manifest(u"1.4.0"_s, installer_bytes(10)));
    // Spaces after the JSON bring the body to exactly length bytes.
    body.append(QByteArray(length - body.size(), ' '));  // trailing white space is allowed
    if (bom) body.prepend("\xEF\xBB\xBF");
    answer_check(*manager, body);
    QCOMPARE(finished.count(), accepted ? 1 : 0);
    QCOMPARE(failed.count(), accepted ? 0 : 1);
    if (!accepted) QCOMPARE(failed.at(0).at(0).toString(), u"更新清单文件过大"_s);
}

void TestUpdateManager::size_limit_while_streaming()
{
    auto manager = make_manager();
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);
    manager->check(kUrl, true);
    QPointer<FakeReply> reply = fetcher_->last();
    // An endless body: the transfer is abandoned as soon as it passes the limit, not when it ends.
    const QByteArray chunk(100000, ' ');
    int pushed = 0;
    // Each push is 100000 bytes. After two the body holds 200000, under 262144. The third brings
    // it to 300000, the reply is aborted and finished, and the loop stops with pushed at 3.
    while (reply && !reply->isFinished() && pushed < 10) {
        reply->push(chunk);
        ++pushed;
    }
    QCOMPARE(pushed, 3);
    QVERIFY(reply->aborted);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), u"更新清单文件过大"_s);
    QVERIFY(!manager->checking());
}

void TestUpdateManager::reply_errors_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");  // empty: any non-empty text
    QTest::newRow("network") << QByteArray() << int(QNetworkReply::HostNotFoundError) << u"Host x not found"_s;
    QTest::newRow("refused redirect") << QByteArray() << int(QNetworkReply::InsecureRedirectError)
                                      << u"Insecure redirect"_s;
    // For a check, a time-out reaches the manager as a cancelled operation and is reported with
    // the network's own text.
    QTest::newRow("time-out") << QByteArray() << int(QNetworkReply::OperationCanceledError) << u"Operation canceled"_s;
    QTest::newRow("http status") << QByteArray("Not found") << int(QNetworkReply::ContentNotFoundError)
                                 << u"Error transferring - server replied: Not Found"_s;
    // Valid JSON that is not an object is refused as a bad format.
    QTest::newRow("list") << QByteArray("[1, 2]") << 0 << u"更新清单格式无效"_s;
    // For bad JSON, bad UTF-8 and a doubled mark, the exact text is not compared; it only has to
    // be non-empty.
    QTest::newRow("not JSON") << QByteArray("{\"a\": ") << 0 << QString();
    QTest::newRow("not UTF-8") << QByteArray("{\"a\": \"\xC3\x28\"}") << 0 << QString();
    QTest::newRow("two marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF{}") << 0 << QString();
    // An empty object lists every missing required member, in sorted order, in one message.
    QTest::newRow("unsigned")
        << QByteArray("{}") << 0
        << u"更新清单缺少字段：app_id、channel、download_url、mandatory、notes、sha256、signature、size、version"_s;
}

void TestUpdateManager::reply_errors()
{
    QFETCH(QByteArray, body);
    QFETCH(int, error);
    QFETCH(QString, message);
    auto manager = make_manager();
    QSignalSpy finished(manager.get(), &UpdateManager::checkFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::checkFailed);
    manager->check(kUrl, false);
    QPointer<FakeReply> reply = fetcher_->last();
    // The body is pushed before the error, so a failed reply that carries content is still a
    // failure.
    reply->push(body);
    reply->finish(QNetworkReply::NetworkError(error), message);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 1);
    const QString text = failed.at(0).at(0).toString();
    if (message.isEmpty())
        QVERIFY(!text.isEmpty());
    else
        QCOMPARE(text, message);
    QCOMPARE(failed.at(0).at(1).toBool(), false);
    QVERIFY(!manager->checking());
    // After the failure is reported, the reply is deleted through the event loop.
    QTRY_VERIFY(reply.isNull());  // released
}

void TestUpdateManager::download_verified()
{
    auto manager = make_manager();
    QSignalSpy progress(manager.get(), &UpdateManager::downloadProgress);
    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    const QByteArray installer = installer_bytes(300000);
    Manifest m = signed_manifest(u"1.4.0"_s, installer);
    // An upper-case digest still matches. Re-signing puts the changed digest inside the signed
    // content.
    m.insert(u"sha256"_s, json::Value(m.value(u"sha256").to_string().toUpper()));  // a digest in capitals matches
    m = key_->signed_copy(m);
    manager->download(m);
    FakeReply* reply = fetcher_->last();
    // Bytes are written to a part file named after the version until the download has been
    // verified.
    const QString part = dir_->filePath(u"downloads/Qelvar-Tamsel-1.4.0-win64-setup.exe.part"_s);
    // 300000 bytes in 65536-byte pushes start at 0, 65536, 131072, 196608 and 262144, so there are
    // five pushes and five progress signals.
    for (qsizetype at = 0; at < installer.size(); at += 65536) reply->push(installer.mid(at, 65536), installer.size());
    QVERIFY(QFile::exists(part));
    reply->finish();

    QCOMPARE(failed.count(), 0);
    QCOMPARE(finished.count(), 1);
    const QString path = finished.at(0).at(0).toString();
    QCOMPARE(path, QDir::toNativeSeparators(dir_->filePath(u"downloads/Qelvar-Tamsel-1.4.0-win64-setup.exe"_s)));
    // The manifest comes back unchanged together with the path.
    QCOMPARE(finished.at(0).at(1).value<Manifest>(), m);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), installer);
    // No part file is left once the final installer exists.
    QVERIFY(!QFile::exists(part));
    QCOMPARE(progress.count(), 5);
    QCOMPARE(progress.last().at(0).toLongLong(), installer.size());
    QCOMPARE(progress.last().at(1).toLongLong(), installer.size());
    QVERIFY(!manager->downloading());
    // download_path keeps the verified installer's path after the download ends.
    QCOMPARE(manager->download_path, path);
}

void TestUpdateManager::download_refused_data()
{
    QTest::addColumn<qsizetype>("sent");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    // 998 bytes followed by a clean finish fails the size check.
    QTest::newRow("short") << qsizetype(998) << false << 0 << u"安装包大小不一致：预期 1000，实际 998"_s;
    // All 1000 bytes with one bit flipped at offset 500 keep the size but fail the digest.
    QTest::newRow("digest") << qsizetype(1000) << true << 0 << u"安装包 SHA-256 校验失败，已拒绝安装"_s;
    QTest::newRow("network") << qsizetype(500) << false << int(QNetworkReply::RemoteHostClosedError)
                             << u"Connection closed"_s;
    // Qt ends a timed-out transfer as cancelled; only the user's own cancellation may read as one.
    QTest::newRow("time-out") << qsizetype(500) << false << int(QNetworkReply::OperationCanceledError)
                              << u"Operation canceled"_s;
}

void TestUpdateManager::download_refused()
{
    QFETCH(qsizetype, sent);
    QFETCH(bool, corrupt);
    QFETCH(int, error);
    QFETCH(QString, message);
    auto manager = make_manager();
    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    const QByteArray installer = installer_bytes(1000);
    manager->download(signed_manifest(u"1.4.0"_s, installer));
    QByteArray body = installer.left(sent);
    if (corrupt) body[500] = static_cast<char>(body[500] ^ 1);
    fetcher_->last()->push(body);
    fetcher_->last()->finish(QNetworkReply::NetworkError(error), message);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), message);
    // No installer, no part file: nothing that could be started.
    QCOMPARE(QDir(dir_->filePath(u"downloads"_s)).entryList(QDir::Files), QStringList());
    QVERIFY(!manager->downloading());
}

void TestUpdateManager::download_stopped_when_more_bytes_come_than_signed_data()
{
    QTest::addColumn<QByteArray>("size");    // the signed size's lexeme
    QTest::addColumn<qsizetype>("allowed");  // bytes taken before the one that stops the download
    QTest::newRow("the signed size") << QByteArray("1000") << qsizetype(1000);
    // At the largest 64-bit value every real byte fits, so only the final size comparison can
    // fail.
    QTest::newRow("the largest 64-bit size") << QByteArray("9223372036854775807") << qsizetype(-1);
    // No file can be that long, so no byte can belong to it.
    QTest::newRow("beyond 64 bits") << QByteArray("9223372036854775808") << qsizetype(0);
    QTest::newRow("far beyond 64 bits") << QByteArray("100000000000000000000000000000000") << qsizetype(0);
}

void TestUpdateManager::download_stopped_when_more_bytes_come_than_signed()
{
    QFETCH(QByteArray, size);
    QFETCH(qsizetype, allowed);
    auto manager = make_manager();
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    const QByteArray installer = installer_bytes(1000);
    Manifest m =
        tamsel::test::sample_manifest(u"1.4.0"_s, u"https://downloads.example.org/setup.exe"_s, sha_hex(installer), 1);
    // The row's number lexeme replaces the size. The failure text quotes it as written, even
    // beyond 64 bits.
    m.insert(u"size"_s, json::Value::number(size));
    manager->download(key_->signed_copy(m));
    QPointer<FakeReply> reply = fetcher_->last();
    QVERIFY(reply);
    // For the signed size of 1000, all 1000 bytes are taken. For sizes beyond 64 bits, nothing is
    // pushed here.
    if (allowed > 0) reply->push(installer.left(allowed));
    if (allowed < 0) {
        reply->push(installer);  // a size that fits: ends as a plain mismatch once the server stops
        QVERIFY(!reply->aborted);
        reply->finish();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), u"安装包大小不一致：预期 9223372036854775807，实际 1000"_s);
        return;
    }
    QVERIFY(!reply->aborted);
    // One byte past the allowed count aborts the transfer at once. With 1000 allowed the message
    // reports 1001, and with 0 allowed it reports 1.
    reply->push(QByteArray(1, 'x'));
    QVERIFY(reply->aborted);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             u"安装包大小不一致：预期 "_s + QString::fromLatin1(size) + u"，实际 "_s + QString::number(allowed + 1));
    QCOMPARE(QDir(dir_->filePath(u"downloads"_s)).entryList(QDir::Files), QStringList());
}

void TestUpdateManager::download_cancelled()
{
    auto manager = make_manager();
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    manager->cancel_download();  // nothing runs: nothing happens
    QCOMPARE(failed.count(), 0);

    manager->download(signed_manifest(u"1.4.0"_s, installer_bytes(1000)));
    fetcher_->last()->push(installer_bytes(400));
    // Cancelling after 400 bytes emits the cancellation text and removes the part file.
    manager->cancel_download();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), u"已取消更新下载"_s);
    QCOMPARE(QDir(dir_->filePath(u"downloads"_s)).entryList(QDir::Files), QStringList());
    QVERIFY(!manager->downloading());
}

void TestUpdateManager::download_rules()
{
    auto manager = make_manager();
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    // The manifest is verified again: a changed member is refused before anything is fetched.
    Manifest m = signed_manifest(u"1.4.0"_s, installer_bytes(10));
    // The URL is changed after signing, so the stored signature no longer matches.
    m.insert(u"download_url"_s, json::Value(u"https://elsewhere.example/x.exe"_s));
    manager->download(m);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), u"更新清单签名无效，已拒绝此次更新"_s);
    QVERIFY(fetcher_->requests.isEmpty());

    // The version text names the file exactly as published.
    manager->download(signed_manifest(u"vv2.0.0"_s, installer_bytes(10)));
    // vv2.0.0 is used as is, without stripping either v.
    QVERIFY(QFile::exists(dir_->filePath(u"downloads/Qelvar-Tamsel-vv2.0.0-win64-setup.exe.part"_s)));
}

void TestUpdateManager::download_replaces_earlier_files()
{
    auto manager = make_manager();
    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    const QString final_path = dir_->filePath(u"downloads/Qelvar-Tamsel-1.4.0-win64-setup.exe"_s);
    QVERIFY(QDir().mkpath(dir_->filePath(u"downloads"_s)));
    // Made by an earlier run of the program: the user's alone.
    QVERIFY(QFile::setPermissions(dir_->filePath(u"downloads"_s),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // A finished installer and a part file of 5000 bytes each already stand where this download
    // will write.
    for (const QString& path : {final_path, QString(final_path + u".part"_s)}) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'o'));
    }
    const QByteArray installer = installer_bytes(1000);
    manager->download(signed_manifest(u"1.4.0"_s, installer));
    // The part file is emptied when the download starts, so none of the 5000 old bytes carry over.
    QCOMPARE(QFileInfo(final_path + u".part"_s).size(), 0);  // the stale part file was not reused
    fetcher_->last()->push(installer);
    fetcher_->last()->finish();
    // The old final file is replaced by the verified 1000 bytes.
    QCOMPARE(finished.count(), 1);
    QFile file(final_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), installer);
}

void TestUpdateManager::download_folder_blocked()
{
    // A file where the folder's parent should be: there is nothing to move aside, and no folder can be made.
    QFile blocker(dir_->filePath(u"blocker"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto manager = make_manager(u"1.0.0"_s, dir_->filePath(u"blocker/downloads"_s));
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    manager->download(signed_manifest(u"1.4.0"_s, installer_bytes(10)));
    QCOMPARE(failed.count(), 1);
    // The message must name the blocking path. The system's wording around it may vary.
    QVERIFY2(failed.at(0).at(0).toString().contains(u"blocker"_s), qPrintable(failed.at(0).at(0).toString()));
    QVERIFY(fetcher_->requests.isEmpty());
    QVERIFY(!manager->downloading());
}

// A new folder on the way whose name its parent cannot confirm: the download does not start into it, the folder is
// removed again so that the next try makes it anew, and the message names it.
void TestUpdateManager::download_folder_that_cannot_be_confirmed()
{
#ifndef Q_OS_LINUX
    QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
    auto manager = make_manager(u"1.0.0"_s, dir_->filePath(u"new/downloads"_s));
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    // If the recorder cannot be armed for the test folder, the test is skipped.
    if (!tamsel::test::fail_folder_sync(dir_->path()))
        QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
    manager->download(signed_manifest(u"1.4.0"_s, installer_bytes(10)));
    // The recorder is disarmed straight away so that the assertions and cleanup are not affected.
    tamsel::test::set_fs_failures("");
    QCOMPARE(failed.count(), 1);
    // The failure is the system text for EIO followed by the first folder the manager made, new,
    // not downloads.
    QCOMPARE(failed.at(0).at(0).toString(),
             tamsel::files::system_error_text(EIO) + u": "_s + QDir::toNativeSeparators(dir_->filePath(u"new"_s)));
    QVERIFY(fetcher_->requests.isEmpty());
    // The folder that could not be confirmed has been removed again.
    QVERIFY(!QFileInfo::exists(dir_->filePath(u"new"_s)));
#endif
}

void TestUpdateManager::download_write_failure()
{
#ifdef Q_OS_LINUX
    // A file-size limit makes the part file's writes fail the way a full disk does.
    auto manager = make_manager();
    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    const QByteArray installer = installer_bytes(200000);
    manager->download(signed_manifest(u"1.4.0"_s, installer));
    QPointer<FakeReply> reply = fetcher_->last();
    // Writing past the file-size limit raises SIGXFSZ, which would end the process. With the
    // signal ignored, the write fails with an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    // Writes beyond 50000 bytes fail, well before the 200000-byte installer is complete.
    limit.rlim_cur = 50000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Pushes 20000 bytes at a time and stops as soon as the manager ends the reply. If it never
    // does, the reply is finished normally.
    for (qsizetype at = 0; reply && !reply->isFinished() && at < installer.size(); at += 20000)
        reply->push(installer.mid(at, 20000));
    if (reply && !reply->isFinished()) reply->finish();
    // The limit and handler are restored before any assertion, so a failing comparison cannot
    // leave them in place.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 1);
    const QString message = failed.at(0).at(0).toString();
    // The system's text and the file, not the user's cancellation (which the controller would not show).
    QVERIFY2(message.endsWith(u"Qelvar-Tamsel-1.4.0-win64-setup.exe.part"_s) && message.size() > 45,
             qPrintable(message));
    QCOMPARE(QDir(dir_->filePath(u"downloads"_s)).entryList(QDir::Files), QStringList());
#else
    QSKIP("needs a file-size limit");
#endif
}

void TestUpdateManager::download_folder_made_private()
{
#ifdef Q_OS_UNIX
    auto manager = make_manager();
    // With umask 0, the folder's mode comes only from what the manager asks for.
    const mode_t old_mask = ::umask(0);
    manager->download(signed_manifest(u"1.4.0"_s, installer_bytes(10)));
    ::umask(old_mask);
    QVERIFY(manager->downloading());
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(dir_->filePath(u"downloads"_s)).constData(), &st), 0);
    // Only the owner may read, write or enter the folder.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    // Missing parents are made too.
    auto fetcher = std::make_unique<FakeFetcher>();
    tamsel::UpdateManagerSetup setup;
    setup.fetcher = std::move(fetcher);
    // Two parents, a and b, are missing under the test folder.
    setup.download_dir = dir_->filePath(u"a/b/downloads"_s);
    setup.public_key = key_->public_b64();
    UpdateManager deep(u"1.0.0"_s, std::move(setup));
    deep.download(signed_manifest(u"1.4.0"_s, installer_bytes(10)));
    QVERIFY(deep.downloading());
    QCOMPARE(::lstat(QFile::encodeName(deep.download_dir()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
#else
    QSKIP("the Unix folder modes");
#endif
}

void TestUpdateManager::download_folder_not_private_set_aside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("movable");
    // Each row puts something the manager must not use at the download path. movable says whether
    // that entry can be renamed out of the way.
    QTest::newRow("open to all") << u"0777"_s << true;
    QTest::newRow("writable by the group") << u"0770"_s << true;
    QTest::newRow("a link to a folder of ours") << u"link"_s << true;
    QTest::newRow("another user's") << u"foreign"_s << true;
    QTest::newRow("a file") << u"file"_s << true;
    QTest::newRow("open to all, cannot be moved") << u"immutable"_s << false;
}

void TestUpdateManager::download_folder_not_private_set_aside()
{
#ifdef Q_OS_LINUX
    QFETCH(QString, kind);
    QFETCH(bool, movable);
    const QString folder = dir_->filePath(u"downloads"_s);
    const QString target = dir_->filePath(u"target"_s);
    const QByteArray native = QFile::encodeName(folder);
    mode_t mode = 0700;
    if (kind == u"link") {
        // The link points at a private folder of ours, and is still set aside because it is a
        // link.
        QCOMPARE(::mkdir(QFile::encodeName(target).constData(), 0700), 0);
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
    } else if (kind == u"file") {
        QVERIFY(QDir().mkpath(dir_->path()));
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    } else {
        QCOMPARE(::mkdir(native.constData(), 0700), 0);
        QFile old(folder + u"/Qelvar-Tamsel-1.3.0-win64-setup.exe"_s);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // The "foreign" row keeps mode 0700 and changes only the owner, just below.
        mode = kind == u"0770" ? 0770 : kind == u"foreign" ? 0700 : 0777;
        QCOMPARE(::chmod(native.constData(), mode), 0);
        if (kind == u"foreign") {
            // Changing a file's owner needs root.
            if (::geteuid() != 0) QSKIP("only root can give a folder to another user");
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        }
    }
    std::optional<ImmutableFolder> pinned;
    if (kind == u"immutable") {
        // The folder is pinned before the manager exists, and its flags are restored when pinned
        // is destroyed at the end of the test.
        pinned.emplace(folder);
        if (!pinned->set()) QSKIP("the file system or this user cannot make a folder immutable");
    }
    auto manager = make_manager();
    QSignalSpy failed(manager.get(), &UpdateManager::downloadFailed);
    manager->download(signed_manifest(u"1.4.0"_s, installer_bytes(10)));
    // Whatever stood at the path does not stop the download: there is no failure and one request.
    QCOMPARE(failed.count(), 0);
    QVERIFY(manager->downloading());
    QCOMPARE(fetcher_->requests.size(), 1);

    // A fresh private folder of ours takes the download: the same name when what stood there moved aside.
    const QString used = manager->download_dir();
    // When the old entry could not be moved, a fresh folder named downloads followed by a dot and
    // more text is used instead.
    if (movable)
        QCOMPARE(used, folder);
    else
        QVERIFY2(used.startsWith(folder + u'.'), qPrintable(used));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(used).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(st.st_uid, ::geteuid());
    // The folder in use holds only this download's part file and nothing from before.
    QCOMPARE(QDir(used).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"Qelvar-Tamsel-1.4.0-win64-setup.exe.part"_s});

    // What stood there is kept as it was, beside it under a fresh name, or in place when it could not be moved.
    QStringList beside = QDir(dir_->path()).entryList({u"downloads*"_s}, QDir::AllEntries | QDir::System);
    beside.removeOne(QFileInfo(used).fileName());
    if (movable) QCOMPARE(beside.size(), 1);
    const QString old = movable ? dir_->filePath(beside.value(0)) : folder;
    QVERIFY2(old.startsWith(folder), qPrintable(old));
    if (kind == u"link") {
        QCOMPARE(QFileInfo(old).symLinkTarget(), target);
        // Nothing was written through the link into its target.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    } else if (kind == u"file") {
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("x"));
    } else {
        QCOMPARE(::lstat(QFile::encodeName(old).constData(), &st), 0);
        // The old folder keeps its mode and its one old installer.
        QCOMPARE(st.st_mode & 07777, mode);
        QCOMPARE(QDir(old).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{u"Qelvar-Tamsel-1.3.0-win64-setup.exe"_s});
    }
#else
    QSKIP("the Unix folder modes");
#endif
}

void TestUpdateManager::installer_checked_again_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::addColumn<bool>("file_stays");
    QTest::newRow("unchanged") << u"none"_s << QString() << true;
    // Flipping bit 0x40 of byte 999 keeps the length, so only the digest can catch it.
    QTest::newRow("other bytes, same length") << u"flip"_s << u"安装包 SHA-256 校验失败，已拒绝安装"_s << false;
    QTest::newRow("grown") << u"grow"_s << u"安装包大小不一致：预期 1000，实际 1001"_s << false;
    QTest::newRow("emptied") << u"empty"_s << u"安装包大小不一致：预期 1000，实际 0"_s << false;
#ifdef Q_OS_UNIX
    // "unsafe" and "unsafe elsewhere" stand for folder failures whose expected texts are built
    // below from paths.
    QTest::newRow("folder opened to all") << u"open folder"_s << u"unsafe"_s << true;
#endif
    QTest::newRow("not in the download folder") << u"elsewhere"_s << u"unsafe elsewhere"_s << true;
}

void TestUpdateManager::installer_checked_again()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(bool, file_stays);
    auto manager = make_manager();
    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    const QByteArray installer = installer_bytes(1000);
    const Manifest m = signed_manifest(u"1.4.0"_s, installer);
    manager->download(m);
    fetcher_->last()->push(installer);
    fetcher_->last()->finish();
    QCOMPARE(finished.count(), 1);
    QString path = finished.at(0).at(0).toString();

    QByteArray changed = installer;
    if (change == u"flip") changed[999] = static_cast<char>(changed[999] ^ 0x40);
    if (change == u"grow") changed.append('x');
    if (change == u"empty") changed.clear();
    // The "unchanged" and folder rows leave the file's bytes untouched.
    if (changed != installer) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(changed), changed.size());
    }
#ifdef Q_OS_UNIX
    // The folder opened is the one the manager actually used, which may differ from the configured
    // one.
    if (change == u"open folder") QCOMPARE(::chmod(QFile::encodeName(manager->download_dir()).constData(), 0777), 0);
#endif
    if (change == u"elsewhere") {
        // The same bytes in a folder nobody checked.
        path = dir_->filePath(u"setup.exe"_s);
        QVERIFY(QFile::copy(finished.at(0).at(0).toString(), path));
    }

    try {
        // verify_installer throws tamsel::Error on any failure and returns normally when the
        // installer passes.
        manager->verify_installer(path, m);
        QVERIFY2(message.isEmpty(), "accepted");
    } catch (const tamsel::Error& e) {
        if (message == u"unsafe")
            QCOMPARE(e.message(), u"更新下载目录不安全："_s + QDir::toNativeSeparators(manager->download_dir()));
        else if (message == u"unsafe elsewhere")
            QCOMPARE(e.message(), u"更新下载目录不安全："_s + QDir::toNativeSeparators(dir_->path()));
        else
            QCOMPARE(e.message(), message);
    }
    // Content failures delete the file, while folder failures and success leave it in place.
    QCOMPARE(QFile::exists(path), file_stays);
}

QTEST_GUILESS_MAIN(TestUpdateManager)
#include "test_update_manager.moc"
