#pragma once

#include "halvo_pwd_manager/crypto/secure_bytes.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <memory>

namespace halvo_pwd_manager {

// Where the vault's salts, nonces and ephemeral keys come from. The product
// uses a FortunaGenerator seeded from the system; tests hand in their own.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual void fill(unsigned char *out, std::size_t count) = 0;

    QByteArray bytes(int count);
    SecureBytes secureBytes(std::size_t count);
};

// The generator of the Fortuna design: AES-256 in counter mode under a
// 256-bit key, the key replaced by further output after every request, so
// that earlier output cannot be recomputed from the state. Seeded once, with
// 32 bytes; takes no further seed material.
class FortunaGenerator final : public RandomSource
{
public:
    explicit FortunaGenerator(const std::array<unsigned char, 32> &seed);
    ~FortunaGenerator() override;
    FortunaGenerator(const FortunaGenerator &) = delete;
    FortunaGenerator &operator=(const FortunaGenerator &) = delete;

    // Seeded with 32 bytes of the system's secure random source, each byte
    // drawn on its own.
    static std::unique_ptr<FortunaGenerator> fromSystem();

    void fill(unsigned char *out, std::size_t count) override;

private:
    void blocks(unsigned char *out, std::size_t blockCount);
    void incrementCounter();

    SecureBytes m_key;
    std::array<unsigned char, 16> m_counter{};
};

} // namespace halvo_pwd_manager
