#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace halvo_auth {

// An answer of the authentication service that cannot be read as expected:
// not JSON, not of the expected shape, or a record without one of its
// required fields.
class AuthFormatException : public std::runtime_error
{
public:
    explicit AuthFormatException(const QString &message);
};

// The text under `key`; missing, null or of another type fails the record
// named `record` with AuthFormatException.
QString requireString(const halvo_base::Json &object, std::string_view key, std::string_view record);

// A time stamp of a permission, grant or audit entry. Date and time may be
// separated by "T" or a blank; a stamp without a zone counts as UTC, one with
// "Z" or an offset is read with it. Anything that is not a non-empty text or
// does not parse gives nothing.
std::optional<QDateTime> parseAuthTime(const QString &text);
std::optional<QDateTime> readAuthTime(const halvo_base::Json &object, std::string_view key);

} // namespace halvo_auth
