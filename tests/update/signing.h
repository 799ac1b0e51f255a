/*
 * Gives the update tests an Ed25519 key pair made in memory through OpenSSL and the manifests they
 * sign with it. The raw public key, in Base64, is what a test hands to the update manager, and
 * sign() fills a manifest's "signature" member. sample_manifest builds the unsigned manifest that
 * the tests then adjust and sign. The key lasts as long as its SigningKey, which frees it and
 * cannot be copied.
 */
#pragma once

// Ed25519 keys made at test time (never stored) and manifests signed with them.

#include "core/json.h"
#include "update/updater.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <stdexcept>

namespace tamsel::test {

class SigningKey final {
public:
    SigningKey()
    {
        // A failure at any of the three steps throws, so a SigningKey that exists holds a
        // generated key.
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key_) != 1)
            throw std::runtime_error("Ed25519 key generation failed");
        EVP_PKEY_CTX_free(ctx);
    }
    ~SigningKey() { EVP_PKEY_free(key_); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    QByteArray public_raw() const
    {
        // Ed25519 public keys are 32 bytes, so the buffer is sized for them up front and size only
        // tells OpenSSL how much room there is.
        QByteArray raw(32, '\0');
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw;
    }
    QString public_b64() const { return QString::fromLatin1(public_raw().toBase64()); }

    QByteArray sign(const QByteArray& message) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        QByteArray signature(64, '\0');
        size_t size = 64;
        // Ed25519 signs the whole message in one pass. That is why the digest type is null and the
        // one-shot EVP_DigestSign is used rather than update calls. The signature is 64 bytes.
        const bool ok = EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_) == 1 &&
                        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<size_t>(message.size())) == 1;
        EVP_MD_CTX_free(ctx);
        if (!ok) throw std::runtime_error("Ed25519 signing failed");
        return signature;
    }

    // `manifest` with "signature" set over its canonical form.
    Manifest signed_copy(Manifest manifest) const
    {
        // The signature covers the canonical form of the manifest as it was passed in, and is then
        // stored in Base64 under "signature". Because the manifest is taken by value, the caller's
        // copy is left unchanged.
        manifest.insert(QStringLiteral("signature"),
                        json::Value(QString::fromLatin1(sign(canonical_manifest(manifest)).toBase64())));
        return manifest;
    }

private:
    EVP_PKEY* key_ = nullptr;
};

// An unsigned manifest that passes every member test.
inline Manifest sample_manifest(const QString& version = QStringLiteral("1.4.0"),
                                const QString& url = QStringLiteral("https://updates.example.org/setup.exe"),
                                const QString& sha256 = QString(64, QLatin1Char('a')), qint64 size = 52428800)
{
    // The default digest has 64 hex characters, the length of a SHA-256 digest, and the default
    // size of 52428800 bytes is 50 MiB. Tests that download real bytes pass their own digest and
    // size.
    Manifest m;
    m.insert(QStringLiteral("app_id"), json::Value(QStringLiteral("qelvar-tamsel")));
    m.insert(QStringLiteral("channel"), json::Value(QStringLiteral("stable")));
    m.insert(QStringLiteral("version"), json::Value(version));
    m.insert(QStringLiteral("download_url"), json::Value(url));
    m.insert(QStringLiteral("sha256"), json::Value(sha256));
    m.insert(QStringLiteral("size"), json::Value(size));
    m.insert(QStringLiteral("mandatory"), json::Value(false));
    m.insert(QStringLiteral("notes"), json::Value(QStringLiteral("修复导入问题\n改进下载提示")));
    return m;
}

}  // namespace tamsel::test
