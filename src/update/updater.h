#pragma once

// Signed update checks and verified installer downloads.
//
// The pure half: the manifest's rules (members, canonical signed bytes, Ed25519 signature) and the order of version
// texts. The network half: UpdateManager, which fetches and verifies manifests and downloads installers, accepting a
// file only when its length and SHA-256 equal the signed values.

#include "core/json.h"
#include "core/update_config.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <array>
#include <compare>
#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkRequest;
class QSslCertificate;
class QUrl;

namespace tamsel {

// The parsed manifest: members in document order, numbers with their lexemes.
using Manifest = json::Object;

// The members the signature covers.
inline constexpr std::array<QStringView, 8> SIGNED_FIELDS = {u"app_id", u"channel", u"version",   u"download_url",
                                                             u"sha256", u"size",    u"mandatory", u"notes"};

// A manifest body longer than this is refused (enforced while it streams in).
inline constexpr qint64 MANIFEST_SIZE_LIMIT = 262144;

// A transfer is abandoned when no bytes move for this long.
inline constexpr int TRANSFER_TIMEOUT_MS = 30000;

// The ordering key of a version text: the three numbers by value, 1 for a text without suffix, then the suffix.
struct VersionKey {
    std::array<QString, 3> numbers;  // ASCII digits without leading zeros ("0" for zero), so any length compares
    int plain = 1;
    QString suffix;

    std::strong_ordering operator<=>(const VersionKey& other) const;
    bool operator==(const VersionKey& other) const = default;
};

// Surrounding white space and then every leading lower-case "v" are removed; the rest must be
// major.minor.patch with optional "-" or "+" and a suffix of ASCII letters, digits, "." and "-". Any Unicode
// decimal digit counts by its value. Throws ValueError "版本号格式无效：" + value (as passed).
VersionKey version_key(const QString& value);

// True when candidate's key is greater than current's (candidate is keyed first).
bool is_newer(const QString& candidate, const QString& current);

// The version every check compares with: the larger of the recorded installed version and the build's own, so an
// older signed release is never offered as an upgrade; no record means the build's version. A record the version
// order refuses is returned as recorded, and every check then fails with "版本号格式无效：" + it.
QString running_version(const std::optional<QString>& recorded, const QString& build);

// The bytes the signature covers: the eight signed members only, keys sorted by code point, no white space, texts
// from their decoded values with non-ASCII written as is, numbers in one normal form. Throws ValueError with the
// signature message when a text cannot be encoded (a lone surrogate) and the missing-member message when a signed
// member is absent.
QByteArray canonical_manifest(const Manifest& manifest);

// Returns `manifest` unchanged when every test passes; otherwise throws ValueError with the user's message.
const Manifest& verify_manifest(const Manifest& manifest, QStringView public_key_b64 = UPDATE_PUBLIC_KEY);

// How a manifest value counts as a flag: true, a non-zero number, a non-empty text, list or object.
bool counts_as_true(const json::Value& value);

// The text form of a member: a text as it is, other values in their JSON form ("2", "true", "null").
QString manifest_text(const json::Value& value);

// Strict standard Base64 (no white space, pads only to complete the last group of four); nullopt when malformed.
std::optional<QByteArray> decode_base64_strict(QStringView text);

// The GET every update request uses: the user agent "QelvarTamsel/" + APP_ID, the transfer time-out, and redirects
// followed only when they do not lead to a less safe scheme.
QNetworkRequest update_request(const QUrl& url, int transfer_timeout_ms = TRANSFER_TIMEOUT_MS);

// Sends the manager's requests. The program uses NetworkFetcher; tests give a fake.
class UpdateFetcher {
public:
    virtual ~UpdateFetcher() = default;
    // Sends the GET; the caller owns the reply and releases it with deleteLater.
    virtual QNetworkReply* get(const QNetworkRequest& request) = 0;
};

// The program's fetcher: Qt's network access manager. `trusted` replaces the system's certificate authorities
// (tests trust their own loopback server this way); empty keeps the system's.
class NetworkFetcher final : public UpdateFetcher {
public:
    explicit NetworkFetcher(QList<QSslCertificate> trusted = {});
    ~NetworkFetcher() override;
    QNetworkReply* get(const QNetworkRequest& request) override;

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    QList<QSslCertificate> trusted_;
};

// Everything an UpdateManager is built from; the defaults are the program's.
struct UpdateManagerSetup {
    std::unique_ptr<UpdateFetcher> fetcher;  // null: the network, trusting the system's certificate authorities
    QString download_dir;                    // empty: "QelvarTamselUpdates" in the user's temporary folder
    QString public_key = UPDATE_PUBLIC_KEY.toString();
    int transfer_timeout_ms = TRANSFER_TIMEOUT_MS;
};

// Fetches and verifies manifests, downloads installers. Runs on the GUI thread; the results come through the five
// signals, emitted after the finished task's fields are cleared, so a receiver may start the next task (or open a
// modal dialog during which a timer does).
class UpdateManager final : public QObject {
    Q_OBJECT

public:
    explicit UpdateManager(QString current_version, QObject* parent = nullptr);
    UpdateManager(QString current_version, UpdateManagerSetup setup, QObject* parent = nullptr);
    ~UpdateManager() override;

    // Starts a manifest check. While a check or a download runs a manual check fails with "已有更新任务正在进行"
    // and an automatic one is ignored.
    void check(const QString& manifest_url, bool manual = false);
    // Verifies the manifest again and downloads its installer; ignored while a download runs.
    void download(const Manifest& manifest);
    // Aborts the running download, if any; it then fails with "已取消更新下载".
    void cancel_download();
    // Right before `path` (a finished download) is started: the folder must still be the user's alone and the
    // file's length and SHA-256, read again, the signed ones. A mismatch removes the file. Throws ValueError with
    // the user's message (the download mismatch texts, "更新下载目录不安全：…"), FileError when the file cannot be
    // read.
    void verify_installer(const QString& path, const Manifest& manifest) const;

    bool checking() const { return check_reply_ != nullptr; }
    bool downloading() const { return download_reply_ != nullptr; }
    // The folder the last download went into: the configured one, or a fresh private folder beside it when what
    // stood at that name could be neither used nor moved aside.
    QString download_dir() const { return download_dir_; }

    const QString current_version;
    // The final installer path of the running or last download.
    QString download_path;

signals:
    void checkFinished(const tamsel::Manifest& manifest, bool manual);
    void checkFailed(const QString& message, bool manual);
    void downloadProgress(qint64 received, qint64 total);
    void downloadFinished(const QString& path, const tamsel::Manifest& manifest);
    void downloadFailed(const QString& message);

private:
    enum class Stop { None, Cancelled, WriteFailed, Oversize };

    void check_ready();
    void check_done(QNetworkReply* reply, bool manual);
    Manifest accept_manifest(const QByteArray& body) const;
    void start_download(const Manifest& manifest);
    void download_ready();
    void download_done(QNetworkReply* reply);
    void finish_download(QNetworkReply& reply, const QString& part_path);
    void stop_download(Stop reason, const QString& text = {});

    std::unique_ptr<UpdateFetcher> fetcher_;
    const QString download_home_;
    QString download_dir_;
    QString public_key_;
    int transfer_timeout_ms_;

    QPointer<QNetworkReply> check_reply_;
    QByteArray check_body_;
    bool check_too_large_ = false;

    QPointer<QNetworkReply> download_reply_;
    std::unique_ptr<QFile> download_file_;
    std::unique_ptr<QCryptographicHash> download_hash_;
    std::optional<Manifest> download_manifest_;
    qint64 download_received_ = 0;
    std::optional<qint64> download_expected_;  // null when `size` is beyond 64 bits: no byte count can match it
    Stop download_stop_ = Stop::None;
    QString download_stop_text_;
};

}  // namespace tamsel
