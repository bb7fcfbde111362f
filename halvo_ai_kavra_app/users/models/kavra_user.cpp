/*
 * Reads user records from JSON and derives from them what user screens show: badge and avatar
 * colours, initials, search hits and the administrator flag. usersFromList hands each entry to
 * KavraUser::fromJson, which looks members up through userField, so a missing member and a JSON
 * null count as the same. One entry of the wrong shape throws and fails the whole list. The other
 * functions work on finished records and change nothing in them.
 */
#include "halvo_ai_kavra_app/users/models/kavra_user.h"

#include "halvo_base/time/timestamps.h"

#include <QRegularExpression>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace {

// The member under `key`, or null when it is missing or JSON null.
const Json *userField(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into `object`, so the result is usable only while that object lives unchanged.
    return &*it;
}

std::optional<QString> userText(const Json &object, const char *key)
{
    const Json *value = userField(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw UserRecordFormatError(std::string("\"") + key + "\" is not a text");
    return halvo_base::toQString(value->get<std::string>());
}

} // namespace

quint32 roleBadgeColor(const QString &role)
{
    if (role == u"admin")
        return 0xFFD32F2F;
    if (role == u"operator")
        return 0xFF1976D2;
    if (role == u"viewer")
        return 0xFF757575;
    return 0xFF9E9E9E;
}

QString userJsonTextForm(const Json &value)
{
    if (value.is_string())
        return halvo_base::toQString(value.get<std::string>());
    return halvo_base::toQString(value.dump());
}

KavraUser KavraUser::fromJson(const Json &json)
{
    if (!json.is_object())
        throw UserRecordFormatError("user record is not an object");
    KavraUser user;
    // More lenient than the other members: a number or an unparsable text here means no last
    // activity and does not throw.
    if (const Json *last = userField(json, "last_activity"); last && last->is_string()) {
        const QString text = halvo_base::toQString(last->get<std::string>());
        if (!text.isEmpty())
            user.lastActivity = halvo_base::parseTimestamp(text, halvo_base::ZonelessAs::Local);
    }
    const std::optional<QString> slug = userText(json, "slug");
    user.slug = slug.value_or(QString());
    user.userId = userText(json, "user_id");
    user.email = userText(json, "email");
    // Tests for presence, not content: "display_name": "" is taken as it is, and only a missing or
    // null name moves on to the e-mail and then the slug.
    if (const std::optional<QString> name = userText(json, "display_name"))
        user.displayName = *name;
    else if (user.email)
        user.displayName = *user.email;
    else
        user.displayName = slug.value_or(QString());
    user.status = userText(json, "status").value_or(u"active"_qs);
    if (const Json *roles = userField(json, "roles")) {
        if (!roles->is_array())
            throw UserRecordFormatError("\"roles\" is not a list");
        for (const Json &role : *roles)
            user.roles.append(userJsonTextForm(role));
    }
    return user;
}

bool KavraUser::isAdminLevel() const
{
    return roles.isEmpty() || roles.contains(u"admin"_qs);
}

QString KavraUser::initials() const
{
    const QString name = displayName.trimmed();
    // A name of blanks counts as none here, although displayName itself keeps the blanks.
    const QString source = !name.isEmpty() ? name : (email ? *email : slug);
    static const QRegularExpression separators(u"[\\s._-]+"_qs, QRegularExpression::UseUnicodePropertiesOption);
    // Skipping empty parts guarantees that part.at(0) below has a character to read; "x_y" gives
    // "X" and "Y".
    const QStringList parts = source.split(separators, Qt::SkipEmptyParts);
    QString out;
    for (qsizetype i = 0; i < parts.size() && i < 2; ++i) {
        const QString &part = parts.at(i);
        // The first character whole, also outside the basic plane.
        const qsizetype length = part.at(0).isHighSurrogate() && part.size() > 1 ? 2 : 1;
        out += part.left(length).toUpper();
    }
    return out.isEmpty() ? u"?"_qs : out;
}

quint32 KavraUser::avatarColor() const
{
    const QString source = !slug.isEmpty() ? slug : (email ? *email : u"?"_qs);
    // For "jdoe": 106, then 106 * 31 + 100 = 3386, then 105077, then 3257488; modulo the 8 colours
    // that is 0, the first entry. Changing the factor, the mask or the palette size would give
    // existing users other colours.
    quint32 hash = 0;
    for (const QChar unit : source)
        hash = (hash * 31u + unit.unicode()) & 0x7FFFFFFFu;
    return kUserAvatarPalette[hash % kUserAvatarPalette.size()];
}

QList<KavraUser> usersFromList(const QList<Json> &entries)
{
    QList<KavraUser> users;
    users.reserve(entries.size());
    for (const Json &entry : entries)
        users.append(KavraUser::fromJson(entry));
    return users;
}

QList<KavraUser> filterUsers(const QList<KavraUser> &users, const QString &search)
{
    // The needle is lower-cased once and each field as it is compared, so case does not matter on
    // either side.
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty())
        return users;
    QList<KavraUser> out;
    for (const KavraUser &user : users) {
        if (user.displayName.toLower().contains(needle) || user.email.value_or(QString()).toLower().contains(needle)
            || user.slug.toLower().contains(needle))
            out.append(user);
    }
    return out;
}

bool adminFlagFor(const QList<KavraUser> &users, const std::optional<QString> &signedInUserId)
{
    if (!signedInUserId)
        return true;
    for (const KavraUser &user : users) {
        // Records without an id are passed over; the first record with the id decides.
        if (user.userId && *user.userId == *signedInUserId)
            return user.isAdminLevel();
    }
    return true;
}

} // namespace halvo_ai_kavra_app
