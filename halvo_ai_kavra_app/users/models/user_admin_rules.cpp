/*
 * Holds the rules behind the user forms, the permission matrix and the change history, free of
 * widgets. The form part derives and checks field values and builds the JSON bodies for a change;
 * the checks trim e-mail and slug only for the comparison, while the body builders trim what is
 * sent. PermissionMatrix goes from the answer through single switches back to a complete JSON
 * object. The history part turns audit records into two lines of text. Malformed matrix answers
 * throw UserRecordFormatError, whereas an audit record that is no object gives an empty entry.
 */
#include "halvo_ai_kavra_app/users/models/user_admin_rules.h"

#include "halvo_base/text/slug.h"
#include "halvo_ai_kavra_app/home/models/workstream.h"
#include "halvo_ai_kavra_app/users/models/kavra_user.h"
#include "halvo_base/time/timestamps.h"

#include <QRegularExpression>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

// Without an "@" indexOf answers -1, and left(-1) is the whole text, so "no-at-sign" is used in
// full.
QString slugify(const QString &email)
{
    // The part before the "@".
    return halvo_base::slugOf(email.left(email.indexOf(u'@')));
}

// Only proposes a slug and leaves the flag alone: the caller writes it into the field and may
// report that through onSlugChanged. An empty result is a real proposal, which clears the field;
// std::nullopt means leave it as it is.
std::optional<QString> SlugFollower::onEmailChanged(const QString &email, const QString &currentSlug) const
{
    if (m_touched)
        return std::nullopt;
    const QString derived = slugify(email);
    if (derived == currentSlug)
        return std::nullopt;
    return derived;
}

void SlugFollower::onSlugChanged(const QString &slug, const QString &email)
{
    if (slug.isEmpty())
        m_touched = false;
    else if (slug != slugify(email))
        m_touched = true;
}

std::optional<QString> checkUserEmail(const QString &email)
{
    // Exactly one "@", no white space, and behind the "@" a dot with at least one character on
    // either side.
    static const QRegularExpression pattern(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_qs,
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (pattern.match(email.trimmed()).hasMatch())
        return std::nullopt;
    return u"gültige E-Mail nötig"_qs;
}

std::optional<QString> checkUserSlug(const QString &slug)
{
    // One leading letter or digit plus up to 63 more characters, 64 in all. slugify has no such
    // limit and can also answer an empty text, so a derived slug may still fail here.
    static const QRegularExpression pattern(u"^[a-z0-9][a-z0-9-]{0,63}$"_qs);
    if (pattern.match(slug.trimmed()).hasMatch())
        return std::nullopt;
    return u"ungültiger Slug"_qs;
}

std::optional<QString> checkCurrentPassword(const QString &password)
{
    if (!password.isEmpty())
        return std::nullopt;
    return u"aktuelles Passwort nötig"_qs;
}

std::optional<QString> checkNewPassword(const QString &password)
{
    if (password.size() >= 8)
        return std::nullopt;
    return u"mindestens 8 Zeichen"_qs;
}

std::optional<QString> checkPasswordConfirmation(const QString &newPassword, const QString &confirmation)
{
    if (newPassword == confirmation)
        return std::nullopt;
    return u"stimmt nicht überein"_qs;
}

QStringList orderedRoles(const QSet<QString> &chosen)
{
    QStringList out;
    // Walking the fixed list instead of the set gives a stable order and drops chosen roles the
    // form does not offer.
    for (const QString &role : knownUserRoles()) {
        if (chosen.contains(role))
            out.append(role);
    }
    return out;
}

Json adminUserEditBody(const QString &email, const QString &displayName, const QSet<QString> &roles,
                       const QStringList &currentRoles)
{
    QStringList sent = orderedRoles(roles);
    for (const QString &role : currentRoles) {
        // An offered role that is not in `sent` was deselected and must not come back from
        // currentRoles. The second test keeps repeats out: operator chosen, with viewer, auditor,
        // auditor before, sends operator, auditor.
        if (!knownUserRoles().contains(role) && !sent.contains(role))
            sent.append(role);
    }
    return Json{{"email", halvo_base::toStdString(email.trimmed())},
                {"display_name", halvo_base::toStdString(displayName.trimmed())},
                {"roles", halvo_base::toJsonArray(sent)}};
}

Json selfUserEditBody(const QString &displayName)
{
    // Carries the name alone, so e-mail and roles are no part of a user's own edit.
    return Json{{"display_name", halvo_base::toStdString(displayName.trimmed())}};
}

Json reactivateUserBody()
{
    return Json{{"status", "active"}};
}

namespace {

// A list member of the matrix answer in text forms; missing gives empty.
QStringList matrixTexts(const Json &answer, const char *key)
{
    QStringList out;
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw UserRecordFormatError(std::string("\"") + key + "\" is not a list");
    for (const Json &entry : *it)
        out.append(userJsonTextForm(entry));
    return out;
}

} // namespace

PermissionMatrix PermissionMatrix::fromAnswer(const Json &answer)
{
    if (!answer.is_object())
        throw UserRecordFormatError("matrix answer is not an object");
    PermissionMatrix matrix;
    matrix.roles = matrixTexts(answer, "roles");
    matrix.permissions = matrixTexts(answer, "permissions");
    Json given = Json::object();
    if (const auto it = answer.find("matrix"); it != answer.end() && !it->is_null()) {
        if (!it->is_object())
            throw UserRecordFormatError("\"matrix\" is not an object");
        given = *it;
    }
    // Walks the listed roles, so rows for unlisted roles are dropped and a listed role without a
    // row gets false in each cell.
    for (const QString &role : matrix.roles) {
        Json row = Json::object();
        if (const auto it = given.find(halvo_base::toStdString(role)); it != given.end() && !it->is_null()) {
            if (!it->is_object())
                throw UserRecordFormatError("the row of a role is not an object");
            row = *it;
        }
        QMap<QString, bool> cells;
        for (const QString &permission : matrix.permissions) {
            const auto cell = row.find(halvo_base::toStdString(permission));
            // The type is tested before get<bool>, so the text "true" or the number 1 reads as
            // false instead of failing.
            cells.insert(permission, cell != row.end() && cell->is_boolean() && cell->get<bool>());
        }
        matrix.cells.insert(role, cells);
    }
    return matrix;
}

bool PermissionMatrix::value(const QString &role, const QString &permission) const
{
    // Looks up by value, so asking for an unknown role or permission answers false without adding
    // a cell.
    return cells.value(role).value(permission, false);
}

void PermissionMatrix::set(const QString &role, const QString &permission, bool on)
{
    cells[role][permission] = on;
}

Json PermissionMatrix::toJson() const
{
    Json out = Json::object();
    // Follows the two lists rather than `cells`: a cell set for an unlisted role or permission is
    // not written.
    for (const QString &role : roles) {
        Json row = Json::object();
        for (const QString &permission : permissions)
            row[halvo_base::toStdString(permission)] = value(role, permission);
        out[halvo_base::toStdString(role)] = row;
    }
    return out;
}

QString fmtValue(const Json *value)
{
    if (!value || value->is_null())
        return u"—"_qs;
    // An empty list gives an empty text, not the dash.
    if (value->is_array()) {
        QStringList parts;
        for (const Json &entry : *value)
            parts.append(userJsonTextForm(entry));
        return parts.join(u", "_qs);
    }
    return userJsonTextForm(*value);
}

UserAuditEntry UserAuditEntry::fromJson(const Json &json)
{
    UserAuditEntry entry;
    if (!json.is_object())
        return entry;
    const auto text = [&json](const char *key) {
        const auto it = json.find(key);
        return it == json.end() || it->is_null() ? QString() : userJsonTextForm(*it);
    };
    entry.field = text("field");
    entry.changedBy = text("changed_by");
    entry.ts = text("ts");
    if (const auto it = json.find("old"); it != json.end())
        entry.oldValue = *it;
    if (const auto it = json.find("new"); it != json.end())
        entry.newValue = *it;
    return entry;
}

QString UserAuditEntry::title() const
{
    // Password entries leave out both values, even when the record holds them.
    if (isPassword())
        return u"Passwort gesetzt"_qs;
    return field + u": "_qs + fmtValue(&oldValue) + u" → "_qs + fmtValue(&newValue);
}

QString UserAuditEntry::subtitle(const halvo_base::Clock &clock) const
{
    const std::optional<QDateTime> when = ts.isEmpty() ? std::nullopt
                                                       : halvo_base::parseTimestamp(ts, halvo_base::ZonelessAs::Local);
    // An empty "ts" has no time either, so the line then starts with the separator.
    const QString time = when ? humanizeAgo(when, clock) : ts;
    const QString author = changedBy.size() > 12 ? changedBy.left(12) + u"…"_qs : changedBy;
    return time + u" · "_qs + author;
}

} // namespace halvo_ai_kavra_app
