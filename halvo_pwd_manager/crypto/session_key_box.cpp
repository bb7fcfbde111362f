/*
 * Encrypts a text so that only the holder of a given P-256 private key can read it. For each text,
 * seal checks the recipient's public key, makes a throwaway key pair, runs the key agreement
 * between the two and turns the shared secret into an AES key. The throwaway public key travels in
 * the output, so the recipient reaches the same AES key through sharedSecret and contentKey with
 * their own scalar. Malformed key text raises PwdFormatError, while a failing OpenSSL step ends in
 * sealFailure and PwdCryptoError. Scalars and nonces come from the box's one random source.
 */
#include "halvo_pwd_manager/crypto/session_key_box.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

namespace halvo_pwd_manager {

namespace {

// Frees an OpenSSL object through its own free function.
template <auto FreeFn>
struct SealFree
{
    // The pointer type is deduced, so one template serves all the OpenSSL types below. The clear
    // variants chosen for numbers and points also wipe the memory, as these may hold secret
    // values.
    template <typename T>
    void operator()(T *object) const
    {
        FreeFn(object);
    }
};
using SealBnFree = SealFree<BN_clear_free>;
using SealGroupFree = SealFree<EC_GROUP_free>;
using SealPointFree = SealFree<EC_POINT_clear_free>;
using SealPkeyFree = SealFree<EVP_PKEY_free>;
using SealPkeyCtxFree = SealFree<EVP_PKEY_CTX_free>;
using SealParamBldFree = SealFree<OSSL_PARAM_BLD_free>;
using SealParamFree = SealFree<OSSL_PARAM_free>;
using SealKdfFree = SealFree<EVP_KDF_free>;
using SealKdfCtxFree = SealFree<EVP_KDF_CTX_free>;

using SealBn = std::unique_ptr<BIGNUM, SealBnFree>;
using SealGroup = std::unique_ptr<EC_GROUP, SealGroupFree>;
using SealPoint = std::unique_ptr<EC_POINT, SealPointFree>;
using SealPkey = std::unique_ptr<EVP_PKEY, SealPkeyFree>;

// The first byte of a sealed value, which tells an opener the layout that follows.
constexpr int kSealVersion = 0x01;
constexpr int kSealNonceBytes = 12;
constexpr int kCompressedKeyBytes = 33;

// The step is a fragment that completes the sentence, as in "Sealing failed at the curve".
[[noreturn]] void sealFailure(const char *step)
{
    throw PwdCryptoError(u"Sealing failed at %1"_qs.arg(QString::fromLatin1(step)));
}

SealGroup p256()
{
    SealGroup group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    if (!group)
        sealFailure("the curve");
    return group;
}

// Decodes a compressed point; nothing when it is not on the curve.
SealPoint decodePoint(const EC_GROUP *group, const QByteArray &compressed)
{
    SealPoint point(EC_POINT_new(group));
    if (!point)
        sealFailure("a point");
    // A compressed point carries only x and the parity of y. Decoding solves the curve equation
    // for y and fails when that x has no solution, so success also proves that the point is on the
    // curve.
    if (EC_POINT_oct2point(group, point.get(), reinterpret_cast<const unsigned char *>(compressed.constData()),
                           std::size_t(compressed.size()), nullptr)
            != 1
        || EC_POINT_is_at_infinity(group, point.get())) {
        return {};
    }
    return point;
}

QByteArray compressedOf(const EC_GROUP *group, const EC_POINT *point)
{
    QByteArray out(kCompressedKeyBytes, Qt::Uninitialized);
    // The point at infinity encodes to a single byte, so it fails the length check instead of
    // leaving the rest of the buffer uninitialized.
    if (EC_POINT_point2oct(group, point, POINT_CONVERSION_COMPRESSED, reinterpret_cast<unsigned char *>(out.data()),
                           std::size_t(out.size()), nullptr)
        != std::size_t(kCompressedKeyBytes)) {
        sealFailure("encoding a point");
    }
    return out;
}

// An EVP key of P-256 from its public point and, when given, its scalar.
SealPkey makeKey(const QByteArray &publicCompressed, const SecureBytes *privateScalar)
{
    std::unique_ptr<OSSL_PARAM_BLD, SealParamBldFree> bld(OSSL_PARAM_BLD_new());
    // The builder keeps only a pointer to this number until OSSL_PARAM_BLD_to_param runs, so it
    // has to live outside the block that fills it.
    SealBn priv;
    if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1
        || OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, publicCompressed.constData(),
                                            std::size_t(publicCompressed.size()))
               != 1) {
        sealFailure("the key parameters");
    }
    if (privateScalar) {
        priv.reset(BN_bin2bn(privateScalar->data(), int(privateScalar->size()), nullptr));
        if (!priv || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get()) != 1)
            sealFailure("the private key");
    }
    std::unique_ptr<OSSL_PARAM, SealParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
    std::unique_ptr<EVP_PKEY_CTX, SealPkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY *key = nullptr;
    // The selection must match what was pushed: a key pair when there is a scalar, otherwise a
    // public key that can only serve as the peer.
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &key, privateScalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get())
               != 1) {
        sealFailure("making a key");
    }
    return SealPkey(key);
}

} // namespace

QString toBase64UrlUnpadded(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray fromBase64UrlPadded(const QString &text)
{
    QString padded = text;
    // Fills the text up to a multiple of four: 6 characters get two "=", and the 44 characters of
    // a 33-byte key get none.
    while (padded.size() % 4 != 0)
        padded.append(u'=');
    bool ascii = true;
    // Tested on the QString itself, because toLatin1 replaces characters it cannot represent.
    for (QChar c : padded)
        ascii = ascii && c.unicode() < 128;
    const auto decoded = QByteArray::fromBase64Encoding(padded.toLatin1(), QByteArray::Base64UrlEncoding
                                                                               | QByteArray::AbortOnBase64DecodingErrors);
    if (!ascii || !decoded)
        throw PwdFormatError(u"The public key is not valid base64url"_qs);
    return *decoded;
}

SessionKeyPair::SessionKeyPair(SecureBytes privateScalar, QByteArray publicKeyCompressed)
    : m_private(std::move(privateScalar))
    , m_public(std::move(publicKeyCompressed))
{
}

QString SessionKeyPair::publicKeyB64url() const
{
    return toBase64UrlUnpadded(m_public);
}

SessionKeyBox::SessionKeyBox()
    : m_random(FortunaGenerator::fromSystem())
{
}

SessionKeyBox::SessionKeyBox(std::unique_ptr<RandomSource> random)
    : m_random(std::move(random))
{
}

SessionKeyBox::~SessionKeyBox() = default;

QByteArray SessionKeyBox::readPublicKey(const QString &b64url)
{
    const QByteArray bytes = fromBase64UrlPadded(b64url);
    // The length check comes first, so that reading byte 0 below cannot run past an empty result.
    if (bytes.size() != kCompressedKeyBytes) {
        throw PwdFormatError(u"expected "_qs + QString::number(kCompressedKeyBytes)
                             + u"-byte compressed public key, got "_qs + QString::number(bytes.size()));
    }
    const auto prefix = quint8(bytes.at(0));
    if (prefix != 0x02 && prefix != 0x03)
        throw PwdFormatError(u"not a SEC1-compressed point: prefix 0x"_qs + QString::number(prefix, 16));
    const SealGroup group = p256();
    if (!decodePoint(group.get(), bytes))
        throw PwdFormatError(u"invalid curve point"_qs);
    return bytes;
}

SessionKeyPair SessionKeyBox::generateKeyPair()
{
    // The order n of the curve is the exclusive upper limit for a private scalar.
    const SealGroup group = p256();
    SealBn order(BN_new());
    if (!order || EC_GROUP_get_order(group.get(), order.get(), nullptr) != 1)
        sealFailure("the curve order");
    // A scalar in 1 .. n-1, drawn again in the rare case it is not.
    for (;;) {
        SecureBytes scalar = m_random->secureBytes(32);
        SealBn d(BN_bin2bn(scalar.data(), int(scalar.size()), nullptr));
        if (!d)
            sealFailure("the scalar");
        // Out-of-range values are drawn again rather than reduced modulo n, which keeps all
        // scalars equally likely. n lies just below 2^256, so about one draw in 2^32 is refused. A
        // fixed source used in a test has to yield a value in range at some point, or the loop
        // does not end.
        if (BN_is_zero(d.get()) || BN_cmp(d.get(), order.get()) >= 0)
            continue;
        SealPoint pub(EC_POINT_new(group.get()));
        if (!pub || EC_POINT_mul(group.get(), pub.get(), d.get(), nullptr, nullptr, nullptr) != 1)
            sealFailure("the public point");
        return SessionKeyPair(std::move(scalar), compressedOf(group.get(), pub.get()));
    }
}

SecureBytes SessionKeyBox::sharedSecret(const SecureBytes &privateScalar, const QByteArray &publicKeyCompressed)
{
    // The EVP key needs its public half too, so d * G is computed again from the scalar. A scalar
    // of zero gives the point at infinity and fails in compressedOf. A bad peer key fails in
    // makeKey with PwdCryptoError; callers who want PwdFormatError run readPublicKey first.
    const SealGroup group = p256();
    SealBn d(BN_bin2bn(privateScalar.data(), int(privateScalar.size()), nullptr));
    SealPoint own(EC_POINT_new(group.get()));
    if (!d || !own || EC_POINT_mul(group.get(), own.get(), d.get(), nullptr, nullptr, nullptr) != 1)
        sealFailure("the own public point");
    const SealPkey mine = makeKey(compressedOf(group.get(), own.get()), &privateScalar);
    const SealPkey peer = makeKey(publicKeyCompressed, nullptr);
    std::unique_ptr<EVP_PKEY_CTX, SealPkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, mine.get(), nullptr));
    std::size_t length = 0;
    // With a null buffer, EVP_PKEY_derive only reports the length, which is 32 bytes for a P-256 x
    // coordinate. The second call below writes the secret.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1
        || EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1 || length != 32) {
        sealFailure("the key agreement");
    }
    SecureBytes secret(32);
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1 || length != 32)
        sealFailure("the key agreement");
    return secret;
}

SecureBytes SessionKeyBox::contentKey(const SecureBytes &sharedSecret)
{
    std::unique_ptr<EVP_KDF, SealKdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    std::unique_ptr<EVP_KDF_CTX, SealKdfCtxFree> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!ctx)
        sealFailure("HKDF");
    // The parameter array stores pointers, not copies, so digest and info must stay alive until
    // EVP_KDF_derive returns. The size of info leaves out the terminating zero, and an opener has
    // to use the same bytes to get the same key.
    char digest[] = "SHA256";
    QByteArray info(kHkdfInfo);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char *>(sharedSecret.data()),
                                          sharedSecret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), std::size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    SecureBytes key(32);
    if (EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) != 1)
        sealFailure("HKDF");
    return key;
}

QString SessionKeyBox::seal(const QString &granteePublicKeyB64url, const QString &plaintext)
{
    // Checked first, so a malformed key costs no random bytes.
    const QByteArray grantee = readPublicKey(granteePublicKeyB64url);
    // A new pair for each call means a new AES key for each sealed value, even for the same
    // recipient and text.
    const SessionKeyPair ephemeral = generateKeyPair();
    const SecureBytes secret = sharedSecret(ephemeral.privateScalar(), grantee);
    const SecureBytes key = contentKey(secret);
    const QByteArray nonce = m_random->bytes(kSealNonceBytes);
    QByteArray out;
    // The order is the wire format. A 5-byte text gives 1 + 33 + 12 + 5 + 16 = 67 bytes, which
    // become 90 characters.
    out.append(char(kSealVersion));
    out.append(ephemeral.publicKeyCompressed());
    out.append(nonce);
    QByteArray plainBytes = plaintext.toUtf8();
    out.append(CryptoService::gcmSeal(key, nonce, plainBytes));
    // The UTF-8 copy was made here, so it is wiped here; the caller's QString stays as it was.
    if (!plainBytes.isEmpty())
        OPENSSL_cleanse(plainBytes.data(), std::size_t(plainBytes.size()));
    return toBase64UrlUnpadded(out);
}

} // namespace halvo_pwd_manager
