#pragma once

#include "halvo_pwd_manager/crypto/random_source.h"
#include "halvo_pwd_manager/crypto/secure_bytes.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace halvo_pwd_manager {

// A P-256 key pair: the private scalar (32 bytes, big-endian) and the public
// point in SEC1 compressed form.
class SessionKeyPair
{
public:
    SessionKeyPair(SecureBytes privateScalar, QByteArray publicKeyCompressed);

    const SecureBytes &privateScalar() const { return m_private; }
    // 33 bytes: 0x02 or 0x03, then x (32 bytes, big-endian).
    const QByteArray &publicKeyCompressed() const { return m_public; }
    // The compressed key as base64url without "=".
    QString publicKeyB64url() const;

private:
    SecureBytes m_private;
    QByteArray m_public;
};

// Seals a secret to an agent's public key for a credential grant: ephemeral
// ECDH on P-256, HKDF-SHA256 (no salt, info "halvo-pwd-manager/grant-session-key/v1")
// and AES-256-GCM, as base64url without "=" of
// 0x01 | ephemeral public key (33) | nonce (12) | ciphertext | tag (16).
class SessionKeyBox
{
public:
    static constexpr const char *kHkdfInfo = "halvo-pwd-manager/grant-session-key/v1";

    // With a FortunaGenerator seeded from the system.
    SessionKeyBox();
    explicit SessionKeyBox(std::unique_ptr<RandomSource> random);
    ~SessionKeyBox();
    SessionKeyBox(const SessionKeyBox &) = delete;
    SessionKeyBox &operator=(const SessionKeyBox &) = delete;

    // PwdFormatError for a malformed grantee key, before anything is drawn.
    QString seal(const QString &granteePublicKeyB64url, const QString &plaintext);
    SessionKeyPair generateKeyPair();

    // The pieces of the construction, for whoever opens a sealed value.
    // The x coordinate of d * P (32 bytes), P a compressed public key.
    static SecureBytes sharedSecret(const SecureBytes &privateScalar, const QByteArray &publicKeyCompressed);
    static SecureBytes contentKey(const SecureBytes &sharedSecret);
    // Reads a grantee key text: base64url, padded as needed, 33 bytes, prefix
    // 0x02 or 0x03, a point on the curve. PwdFormatError otherwise.
    static QByteArray readPublicKey(const QString &b64url);

private:
    std::unique_ptr<RandomSource> m_random;
};

// base64url without "=", and back (padding added as needed; PwdFormatError
// for other characters).
QString toBase64UrlUnpadded(const QByteArray &bytes);
QByteArray fromBase64UrlPadded(const QString &text);

} // namespace halvo_pwd_manager
