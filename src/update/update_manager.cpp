// UpdateManager: manifest checks and verified installer downloads over the fetcher.

#include "update/updater.h"

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QUrl>

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

const QString kBusy = u"已有更新任务正在进行"_s;
const QString kBadAddress = u"请先在设置中填写有效的 HTTPS 更新清单地址"_s;
const QString kCancelled = u"已取消更新下载"_s;

QString default_download_dir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    return QDir(base).filePath(u"QelvarTamselUpdates"_s);
}

QString error_text(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e)) return error->message();
    return QString::fromUtf8(e.what());
}

std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Removes `path` when it exists; FileError with the system's text otherwise.
void remove_if_exists(const QString& path)
{
    std::error_code ec;
    std::filesystem::remove(fs_path(path), ec);
    if (ec) files::throw_system_error(ec, path);
}

QString size_mismatch(const QString& expected, qint64 actual)
{
    return u"安装包大小不一致：预期 "_s + expected + u"，实际 "_s + format_int(actual);
}

const QString kDigestMismatch = u"安装包 SHA-256 校验失败，已拒绝安装"_s;

// The state of `dir` once a missing folder is made private (its parents the ordinary way) and an unsafe one repaired
// where the system can.
platform::PrivateDirStatus make_private(const QString& dir)
{
    platform::PrivateDirStatus status = platform::private_dir_status(dir);
    if (status.state == platform::PrivateDir::Missing) {
        files::make_dirs(QFileInfo(dir).absolutePath());
        const std::error_code error = platform::create_private_dir(dir);
        status = platform::private_dir_status(dir);  // also when another process made it first
        if (status.state == platform::PrivateDir::Missing && error) status.error = error;
    } else if (status.state == platform::PrivateDir::Unsafe) {
        // A folder of the user's that an earlier version made with its parent's access (Windows): set it right.
        if (!platform::repair_private_dir(dir)) status = platform::private_dir_status(dir);
    }
    return status;
}

// Returns when `status` says `dir` is a real folder of the current user's that nobody else may write to. Throws
// ValueError "更新下载目录不安全：<path>", or FileError with the system's text when it is missing or cannot be looked
// at.
void require_private(const QString& dir, const platform::PrivateDirStatus& status)
{
    switch (status.state) {
        case platform::PrivateDir::Ok:
            return;
        case platform::PrivateDir::Unsafe:
            throw ValueError(u"更新下载目录不安全："_s + QDir::toNativeSeparators(dir));
        case platform::PrivateDir::Missing:
        case platform::PrivateDir::Failed:
            break;
    }
    files::throw_system_error(status.error, dir);
}

// A name beside `dir` that nobody can have made ready in advance.
QString fresh_sibling(const QString& dir)
{
    return dir + u'.' + QString::number(QRandomGenerator::system()->generate64(), 16);
}

// The folder a download goes into: `dir`, made private where needed. What stands there and can be neither used nor
// repaired (another account's folder, a link, a file, one an elevated run gave another access list) must not block
// every later update: it is moved aside, untouched, under a fresh name, and `dir` is made again; when it cannot be
// moved, it stays and a fresh private folder beside it is used.
QString prepare_download_dir(const QString& dir)
{
    platform::PrivateDirStatus status = make_private(dir);
    if (status.state != platform::PrivateDir::Unsafe) {
        require_private(dir, status);
        return dir;
    }
    if (!platform::rename_noreplace(dir, fresh_sibling(dir))) {
        status = make_private(dir);
        if (status.state == platform::PrivateDir::Ok) return dir;
    }
    const QString fresh = fresh_sibling(dir);
    if (const std::error_code error = platform::create_private_dir(fresh)) files::throw_system_error(error, fresh);
    require_private(fresh, platform::private_dir_status(fresh));
    return fresh;
}

}  // namespace

NetworkFetcher::NetworkFetcher(QList<QSslCertificate> trusted)
    : network_(std::make_unique<QNetworkAccessManager>()), trusted_(std::move(trusted))
{
}

NetworkFetcher::~NetworkFetcher() = default;

QNetworkReply* NetworkFetcher::get(const QNetworkRequest& request)
{
    if (trusted_.isEmpty()) return network_->get(request);
    QNetworkRequest pinned(request);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(trusted_);
    pinned.setSslConfiguration(tls);
    return network_->get(pinned);
}

UpdateManager::UpdateManager(QString version, QObject* parent)
    : UpdateManager(std::move(version), UpdateManagerSetup{}, parent)
{
}

UpdateManager::UpdateManager(QString version, UpdateManagerSetup setup, QObject* parent)
    : QObject(parent),
      current_version(std::move(version)),
      fetcher_(setup.fetcher ? std::move(setup.fetcher) : std::make_unique<NetworkFetcher>()),
      download_home_(setup.download_dir.isEmpty() ? default_download_dir() : setup.download_dir),
      download_dir_(download_home_),
      public_key_(std::move(setup.public_key)),
      transfer_timeout_ms_(setup.transfer_timeout_ms)
{
}

UpdateManager::~UpdateManager()
{
    // Replies belong to the fetcher; silence them before they go so no handler runs on a half-destroyed manager.
    if (check_reply_) {
        disconnect(check_reply_, nullptr, this, nullptr);
        check_reply_->abort();
        delete check_reply_.data();
    }
    if (download_reply_) {
        disconnect(download_reply_, nullptr, this, nullptr);
        download_reply_->abort();
        delete download_reply_.data();
    }
    if (download_file_) {
        const QString part = download_file_->fileName();
        download_file_->close();
        QFile::remove(part);
    }
}

// ---- checks --------------------------------------------------------------------------------------------------

void UpdateManager::check(const QString& manifest_url, bool manual)
{
    if (checking() || downloading()) {
        if (manual) emit checkFailed(kBusy, true);
        return;
    }
    // A running version the order refuses fails every check; nothing is fetched for it.
    try {
        version_key(current_version);
    } catch (const ValueError& e) {
        emit checkFailed(e.message(), manual);
        return;
    }
    const QUrl url(strip_ws(manifest_url), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().toLower() != u"https"_s || url.host().isEmpty()) {
        emit checkFailed(kBadAddress, manual);
        return;
    }
    QNetworkReply* reply = fetcher_->get(update_request(url, transfer_timeout_ms_));
    check_reply_ = reply;
    check_body_.clear();
    check_too_large_ = false;
    connect(reply, &QNetworkReply::readyRead, this, &UpdateManager::check_ready);
    connect(reply, &QNetworkReply::finished, this, [this, reply, manual] { check_done(reply, manual); });
}

void UpdateManager::check_ready()
{
    if (!check_reply_ || check_too_large_ || !check_reply_->isOpen()) return;
    // Never hold more than one byte beyond the limit: that byte is what proves the body too large.
    const qint64 room = MANIFEST_SIZE_LIMIT + 1 - check_body_.size();
    check_body_.append(check_reply_->read(room));
    if (check_body_.size() > MANIFEST_SIZE_LIMIT) {
        check_too_large_ = true;
        check_body_.clear();
        check_reply_->abort();
    }
}

void UpdateManager::check_done(QNetworkReply* reply, bool manual)
{
    if (reply != check_reply_) {
        reply->deleteLater();
        return;
    }
    check_ready();
    check_reply_ = nullptr;
    const bool too_large = check_too_large_;
    const QByteArray body = std::exchange(check_body_, QByteArray());
    check_too_large_ = false;

    std::optional<Manifest> manifest;
    QString failure;
    try {
        if (too_large) {
            failure = u"更新清单文件过大"_s;
        } else if (reply->error() != QNetworkReply::NoError) {
            failure = reply->errorString();
        } else {
            manifest = accept_manifest(body);
        }
    } catch (const std::exception& e) {
        failure = error_text(e);
    }
    reply->deleteLater();
    if (manifest) {
        emit checkFinished(*manifest, manual);
    } else {
        emit checkFailed(failure, manual);
    }
}

Manifest UpdateManager::accept_manifest(const QByteArray& body) const
{
    QByteArrayView text(body);
    if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
    json::Value document = json::parse(text);
    if (!document.is_object()) throw ValueError(u"更新清单格式无效"_s);
    Manifest manifest = std::move(document.object());
    verify_manifest(manifest, public_key_);
    // Overwrites a "_newer" the document itself may carry: it is not signed.
    manifest.insert(u"_newer"_s, json::Value(is_newer(manifest_text(manifest.value(u"version")), current_version)));
    return manifest;
}

// ---- downloads -----------------------------------------------------------------------------------------------

void UpdateManager::download(const Manifest& manifest)
{
    if (downloading()) return;
    try {
        start_download(manifest);
    } catch (const std::exception& e) {
        if (download_file_) {
            download_file_->close();
            QFile::remove(download_file_->fileName());
            download_file_.reset();
        }
        download_hash_.reset();
        download_manifest_.reset();
        emit downloadFailed(error_text(e));
    }
}

void UpdateManager::start_download(const Manifest& manifest)
{
    verify_manifest(manifest, public_key_);
    download_dir_ = prepare_download_dir(download_home_);
    const QString name = u"Qelvar-Tamsel-"_s + manifest_text(manifest.value(u"version")) + u"-win64-setup.exe"_s;
    const QString final_path = QDir(download_dir_).filePath(name);
    const QString part_path = final_path + u".part"_s;
    remove_if_exists(part_path);
    auto file = std::make_unique<QFile>(part_path);
    // Unbuffered: each chunk reaches the system at once, so a full disk shows at the write that meets it.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw FileError(u"无法创建更新下载文件"_s);

    download_file_ = std::move(file);
    download_path = final_path;
    download_hash_ = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    download_manifest_ = manifest;
    download_received_ = 0;
    download_expected_ = manifest.value(u"size").to_int();
    download_stop_ = Stop::None;
    download_stop_text_.clear();

    const QUrl url(manifest_text(manifest.value(u"download_url")), QUrl::TolerantMode);
    QNetworkReply* reply = fetcher_->get(update_request(url, transfer_timeout_ms_));
    download_reply_ = reply;
    connect(reply, &QNetworkReply::readyRead, this, &UpdateManager::download_ready);
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateManager::downloadProgress);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { download_done(reply); });
}

void UpdateManager::cancel_download()
{
    if (download_reply_) stop_download(Stop::Cancelled);
}

void UpdateManager::stop_download(Stop reason, const QString& text)
{
    if (download_stop_ != Stop::None) return;
    download_stop_ = reason;
    download_stop_text_ = text;
    download_reply_->abort();  // may finish the reply, and so the download, before it returns
}

void UpdateManager::download_ready()
{
    if (!download_reply_ || !download_file_ || download_stop_ != Stop::None || !download_reply_->isOpen()) return;
    const QByteArray data = download_reply_->readAll();
    if (data.isEmpty()) return;
    download_received_ += data.size();
    // More bytes than were signed can never verify: stop before they fill the disk. A size beyond 64 bits allows
    // no byte at all, since no file can be that long.
    if (!download_expected_ || download_received_ > *download_expected_) {
        stop_download(Stop::Oversize);
        return;
    }
    download_hash_->addData(data);
    // A short write is retried, so a full disk is reported with the system's own text.
    for (qint64 done = 0; done < data.size();) {
        const qint64 n = download_file_->write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            stop_download(Stop::WriteFailed,
                          files::with_path(download_file_->errorString(), download_file_->fileName()));
            return;
        }
        done += n;
    }
}

void UpdateManager::download_done(QNetworkReply* reply)
{
    if (reply != download_reply_) {
        reply->deleteLater();
        return;
    }
    download_ready();
    download_reply_ = nullptr;
    const std::unique_ptr<QFile> file = std::move(download_file_);
    const QString part_path = file->fileName();
    QString failure;
    // The bytes must be on the disk before the file may take the installer's name.
    if (download_stop_ == Stop::None && reply->error() == QNetworkReply::NoError) {
        if (!file->flush()) {
            download_stop_ = Stop::WriteFailed;
            download_stop_text_ = files::with_path(file->errorString(), part_path);
        } else {
            try {
                files::sync_file(*file);
            } catch (const FileError& e) {
                download_stop_ = Stop::WriteFailed;
                download_stop_text_ = e.message();
            }
        }
    }
    file->close();

    try {
        finish_download(*reply, part_path);
    } catch (const std::exception& e) {
        failure = error_text(e);
    }
    std::optional<Manifest> manifest = std::move(download_manifest_);
    download_manifest_.reset();
    download_hash_.reset();
    download_stop_ = Stop::None;
    download_stop_text_.clear();
    reply->deleteLater();
    if (failure.isEmpty()) {
        emit downloadFinished(QDir::toNativeSeparators(download_path), *manifest);
    } else {
        QFile::remove(part_path);
        emit downloadFailed(failure);
    }
}

void UpdateManager::finish_download(QNetworkReply& reply, const QString& part_path)
{
    const json::Value size = download_manifest_->value(u"size");
    switch (download_stop_) {
        case Stop::Cancelled:
            throw ValueError(kCancelled);
        case Stop::WriteFailed:
            throw FileError(download_stop_text_);
        case Stop::Oversize:
            throw ValueError(size_mismatch(manifest_text(size), download_received_));
        case Stop::None:
            break;
    }
    // Qt ends a transfer that timed out as cancelled too ("Operation canceled"); only our own abort is the user's
    // cancellation, which the controller passes over in silence.
    if (reply.error() != QNetworkReply::NoError) throw ValueError(reply.errorString());
    std::error_code ec;
    const auto on_disk = std::filesystem::file_size(fs_path(part_path), ec);
    if (ec) files::throw_system_error(ec, part_path);
    const auto length = static_cast<qint64>(on_disk);
    if (!download_expected_ || length != *download_expected_)
        throw ValueError(size_mismatch(manifest_text(size), length));
    const QByteArray digest = download_hash_->result().toHex();
    if (QString::fromLatin1(digest) != manifest_text(download_manifest_->value(u"sha256")).toLower())
        throw ValueError(kDigestMismatch);
    files::replace_file(part_path, download_path);
}

// ---- the start ---------------------------------------------------------------------------------------------------

void UpdateManager::verify_installer(const QString& path, const Manifest& manifest) const
{
    verify_manifest(manifest, public_key_);
    const QFileInfo info(path);
    if (QDir::cleanPath(info.absolutePath())
            .compare(QDir::cleanPath(QFileInfo(download_dir_).absoluteFilePath()), platform::path_case()) != 0)
        throw ValueError(u"更新下载目录不安全："_s + QDir::toNativeSeparators(info.absolutePath()));
    require_private(download_dir_, platform::private_dir_status(download_dir_));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileError(files::with_path(file.errorString(), path));
    const json::Value size = manifest.value(u"size");
    const std::optional<qint64> expected = size.to_int();
    const qint64 length = file.size();
    QString mismatch;
    if (!expected || length != *expected) {
        mismatch = size_mismatch(manifest_text(size), length);
    } else {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file)) throw FileError(files::with_path(file.errorString(), path));
        if (QString::fromLatin1(hash.result().toHex()) != manifest_text(manifest.value(u"sha256")).toLower())
            mismatch = kDigestMismatch;
    }
    if (mismatch.isEmpty()) return;
    // A file that is no longer the signed installer must not be started later either.
    file.close();
    QFile::remove(path);
    throw ValueError(mismatch);
}

}  // namespace tamsel
