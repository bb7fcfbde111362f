#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/json/record_fields.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace chat_test_admin {

// A record of the chat-test service that cannot be read: a required field
// missing, null or of another type, or an optional field of another type.
// The call that read it fails as a whole.
class ChatTestFormatException : public std::runtime_error
{
public:
    explicit ChatTestFormatException(const QString &message);
};

// The chat-test service's records for halvo_base::readRecord: a record that
// is not an object reads as one without keys; absent optional fields are
// left out when written.
struct ChatTestFields
{
    static constexpr bool kChecksObject = false;
    static constexpr bool kAbsentAsNull = false;
    [[noreturn]] static void missing(std::string_view record, std::string_view key,
                                     const halvo_base::JsonExpected &expected);
    [[noreturn]] static void mistyped(std::string_view record, std::string_view key,
                                      const halvo_base::JsonExpected &expected, const halvo_base::Json &value);
};

// Strict readers over one key of a record named `record` (for the error
// text). Required: missing, null or mistyped throws. Optional: missing or
// null gives nothing, mistyped throws.
QString requiredText(const halvo_base::Json &object, std::string_view key, std::string_view record);
qint64 requiredInteger(const halvo_base::Json &object, std::string_view key, std::string_view record);
std::optional<QString> optionalText(const halvo_base::Json &object, std::string_view key, std::string_view record);
std::optional<qint64> optionalInteger(const halvo_base::Json &object, std::string_view key, std::string_view record);
// Any JSON number, an integer read as the same real.
std::optional<double> optionalReal(const halvo_base::Json &object, std::string_view key, std::string_view record);

// A list of texts: a JSON array reads as its text entries in order (other
// entries are skipped); every other value, a text included, is an empty list.
QStringList textListOrEmpty(const halvo_base::Json &object, std::string_view key);

} // namespace chat_test_admin
