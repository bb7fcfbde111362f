/*
 * Holds the field readers shared by the authentication records: requireString throws when a field
 * is unusable, while the time readers return nothing, so a bad time does not cost the whole
 * record.
 */
#include "halvo_auth/models/record_reading.h"

#include "halvo_base/time/timestamps.h"

namespace halvo_auth {

using halvo_base::Json;

AuthFormatException::AuthFormatException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString requireString(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = halvo_base::readField(object, key);
    if (!value || !value->is_string()) {
        // A user without an id gives: AuthUser: the field "id" is missing or not a text. Sizes are
        // passed because a string_view need not end in a zero.
        throw AuthFormatException(QString::fromUtf8(record.data(), qsizetype(record.size()))
                                  + u": the field \""_qs + QString::fromUtf8(key.data(), qsizetype(key.size()))
                                  + u"\" is missing or not a text"_qs);
    }
    return halvo_base::toQString(value->get<std::string>());
}

std::optional<QDateTime> parseAuthTime(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return halvo_base::parseTimestamp(text, halvo_base::ZonelessAs::Utc);
}

std::optional<QDateTime> readAuthTime(const Json &object, std::string_view key)
{
    const auto text = halvo_base::readOptionalString(object, key);
    if (!text)
        return std::nullopt;
    return parseAuthTime(*text);
}

} // namespace halvo_auth
