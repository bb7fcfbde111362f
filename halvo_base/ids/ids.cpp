#include "halvo_base/ids/ids.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace halvo_base {

// The kernel's random source: it blocks only until the pool has been seeded
// once after boot, which is long past when a desktop program runs.
QByteArray secureRandomBytes(int count)
{
    QByteArray out(count > 0 ? count : 0, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < out.size()) {
        const ssize_t n = getrandom(out.data() + filled, size_t(out.size() - filled), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("secure random source failed");
        }
        filled += n;
    }
    return out;
}

QString secureRandomString(int length, QStringView alphabet)
{
    const int n = int(alphabet.size());
    if (n <= 0 || n > 256)
        throw std::invalid_argument("alphabet size must be 1..256");
    // Rejection sampling keeps the draw uniform.
    const int limit = 256 - (256 % n);
    QString out;
    out.reserve(length);
    while (out.size() < length) {
        const QByteArray bytes = secureRandomBytes(length * 2);
        for (char c : bytes) {
            const int v = static_cast<unsigned char>(c);
            if (v >= limit)
                continue;
            out.append(alphabet[v % n]);
            if (out.size() == length)
                break;
        }
    }
    return out;
}

QString randomBase36(int length)
{
    return secureRandomString(length, u"0123456789abcdefghijklmnopqrstuvwxyz");
}

QString uuidV4()
{
    QByteArray b = secureRandomBytes(16);
    b[6] = char((b[6] & 0x0f) | 0x40);
    b[8] = char((b[8] & 0x3f) | 0x80);
    return formatUuid(b);
}

QString formatUuid(const QByteArray &sixteenBytes)
{
    const QString hex = QString::fromLatin1(sixteenBytes.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4)
        + u'-' + hex.mid(20, 12);
}

} // namespace halvo_base
