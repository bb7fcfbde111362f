/*
 * Pins the crypto code to known answers and error types: password derivation, the base64 vault
 * text, hex parsing, the random generator and grant sealing. Known-answer tests feed chosen bytes
 * through ScriptedRandom, so nonces and scalars are predictable and output can be compared
 * exactly; the others use the default source and check that repeated results differ. A script must
 * supply bytes in the order the code draws them, so a change to draw order, layout or key split
 * breaks the constants below.
 */
#include "halvo_pwd_manager/crypto/crypto_errors.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "halvo_pwd_manager/crypto/session_key_box.h"
#include "halvo_pwd_manager/tests/scripted_random.h"
#include "halvo_pwd_manager/tests/open_sealed.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace halvo_pwd_manager;

namespace {

// Expected values computed outside this code base (Python's hashlib and the
// "cryptography" package) from the same inputs.
const char *const kKatPassword = "Tr0ub4dor & 3 – grüß";
// One row per 32-byte key, in the order encryption, reserved, authentication. The password has
// non-ASCII characters, so the result also depends on it being hashed as UTF-8.
const QByteArray kKatDerived = QByteArray::fromHex(
    "3914e28967bc191b5ce1bd8452db0335d5b152ca4574952cf3cb6db8ebf168bc"
    "29af6a8addcf56ff75bc2d1f52f2e5bfa71dee1ffeb20b3003692df82e174fb8"
    "dd7a5b0341ca7808de7716c1f736507d4aca1ed1be100b9a62ffa5579511aae6");
const char *const kKatVaultPlain = R"([{"id":"a1","title":"Bank – grüß"}])";
const QString kKatVaultText =
    u"ZGVmZ2hpamtsbW5v7hasuruTzu+9Zf30qGP3GaXnx0QciA8jqGCM/+RpQFGtqtbsfAnxcDyb18WqoHa+4NeF9ITaPg=="_qs;
const QString kKatVaultEmpty = u"ZGVmZ2hpamtsbW5vF+5L4jY8JhABDFLRBG9IbQ=="_qs;
const QByteArray kGranteeScalar = QByteArray::fromHex("1f3a5c7e9b2d4f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8");
const QByteArray kEphemeralScalar = QByteArray::fromHex("6a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9");
const QString kGranteePublic = u"A6zNbUyZ-61cqpK6M8NI_ssCbH5dHJV6u6LtkrXNmbUt"_qs;
const QString kSealed =
    u"AQLKAmnBeoBsC0M8K96DBhNEakdOjjDPjLqKK_azB73RI8jJysvMzc7P0NHS08XVHCQfzA_QkIS3h348DKe9Q8vym03OA8QxQwT0"_qs;

// The upper bound is excluded: byteRange(100, 112) gives the 12 bytes 100 to 111, the size of one
// nonce.
QByteArray byteRange(int from, int to)
{
    QByteArray out;
    for (int i = from; i < to; ++i)
        out.append(char(i));
    return out;
}

SecureBytes secure(const QByteArray &bytes)
{
    return SecureBytes(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
}

std::unique_ptr<RandomSource> scripted(QByteArray bytes)
{
    return std::make_unique<ScriptedRandom>(std::move(bytes));
}

} // namespace

TEST(VaultCrypto, DerivationMatchesKnownAnswerAndSplitsIntoThreeKeys)
{
    const auto keys = CryptoService::deriveKeys(QString::fromUtf8(kKatPassword), byteRange(0, 32), 1000);
    EXPECT_EQ(keys->encryptionKey().toByteArray(), kKatDerived.mid(0, 32));
    EXPECT_EQ(keys->reservedKey().toByteArray(), kKatDerived.mid(32, 32));
    EXPECT_EQ(keys->authKey().toByteArray(), kKatDerived.mid(64, 32));
    EXPECT_EQ(keys->authKeyHex(), QString::fromLatin1(kKatDerived.mid(64).toHex()));
    EXPECT_EQ(keys->saltHex(), QString::fromLatin1(byteRange(0, 32).toHex()));

    // The same as one raw call of the library, and stable.
    QByteArray raw(96, 0);
    const QByteArray password = QByteArray(kKatPassword);
    // ASSERT rather than EXPECT: if the call failed, comparing the buffer below would say nothing
    // about the derivation.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                reinterpret_cast<const unsigned char *>(byteRange(0, 32).constData()), 32, 1000,
                                EVP_sha256(), 96, reinterpret_cast<unsigned char *>(raw.data())),
              1);
    EXPECT_EQ(raw, kKatDerived);

    // After disposal the keys still read as 32 bytes, now all zero, while the salt keeps its
    // value.
    keys->dispose();
    EXPECT_TRUE(keys->isDisposed());
    EXPECT_EQ(keys->encryptionKey().toByteArray(), QByteArray(32, 0));
    EXPECT_EQ(keys->authKey().toByteArray(), QByteArray(32, 0));
    EXPECT_EQ(keys->reservedKey().toByteArray(), QByteArray(32, 0));
    EXPECT_EQ(keys->saltHex(), QString::fromLatin1(byteRange(0, 32).toHex()));
}

TEST(VaultCrypto, DerivationOnAWorkerGivesTheSameKeysAndRefusesBadCounts)
{
    // The async form takes the iteration count first, unlike deriveKeys, where it comes last.
    const auto keys = testing::runTask(deriveKeysAsync(1000, QString::fromUtf8(kKatPassword), byteRange(0, 32)));
    EXPECT_EQ(keys->authKey().toByteArray(), kKatDerived.mid(64, 32));
    // The error has to travel out of the task and through runTask to be seen here.
    for (int bad : {0, -5}) {
        EXPECT_THROW(testing::runTask(deriveKeysAsync(bad, u"pw"_qs, byteRange(0, 32))), PwdFormatError);
    }
}

TEST(VaultCrypto, VaultTextKnownAnswerRoundTripAndFreshNonces)
{
    const SecureBytes key = secure(byteRange(32, 64));
    // Two nonces for the two encrypt calls below. Decrypting draws nothing, or the script would
    // run out before the second encrypt.
    CryptoService crypto(scripted(byteRange(100, 112) + byteRange(100, 112)));
    EXPECT_EQ(crypto.decrypt(key, kKatVaultText), QString::fromUtf8(kKatVaultPlain));
    EXPECT_EQ(crypto.encrypt(key, QString::fromUtf8(kKatVaultPlain)), kKatVaultText);
    EXPECT_EQ(crypto.encrypt(key, QString()), kKatVaultEmpty);
    // An empty text still carries a 12-byte nonce and a 16-byte tag: 28 bytes, which base64 turns
    // into 10 groups of 4 characters.
    EXPECT_EQ(kKatVaultEmpty.size(), 40);
    EXPECT_EQ(crypto.decrypt(key, kKatVaultEmpty), QString());

    CryptoService fresh;
    const QString a = fresh.encrypt(key, u"same"_qs);
    const QString b = fresh.encrypt(key, u"same"_qs);
    EXPECT_NE(a, b);
    EXPECT_EQ(fresh.decrypt(key, a), u"same"_qs);
    EXPECT_EQ(fresh.decrypt(key, b), u"same"_qs);
}

TEST(VaultCrypto, DamagedOrShortVaultTextsFailWithTheirOwnError)
{
    const SecureBytes key = secure(byteRange(32, 64));
    CryptoService crypto;
    const QByteArray good = QByteArray::fromBase64(kKatVaultText.toLatin1());

    // Every flipped bit fails the tag check.
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; bit += 3) {
            QByteArray bad = good;
            bad[i] = char(bad[i] ^ (1 << bit));
            EXPECT_THROW(crypto.decrypt(key, QString::fromLatin1(bad.toBase64())), PwdAuthenticationError)
                << "byte " << i << " bit " << bit;
        }
    }
    // A wrong key raises the same error as damaged data, so callers cannot tell the two apart.
    EXPECT_THROW(crypto.decrypt(secure(byteRange(0, 32)), kKatVaultText), PwdAuthenticationError);

    // Caught by hand because the message matters too. 27 bytes is one short of nonce plus tag, so
    // the length check must stop it before any decryption.
    try {
        crypto.decrypt(key, QString::fromLatin1(QByteArray(27, 'x').toBase64()));
        ADD_FAILURE() << "27 bytes decrypted";
    } catch (const PwdFormatError &error) {
        EXPECT_STREQ(error.what(), "Ciphertext too short");
    }
    // 28 bytes with a wrong tag: the authentication check, not the length.
    EXPECT_THROW(crypto.decrypt(key, QString::fromLatin1(QByteArray(28, 'x').toBase64())), PwdAuthenticationError);
    // QByteArray::fromBase64 skips foreign characters by default, so the refusal depends on a
    // stricter decode.
    EXPECT_THROW(crypto.decrypt(key, u"not base64 at all!"_qs), PwdFormatError);

    // A plaintext that is not UTF-8 fails after the tag check.
    CryptoService fixed(scripted(byteRange(100, 112)));
    const QByteArray nonce = byteRange(100, 112);
    // Built by hand as nonce followed by sealed bytes, since encrypt takes a QString and could not
    // carry 0xff 0xfe, which no UTF-8 text contains. The tag is valid, so the error is the format
    // one.
    const QString latin = QString::fromLatin1((nonce + CryptoService::gcmSeal(key, nonce, "\xff\xfe")).toBase64());
    EXPECT_THROW(crypto.decrypt(key, latin), PwdFormatError);
}

TEST(VaultCrypto, HexPairsUseWholePairsOnly)
{
    // Read as 0a and Ff; the odd last digit is dropped without an error.
    EXPECT_EQ(bytesFromHexPairs(u"0aFf1"_qs), QByteArray::fromHex("0aff"));
    EXPECT_EQ(bytesFromHexPairs(u""_qs), QByteArray());
    EXPECT_THROW(bytesFromHexPairs(u"0g"_qs), PwdFormatError);
    // A general number parser would accept the sign, so each character has to be checked as a hex
    // digit.
    EXPECT_THROW(bytesFromHexPairs(u"+1"_qs), PwdFormatError);
}

TEST(VaultCrypto, FortunaGeneratorIsDeterministicPerSeedAndNeverRepeats)
{
    std::array<unsigned char, 32> seed{};
    seed[0] = 7;
    FortunaGenerator a(seed);
    FortunaGenerator b(seed);
    const QByteArray first = a.bytes(48);
    EXPECT_EQ(first, b.bytes(48));
    // The second call continues from the state the first one left, so the same generator does not
    // give its first 48 bytes again.
    EXPECT_NE(a.bytes(48), first);
    seed[0] = 8;
    EXPECT_NE(FortunaGenerator(seed).bytes(48), first);
    EXPECT_NE(FortunaGenerator::fromSystem()->bytes(32), FortunaGenerator::fromSystem()->bytes(32));
}

TEST(GrantSeal, KnownAnswerFromFixedScalarsAndNonce)
{
    // The pair's private scalar is taken straight from the random source, which is what makes the
    // public key predictable.
    SessionKeyBox grantee(scripted(kGranteeScalar));
    const SessionKeyPair pair = grantee.generateKeyPair();
    EXPECT_EQ(pair.publicKeyB64url(), kGranteePublic);
    EXPECT_EQ(pair.publicKeyCompressed().size(), 33);

    // Sealing draws the 32-byte ephemeral scalar first and the 12-byte nonce second; the other
    // order would give a different sealed text.
    SessionKeyBox box(scripted(kEphemeralScalar + byteRange(200, 212)));
    const QString sealed = box.seal(kGranteePublic, u"s3cret-värde"_qs);
    EXPECT_EQ(sealed, kSealed);
    EXPECT_EQ(openSealed(sealed, secure(kGranteeScalar)), u"s3cret-värde"_qs);
}

TEST(GrantSeal, FreshPairsOpenFreshSealsOfTheRightLength)
{
    SessionKeyBox box;
    const SessionKeyPair pair = box.generateKeyPair();
    const QString a = box.seal(pair.publicKeyB64url(), u"token-123"_qs);
    const QString b = box.seal(pair.publicKeyB64url(), u"token-123"_qs);
    EXPECT_NE(a, b);
    for (const QString &sealed : {a, b}) {
        // 71 bytes leave a remainder of 2 when divided by 3, so padded base64 would end in one '='
        // here.
        EXPECT_FALSE(sealed.contains(u'='));
        EXPECT_EQ(fromBase64UrlPadded(sealed).size(), 62 + 9);
        EXPECT_EQ(openSealed(sealed, pair.privateScalar()), u"token-123"_qs);
    }
    // Sealing adds a fixed 62 bytes: 71 for the 9-byte token above, 62 for an empty secret.
    EXPECT_EQ(fromBase64UrlPadded(box.seal(pair.publicKeyB64url(), QString())).size(), 62);
}

TEST(GrantSeal, MalformedGranteeKeysFailBeforeAnythingIsDrawn)
{
    QByteArray uncompressed(65, 0x04);
    QByteArray prefix4 = QByteArray(33, 0x01);
    prefix4[0] = 0x04;
    QByteArray offCurve = QByteArray(33, char(0xff));
    offCurve[0] = 0x02;
    // Each kind of key gets one check further: wrong length, right length with a wrong prefix,
    // then a valid prefix with a coordinate that gives no point. The 65-byte key also has a wrong
    // prefix but must report its length.
    const struct
    {
        QString key;
        QString message;
    } cases[] = {
        {toBase64UrlUnpadded(QByteArray(32, 0x02)), u"expected 33-byte compressed public key, got 32"_qs},
        {toBase64UrlUnpadded(uncompressed), u"expected 33-byte compressed public key, got 65"_qs},
        {toBase64UrlUnpadded(prefix4), u"not a SEC1-compressed point: prefix 0x4"_qs},
        {toBase64UrlUnpadded(offCurve), u"invalid curve point"_qs},
    };
    for (const auto &c : cases) {
        // No random bytes at all: anything drawn would throw logic_error.
        SessionKeyBox box(scripted({}));
        try {
            box.seal(c.key, u"x"_qs);
            ADD_FAILURE() << c.message.toStdString();
        } catch (const PwdFormatError &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), c.message);
        }
    }
    SessionKeyBox box(scripted({}));
    EXPECT_THROW(box.seal(u"***"_qs, u"x"_qs), PwdFormatError);
}
