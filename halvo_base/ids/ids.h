#pragma once

#include <QByteArray>
#include <QString>

namespace halvo_base {

// Bytes from the system's secure random source.
QByteArray secureRandomBytes(int count);
// `length` characters drawn uniformly from `alphabet` with the secure source.
QString secureRandomString(int length, QStringView alphabet);
// `length` characters of 0-9 and a-z.
QString randomBase36(int length);
// A random (version 4) UUID in its 36-character text form.
QString uuidV4();
// Sixteen bytes as lowercase hexadecimal grouped 8-4-4-4-12, joined by "-".
QString formatUuid(const QByteArray &sixteenBytes);

} // namespace halvo_base
