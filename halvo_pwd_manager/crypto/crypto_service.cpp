/*
 * Derives the vault's keys from a password with PBKDF2 and encrypts and decrypts texts with
 * AES-256-GCM. A stored text is the base64 of nonce, ciphertext and tag in that order;
 * encryptBytes builds it and decryptBytes takes it apart, with gcmSeal and gcmOpen doing the
 * cipher work between them. KeyDerivationFloor checks the server's parameters but does not derive,
 * so its check belongs before deriveKeys or deriveKeysAsync. The latter runs the slow derivation
 * on a worker thread and carries failures back as plain values. Wrong form, failed authentication
 * and library failure each have their own exception type.
 */
#include "halvo_pwd_manager/crypto/crypto_service.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

#include "halvo_base/text/secret_wipe.h"

#include <QFuture>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace halvo_pwd_manager {

namespace {

// These sizes fix the stored form. A plaintext of 5 bytes becomes 12 + 5 + 16 = 33 bytes, or 44
// base64 characters. With other values, texts already stored could no longer be opened.
constexpr int kVaultNonceBytes = 12;
constexpr int kVaultTagBytes = 16;
constexpr int kDerivedBytes = 96;

// Lets a unique_ptr free the context on each way out, including the throws in gcmSeal and gcmOpen.
struct GcmCtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using GcmCtx = std::unique_ptr<EVP_CIPHER_CTX, GcmCtxFree>;

const unsigned char *ucharData(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// OpenSSL gets the key as a bare pointer and reads 32 bytes for AES-256, so a shorter key would be
// read past its end.
void requireKey(const SecureBytes &key)
{
    if (key.size() != 32)
        throw PwdFormatError(u"The vault key must be 32 bytes, got %1"_qs.arg(key.size()));
}

QString toHex(const unsigned char *data, std::size_t size)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).toHex());
}

} // namespace

DerivedKeys::DerivedKeys(SecureBytes encryptionKey, SecureBytes reservedKey, SecureBytes authKey, QByteArray salt)
    : m_encryptionKey(std::move(encryptionKey))
    , m_reservedKey(std::move(reservedKey))
    , m_authKey(std::move(authKey))
    , m_salt(std::move(salt))
{
}

QString DerivedKeys::authKeyHex() const
{
    return toHex(m_authKey.data(), m_authKey.size());
}

QString DerivedKeys::saltHex() const
{
    return QString::fromLatin1(m_salt.toHex());
}

// Overwrites the three keys in place; the salt stays. The object is shared through DerivedKeysPtr,
// so all its holders lose the keys at once.
void DerivedKeys::dispose()
{
    m_encryptionKey.zero();
    m_reservedKey.zero();
    m_authKey.zero();
}

// Judged from the key bytes themselves; there is no separate flag to keep in step.
bool DerivedKeys::isDisposed() const
{
    return m_encryptionKey.isAllZero() && m_reservedKey.isAllZero() && m_authKey.isAllZero();
}

// Returns the iteration count unchanged or throws; nothing is clamped to the limits. The count is
// tested before the salt, so if both are bad the count is what gets reported.
int KeyDerivationFloor::check(qint64 iterations, const QByteArray &salt) const
{
    // Told as they are: what the server asked for is what the user can
    // take up with its operator.
    if (iterations < minIterations || iterations > kMaxIterations) {
        const QString english = u"The vault server asked for %1 key derivation iterations; only %2 to %3 can be used."_qs
                                    .arg(iterations)
                                    .arg(minIterations)
                                    .arg(kMaxIterations);
        throw PwdFormatError(english, {u"Der Tresor-Server verlangt %1 Durchläufe der Schlüsselableitung; nur %2 bis %3 "
                                       u"sind möglich."_qs.arg(iterations).arg(minIterations).arg(kMaxIterations),
                                       english});
    }
    if (salt.size() < minSaltBytes) {
        const QString english =
            u"The vault server's salt is %1 bytes long; at least %2 are needed."_qs.arg(salt.size()).arg(minSaltBytes);
        throw PwdFormatError(english, {u"Das Salz des Tresor-Servers ist %1 Bytes lang; nötig sind mindestens %2."_qs
                                           .arg(salt.size())
                                           .arg(minSaltBytes),
                                       english});
    }
    // The value arrives as 64 bits and is narrowed only after the range check, so a huge number
    // from the server is refused instead of wrapping round.
    return int(iterations);
}

CryptoService::CryptoService()
    : m_random(FortunaGenerator::fromSystem())
{
}

// Takes the source over. It must not be null, since randomBytes uses it without a check.
CryptoService::CryptoService(std::unique_ptr<RandomSource> random)
    : m_random(std::move(random))
{
}

CryptoService::~CryptoService() = default;

QByteArray CryptoService::randomBytes(int count)
{
    return m_random->bytes(count);
}

QByteArray CryptoService::generateSalt()
{
    return randomBytes(kSaltBytes);
}

// The same password, salt and count give the same keys. PBKDF2 with SHA-256 yields 32 bytes a
// block, so the 96 bytes cost three full runs of the iterations.
DerivedKeysPtr CryptoService::deriveKeys(const QString &password, const QByteArray &salt, int iterations)
{
    if (iterations < 1)
        throw PwdFormatError(u"The key derivation needs at least one iteration, got %1"_qs.arg(iterations));
    QByteArray utf8 = password.toUtf8();
    SecureBytes out(kDerivedBytes);
    const int ok = PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), ucharData(salt), int(salt.size()),
                                     iterations, EVP_sha256(), kDerivedBytes, out.data());
    // Wiped before the result is looked at, so the UTF-8 copy is also cleared when the derivation
    // failed.
    if (!utf8.isEmpty())
        OPENSSL_cleanse(utf8.data(), std::size_t(utf8.size()));
    if (ok != 1)
        throw PwdCryptoError(u"The key derivation failed"_qs);
    // Bytes 0 to 31 are the encryption key, 32 to 63 the reserved key and 64 to 95 the
    // authentication key. Another split would give different keys for the same password.
    return std::make_shared<DerivedKeys>(SecureBytes(out.data(), 32), SecureBytes(out.data() + 32, 32),
                                         SecureBytes(out.data() + 64, 32), salt);
}

// Returns the ciphertext, as long as the plaintext, followed by the 16-byte tag. The caller must
// not use a nonce twice with the same key, as GCM loses its protection then.
QByteArray CryptoService::gcmSeal(const SecureBytes &key, const QByteArray &nonce, const QByteArray &plaintext)
{
    requireKey(key);
    GcmCtx ctx(EVP_CIPHER_CTX_new());
    QByteArray out(plaintext.size() + kVaultTagBytes, Qt::Uninitialized);
    auto *outData = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int finalWritten = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce set. The tag exists only after the final step. The chain stops at the first call
    // that fails.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), ucharData(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), outData, &written, ucharData(plaintext), int(plaintext.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), outData + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kVaultTagBytes, outData + plaintext.size()) != 1) {
        throw PwdCryptoError(u"AES-GCM encryption failed"_qs);
    }
    return out;
}

QByteArray CryptoService::gcmOpen(const SecureBytes &key, const QByteArray &nonce, const QByteArray &ciphertextAndTag)
{
    requireKey(key);
    // Exactly 16 bytes are allowed: a tag alone, which stands for an empty plaintext.
    if (ciphertextAndTag.size() < kVaultTagBytes)
        throw PwdFormatError(u"Ciphertext too short"_qs);
    const qsizetype textSize = ciphertextAndTag.size() - kVaultTagBytes;
    GcmCtx ctx(EVP_CIPHER_CTX_new());
    QByteArray out(textSize, Qt::Uninitialized);
    auto *outData = reinterpret_cast<unsigned char *>(out.data());
    QByteArray tag = ciphertextAndTag.right(kVaultTagBytes);
    int written = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), ucharData(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), outData, &written, ucharData(ciphertextAndTag), int(textSize)) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kVaultTagBytes, tag.data()) != 1) {
        throw PwdCryptoError(u"AES-GCM decryption failed"_qs);
    }
    int finalWritten = 0;
    // A failure here means the tag did not match. The unverified plaintext is wiped and the error
    // has its own type, so callers can tell a wrong key from a library failure.
    if (EVP_DecryptFinal_ex(ctx.get(), outData + written, &finalWritten) != 1) {
        if (!out.isEmpty())
            OPENSSL_cleanse(out.data(), std::size_t(out.size()));
        throw PwdAuthenticationError(u"The vault text failed its authentication check (wrong key or damaged data)"_qs);
    }
    return out;
}

QString CryptoService::encrypt(const SecureBytes &key, const QString &plaintext)
{
    QByteArray utf8 = plaintext.toUtf8();
    const QString text = encryptBytes(key, utf8);
    halvo_base::wipeBytes(utf8);
    return text;
}

// Draws a new nonce on each call, so the same text encrypts differently each time, and puts it in
// front for decryptBytes to find. The plaintext should be UTF-8, because decryptBytes refuses
// anything else.
QString CryptoService::encryptBytes(const SecureBytes &key, const QByteArray &plaintext)
{
    const QByteArray nonce = randomBytes(kVaultNonceBytes);
    return QString::fromLatin1((nonce + gcmSeal(key, nonce, plaintext)).toBase64());
}

QByteArray CryptoService::decryptBytes(const SecureBytes &key, const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    bool ascii = true;
    // Tests the original characters, because toLatin1 has already replaced those it cannot
    // represent.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (!ascii || !decoded)
        throw PwdFormatError(u"The vault text is not valid base64"_qs);
    const QByteArray &bytes = *decoded;
    // The least is 12 + 16 = 28 bytes, the form of an empty plaintext.
    if (bytes.size() < kVaultNonceBytes + kVaultTagBytes)
        throw PwdFormatError(u"Ciphertext too short"_qs);
    QByteArray plain = gcmOpen(key, bytes.left(kVaultNonceBytes), bytes.mid(kVaultNonceBytes));
    // Stateless makes a character cut off at the end count as an error instead of waiting for more
    // bytes. The decoded text serves just this check and is wiped at once; hasError reads the
    // decoder, not the text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString check = utf8.decode(plain);
    halvo_base::wipeText(check);
    if (utf8.hasError()) {
        halvo_base::wipeBytes(plain);
        throw PwdFormatError(u"The vault text's plaintext is not valid UTF-8"_qs);
    }
    return plain;
}

// The bytes were checked as UTF-8, so the conversion replaces nothing. The returned text is the
// caller's to wipe.
QString CryptoService::decrypt(const SecureBytes &key, const QString &text)
{
    QByteArray plain = decryptBytes(key, text);
    QString out = QString::fromUtf8(plain);
    halvo_base::wipeBytes(plain);
    return out;
}

namespace {

// What the worker hands back: the keys, or the failure's kind and text.
struct DerivationOutcome
{
    DerivedKeysPtr keys;
    int failure = 0; // 1 format, 2 crypto
    QString message;
};

// Catches failures here because an exception not derived from QException would leave the future as
// QUnhandledException and lose its kind.
DerivationOutcome deriveOnWorker(int iterations, QString password, QByteArray salt)
{
    const halvo_base::TextWipeGuard wipePassword(password);
    DerivationOutcome outcome;
    try {
        outcome.keys = CryptoService::deriveKeys(password, salt, iterations);
    } catch (const PwdFormatError &error) {
        outcome.failure = 1;
        outcome.message = errorText(error);
    } catch (const std::exception &error) {
        outcome.failure = 2;
        outcome.message = errorText(error);
    }
    return outcome;
}

} // namespace

// Throws the same two kinds as a direct call would, rebuilt from the outcome's number and message.
// The keys are returned only when the failure is 0.
QCoro::Task<DerivedKeysPtr> deriveKeysAsync(int iterations, QString password, QByteArray salt)
{
    // The worker takes the caller's reference over; whoever lets it go last
    // wipes it.
    QFuture<DerivationOutcome> future = QtConcurrent::run(&deriveOnWorker, iterations, std::move(password), salt);
    DerivationOutcome outcome = co_await future;
    if (outcome.failure == 1)
        throw PwdFormatError(outcome.message);
    if (outcome.failure != 0)
        throw PwdCryptoError(outcome.message);
    co_return outcome.keys;
}

// Reads two digits a byte, so "0aff" gives the bytes 10 and 255.
QByteArray bytesFromHexPairs(const QString &hex)
{
    QByteArray out;
    const qsizetype pairs = hex.size() / 2;
    out.reserve(pairs);
    for (qsizetype i = 0; i < pairs; ++i) {
        bool ok = false;
        const uint value = QStringView(hex).mid(2 * i, 2).toUInt(&ok, 16);
        const QChar a = hex.at(2 * i);
        const QChar b = hex.at(2 * i + 1);
        // toUInt alone would accept a sign or a space, as in "+f", so both characters must be hex
        // digits. The reported position is that of the pair's first character: 2 for "00g1".
        if (!ok || !isxdigit(a.toLatin1()) || !isxdigit(b.toLatin1()) || a.unicode() > 127 || b.unicode() > 127)
            throw PwdFormatError(u"The salt is not hexadecimal at position %1"_qs.arg(2 * i));
        out.append(char(value));
    }
    return out;
}

} // namespace halvo_pwd_manager
