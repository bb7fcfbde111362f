#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace halvo_ai_kavra_app {

// The slug derived from an e-mail: lower case, the part before the first
// "@", umlauts and ß spelt out, every other run of characters outside a-z
// and 0-9 one hyphen, no hyphen at either end. No length limit.
QString slugify(const QString &email);

// Keeps the slug field of the creation form in step with the e-mail until
// the slug is typed over; clearing the slug makes it follow again.
class SlugFollower
{
public:
    explicit SlugFollower(bool touched = false)
        : m_touched(touched)
    {
    }
    bool touched() const { return m_touched; }
    // The slug to put into the slug field for the new e-mail, when it
    // follows the e-mail and the derived slug differs from `currentSlug`.
    std::optional<QString> onEmailChanged(const QString &email, const QString &currentSlug) const;
    void onSlugChanged(const QString &slug, const QString &email);

private:
    bool m_touched;
};

// The checks of the user forms, run on save; each answers the text shown
// under its field, nothing when the value passes.
std::optional<QString> checkUserEmail(const QString &email);
std::optional<QString> checkUserSlug(const QString &slug);
std::optional<QString> checkCurrentPassword(const QString &password);
std::optional<QString> checkNewPassword(const QString &password); // UTF-16 units, untrimmed
std::optional<QString> checkPasswordConfirmation(const QString &newPassword, const QString &confirmation);

// The chosen roles in the fixed order admin, operator, viewer.
QStringList orderedRoles(const QSet<QString> &chosen);

// The change bodies of the user form and the reactivation. An edit sends the
// chosen roles in the fixed order, then the user's other roles (those the
// form does not offer) as they were: the form cannot show them, so it must
// not take them away.
halvo_base::Json adminUserEditBody(const QString &email, const QString &displayName, const QSet<QString> &roles,
                                   const QStringList &currentRoles = {});
halvo_base::Json selfUserEditBody(const QString &displayName);
halvo_base::Json reactivateUserBody();

// The coordinator's role-permission matrix as the editor holds it: every
// listed role with every listed permission, true only for a JSON true.
struct PermissionMatrix
{
    QStringList roles;
    QStringList permissions;
    QMap<QString, QMap<QString, bool>> cells;

    static PermissionMatrix fromAnswer(const halvo_base::Json &answer);
    bool value(const QString &role, const QString &permission) const;
    void set(const QString &role, const QString &permission, bool on);
    // {role: {permission: bool}} for every role and permission, in order.
    halvo_base::Json toJson() const;
};

// One value of the change history: "—" for none, a list joined by ", ",
// anything else in its text form.
QString fmtValue(const halvo_base::Json *value);

// One entry of a user's change history.
struct UserAuditEntry
{
    QString field;
    halvo_base::Json oldValue; // null when missing
    halvo_base::Json newValue;
    QString changedBy;
    QString ts;

    static UserAuditEntry fromJson(const halvo_base::Json &json);
    bool isPassword() const { return field == u"password"; }
    // "Passwort gesetzt", or "<field>: <old> → <new>".
    QString title() const;
    // "<when> · <author>": the relative time of "ts" (the raw text when it
    // does not parse) and the author cut to 12 characters and "…".
    QString subtitle(const halvo_base::Clock &clock = halvo_base::SystemClock::instance()) const;
};

} // namespace halvo_ai_kavra_app
