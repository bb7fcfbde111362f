/*
 * Owns key bytes in one vector and wipes them with OPENSSL_cleanse before the storage is given up.
 */
#include "halvo_pwd_manager/crypto/secure_bytes.h"

#include <openssl/crypto.h>

namespace halvo_pwd_manager {

SecureBytes::SecureBytes(std::size_t size)
    : m_bytes(size, 0)
{
}

SecureBytes::SecureBytes(const unsigned char *data, std::size_t size)
    : m_bytes(data, data + size)
{
}

SecureBytes::~SecureBytes()
{
    zero();
}

SecureBytes::SecureBytes(SecureBytes &&other) noexcept
    : m_bytes(std::move(other.m_bytes))
{
    other.m_bytes.clear();
}

SecureBytes &SecureBytes::operator=(SecureBytes &&other) noexcept
{
    // Without this test, assigning a buffer to itself would wipe its only copy. Otherwise the old
    // bytes are wiped first, because the vector's own assignment frees them as they are.
    if (this != &other) {
        zero();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

void SecureBytes::zero()
{
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

bool SecureBytes::isAllZero() const
{
    // Reads every byte with no early exit; an empty buffer counts as all zero.
    unsigned char seen = 0;
    for (unsigned char byte : m_bytes)
        seen |= byte;
    return seen == 0;
}

QByteArray SecureBytes::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), qsizetype(m_bytes.size()));
}

} // namespace halvo_pwd_manager
