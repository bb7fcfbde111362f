#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <stdexcept>

namespace halvo_ai_kavra_app {

// A user record of the coordinator with a present member of the wrong type.
class UserRecordFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The roles the user administration offers, always in this order.
inline const QStringList &knownUserRoles()
{
    static const QStringList roles{QStringLiteral("admin"), QStringLiteral("operator"), QStringLiteral("viewer")};
    return roles;
}

// Colours of the user screens.
inline constexpr quint32 kUserActiveColor = 0xFF2E7D32;
inline constexpr std::array<quint32, 8> kUserAvatarPalette{0xFF1565C0, 0xFF6A1B9A, 0xFF2E7D32, 0xFFEF6C00,
                                                        0xFF00838F, 0xFFC62828, 0xFF4527A0, 0xFF558B2F};

// The badge colour of a role: admin red, operator blue, viewer dark grey,
// anything else grey.
quint32 roleBadgeColor(const QString &role);

// The text form of a JSON value: a text as it is, anything else as JSON.
QString userJsonTextForm(const halvo_base::Json &value);

// One user of the organisation, addressed by its slug.
struct KavraUser
{
    QString slug;
    std::optional<QString> userId;
    std::optional<QString> email;
    // "display_name"; when that key is missing, the e-mail, then the slug.
    // A present empty name stays empty.
    QString displayName;
    QString status = QStringLiteral("active");
    QStringList roles; // as received, each element in its text form
    std::optional<QDateTime> lastActivity; // zoneless times are local

    bool operator==(const KavraUser &) const = default;

    // Missing keys take their defaults; a present key of the wrong type
    // throws UserRecordFormatError.
    static KavraUser fromJson(const halvo_base::Json &json);

    // No roles at all, or "admin" among them.
    bool isAdminLevel() const;
    bool isActive() const { return status == u"active"; }
    // Up to two upper-case letters from the name (else e-mail, else slug);
    // "?" when nothing is left.
    QString initials() const;
    // The palette entry picked by a 31-bit hash of the slug (else e-mail,
    // else "?"): the same on every screen and device.
    quint32 avatarColor() const;
};

// Every entry of the coordinator's user list, in its order. Throws
// UserRecordFormatError for an entry of the wrong shape.
QList<KavraUser> usersFromList(const QList<halvo_base::Json> &entries);

// The users whose display name, e-mail or slug contains the trimmed,
// lower-cased search text; all of them for a blank search.
QList<KavraUser> filterUsers(const QList<KavraUser> &users, const QString &search);

// The administrator flag of the user screens: the signed-in user's
// isAdminLevel when the list holds a user with that id, else true.
bool adminFlagFor(const QList<KavraUser> &users, const std::optional<QString> &signedInUserId);

} // namespace halvo_ai_kavra_app
