/*
 * Stretches a 32-byte seed into as many random bytes as callers ask for. The constructor hashes
 * the seed into the AES key and moves the counter off its start; fill then encrypts successive
 * counter values, copies the result out and changes the key before it returns. The two buffer
 * helpers of the base class go through the virtual fill, so a source handed in by a test drives
 * them as well. A request changes both key and counter, so calls on one generator must not
 * overlap.
 */
#include "halvo_pwd_manager/crypto/random_source.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace halvo_pwd_manager {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString shownPwdFailure(const std::exception &error, const QString &source, const QString &what)
{
    return halvo_log::reportedFailure(halvo_log::CaughtError::fromException(error), source, what,
                                      platform::Language::english);
}

QByteArray RandomSource::bytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    fill(reinterpret_cast<unsigned char *>(out.data()), std::size_t(count));
    return out;
}

SecureBytes RandomSource::secureBytes(std::size_t count)
{
    SecureBytes out(count);
    fill(out.data(), count);
    return out;
}

namespace {

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// At most 1 MiB per request under one key, as the design asks.
constexpr std::size_t kFortunaMaxBlocksPerRequest = (1u << 20) / 16;

} // namespace

FortunaGenerator::FortunaGenerator(const std::array<unsigned char, 32> &seed)
    : m_key(32)
{
    // Reseed from the empty state: key = SHA-256(key || seed), counter 1.
    unsigned char material[64] = {};
    std::copy(seed.begin(), seed.end(), material + 32);
    unsigned int length = 0;
    // SHA-256 writes 32 bytes, exactly the size m_key was given above.
    if (EVP_Digest(material, sizeof material, m_key.data(), &length, EVP_sha256(), nullptr) != 1)
        throw PwdCryptoError(u"Could not seed the random generator"_qs);
    OPENSSL_cleanse(material, sizeof material);
    incrementCounter();
}

FortunaGenerator::~FortunaGenerator()
{
    OPENSSL_cleanse(m_counter.data(), m_counter.size());
}

std::unique_ptr<FortunaGenerator> FortunaGenerator::fromSystem()
{
    std::array<unsigned char, 32> seed{};
    for (unsigned char &byte : seed) {
        if (RAND_priv_bytes(&byte, 1) != 1)
            throw PwdCryptoError(u"The system's secure random source is not available"_qs);
    }
    auto generator = std::make_unique<FortunaGenerator>(seed);
    // The generator keeps only a hash of the seed, so this local copy is the last one here and is
    // wiped.
    OPENSSL_cleanse(seed.data(), seed.size());
    return generator;
}

void FortunaGenerator::incrementCounter()
{
    // Little-endian 128-bit counter.
    for (unsigned char &byte : m_counter) {
        // A byte that wraps to 0 carries into the next one: FF 00 becomes 00 01. Any other result
        // ends the carry.
        if (++byte != 0)
            break;
    }
}

void FortunaGenerator::blocks(unsigned char *out, std::size_t blockCount)
{
    // ECB over a running counter gives the counter mode stream, one 16-byte block per counter
    // value.
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, m_key.data(), nullptr) != 1)
        throw PwdCryptoError(u"The random generator's cipher failed"_qs);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    for (std::size_t i = 0; i < blockCount; ++i) {
        int written = 0;
        if (EVP_EncryptUpdate(ctx.get(), out + 16 * i, &written, m_counter.data(), 16) != 1 || written != 16)
            throw PwdCryptoError(u"The random generator's cipher failed"_qs);
        incrementCounter();
    }
}

void FortunaGenerator::fill(unsigned char *out, std::size_t count)
{
    while (count > 0) {
        const std::size_t part = std::min(count, kFortunaMaxBlocksPerRequest * 16);
        // Rounded up to whole blocks: a 12-byte nonce takes one block and its last 4 bytes are
        // dropped with the stream.
        const std::size_t blockCount = (part + 15) / 16;
        SecureBytes stream(blockCount * 16);
        blocks(stream.data(), blockCount);
        std::copy(stream.data(), stream.data() + part, out);
        out += part;
        count -= part;
        // A new key from two further blocks.
        SecureBytes nextKey(32);
        // These blocks must come from the old key, before it is replaced. The counter runs on and
        // is not reset.
        blocks(nextKey.data(), 2);
        m_key = std::move(nextKey);
    }
}

} // namespace halvo_pwd_manager
