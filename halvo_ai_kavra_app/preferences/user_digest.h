#pragma once

#include <QCryptographicHash>
#include <QString>

namespace halvo_ai_kavra_app {

// What names a user's own folder and preference keys: a digest of the id, so
// that no id reaches a path or a key as it is ("a/b", "a//b" and "a\b" are
// three users, not one group of another's keys).
inline QString userDigest(const QString &userId)
{
    return QString::fromLatin1(QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// The preference group of the user: "users/<digest>".
inline QString userPreferenceGroup(const QString &userId)
{
    return QStringLiteral("users/") + userDigest(userId);
}

} // namespace halvo_ai_kavra_app
