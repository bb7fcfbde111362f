#pragma once

#include "halvo_pwd_manager/crypto/random_source.h"
#include "halvo_pwd_manager/crypto/secure_bytes.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace halvo_pwd_manager {

// The keys of one derivation from a master password: bytes 0-31, 32-63 and
// 64-95 of PBKDF2-HMAC-SHA256, each in a buffer of its own, and the salt.
// Shared by pointer so that `dispose` reaches every holder.
class DerivedKeys
{
public:
    DerivedKeys(SecureBytes encryptionKey, SecureBytes reservedKey, SecureBytes authKey, QByteArray salt);
    DerivedKeys(const DerivedKeys &) = delete;
    DerivedKeys &operator=(const DerivedKeys &) = delete;

    const SecureBytes &encryptionKey() const { return m_encryptionKey; }
    const SecureBytes &reservedKey() const { return m_reservedKey; }
    const SecureBytes &authKey() const { return m_authKey; }
    const QByteArray &salt() const { return m_salt; }

    // Lower-case hexadecimal, two digits per byte.
    QString authKeyHex() const;
    QString saltHex() const;

    // Overwrites the three keys with zeros; the salt stays.
    void dispose();
    bool isDisposed() const;

private:
    SecureBytes m_encryptionKey;
    SecureBytes m_reservedKey;
    SecureBytes m_authKey;
    QByteArray m_salt;
};

using DerivedKeysPtr = std::shared_ptr<DerivedKeys>;

// The least work the derivation of a sign-in may be asked to do. The server
// names salt and iteration count, and the auth key hash derived with them
// leaves the device: with a cheap count or a short salt it can be
// brute-forced offline for the master password. Tests lower the count to
// derive fast.
struct KeyDerivationFloor
{
    static constexpr qint64 kMinIterations = 100'000;
    static constexpr int kMinSaltBytes = 16;
    // Counts above this would hold the worker for hours.
    static constexpr qint64 kMaxIterations = 10'000'000;

    qint64 minIterations = kMinIterations;
    int minSaltBytes = kMinSaltBytes;

    // The iteration count when count and salt meet the floor; PwdFormatError
    // with a text for the user otherwise.
    int check(qint64 iterations, const QByteArray &salt) const;
};

// The vault's cryptography: key derivation, the vault text (base64 of
// nonce 12 | AES-256-GCM ciphertext | tag 16, no associated data) and the
// random source for salts and nonces. One per owner; never shared between
// threads.
class CryptoService
{
public:
    static constexpr int kSaltBytes = 32;
    static constexpr int kNewAccountIterations = 500000;

    // With a FortunaGenerator seeded from the system.
    CryptoService();
    explicit CryptoService(std::unique_ptr<RandomSource> random);
    ~CryptoService();
    CryptoService(const CryptoService &) = delete;
    CryptoService &operator=(const CryptoService &) = delete;

    QByteArray randomBytes(int count);
    QByteArray generateSalt();

    // PBKDF2-HMAC-SHA256 over the password's UTF-8 bytes, 96 bytes, on the
    // calling thread. `iterations` must be at least 1 (PwdFormatError).
    static DerivedKeysPtr deriveKeys(const QString &password, const QByteArray &salt, int iterations);

    // The vault text of `plaintext` under a 32-byte key.
    QString encrypt(const SecureBytes &key, const QString &plaintext);
    // The same for plaintext that is UTF-8 already; the caller keeps (and
    // wipes) its bytes, nothing else holds a copy.
    QString encryptBytes(const SecureBytes &key, const QByteArray &plaintext);
    // The plaintext of a vault text. PwdFormatError for bad base64, fewer
    // than 28 bytes ("Ciphertext too short") or plaintext that is not UTF-8;
    // PwdAuthenticationError for a wrong key or changed bytes.
    QString decrypt(const SecureBytes &key, const QString &text);
    // The plaintext as UTF-8 bytes (checked), for callers that parse it and
    // wipe it themselves; the same failures.
    QByteArray decryptBytes(const SecureBytes &key, const QString &text);

    // The parts of the vault text, for callers that bring their own nonce
    // (the grant seal).
    static QByteArray gcmSeal(const SecureBytes &key, const QByteArray &nonce, const QByteArray &plaintext);
    static QByteArray gcmOpen(const SecureBytes &key, const QByteArray &nonce, const QByteArray &ciphertextAndTag);

private:
    std::unique_ptr<RandomSource> m_random;
};

// The same derivation on a worker thread (QtConcurrent); the caller's event
// loop keeps running. Failures arrive as the exception the derivation threw
// (PwdFormatError, PwdCryptoError).
QCoro::Task<DerivedKeysPtr> deriveKeysAsync(int iterations, QString password, QByteArray salt);

// Hexadecimal text to bytes: whole pairs only (a trailing single digit is
// ignored); a pair that is not hexadecimal fails with PwdFormatError.
QByteArray bytesFromHexPairs(const QString &hex);

} // namespace halvo_pwd_manager
