#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace halvo_pwd_manager {

// A buffer for key material: move-only, and overwritten with zeros (in a way
// the compiler may not drop) when it is cleared, reassigned or destroyed.
class SecureBytes
{
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size);
    SecureBytes(const unsigned char *data, std::size_t size);
    ~SecureBytes();

    SecureBytes(const SecureBytes &) = delete;
    SecureBytes &operator=(const SecureBytes &) = delete;
    SecureBytes(SecureBytes &&other) noexcept;
    SecureBytes &operator=(SecureBytes &&other) noexcept;

    // An explicit copy, for the few places that need a second owner.
    SecureBytes clone() const { return SecureBytes(data(), size()); }

    unsigned char *data() { return m_bytes.data(); }
    const unsigned char *data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    unsigned char operator[](std::size_t index) const { return m_bytes[index]; }

    // Overwrites every byte with zero; the size stays.
    void zero();
    bool isAllZero() const;
    // A copy as QByteArray, for tests and for values that are not secret.
    QByteArray toByteArray() const;

private:
    std::vector<unsigned char> m_bytes;
};

} // namespace halvo_pwd_manager
