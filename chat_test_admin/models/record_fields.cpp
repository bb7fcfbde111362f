/*
 * Supplies the error side of reading chat-test records: the shared readers in halvo_base do the
 * work, and ChatTestFields tells them how to fail. Each failure becomes a ChatTestFormatException
 * naming the record and the key. The free functions bind those readers to this policy for a single
 * key, while the models pass the same policy to readRecord for whole records.
 */
#include "chat_test_admin/models/record_fields.h"

namespace chat_test_admin {

using halvo_base::Json;
using halvo_base::JsonExpected;

namespace {

// Gives, for example, RunEvent "offset_ms". The sizes are passed along because a string_view need
// not end in a null character.
QString fieldName(std::string_view record, std::string_view key)
{
    return QString::fromUtf8(record.data(), qsizetype(record.size())) + u" \""_qs
           + QString::fromUtf8(key.data(), qsizetype(key.size())) + u'"';
}

} // namespace

// The message is stored as UTF-8, so what() has to be read as UTF-8.
ChatTestFormatException::ChatTestFormatException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

void ChatTestFields::missing(std::string_view record, std::string_view key, const JsonExpected &expected)
{
    throw ChatTestFormatException(
        u"%1 is missing or not %2"_qs.arg(fieldName(record, key), QLatin1String(halvo_base::expectedWords(expected))));
}

void ChatTestFields::mistyped(std::string_view record, std::string_view key, const JsonExpected &expected,
                              const Json &)
{
    // A required field of the wrong type gets the same wording as a missing one. The call to
    // missing() never returns, so the text below is for optional fields only.
    if (expected.required)
        missing(record, key, expected);
    throw ChatTestFormatException(
        u"%1 is not %2"_qs.arg(fieldName(record, key), QLatin1String(halvo_base::expectedWords(expected))));
}

QString requiredText(const Json &object, std::string_view key, std::string_view record)
{
    return halvo_base::requireValue<ChatTestFields, QString>(object, key, record);
}

qint64 requiredInteger(const Json &object, std::string_view key, std::string_view record)
{
    return halvo_base::requireValue<ChatTestFields, qint64>(object, key, record);
}

std::optional<QString> optionalText(const Json &object, std::string_view key, std::string_view record)
{
    return halvo_base::optionalValue<ChatTestFields, QString>(object, key, record);
}

std::optional<qint64> optionalInteger(const Json &object, std::string_view key, std::string_view record)
{
    return halvo_base::optionalValue<ChatTestFields, qint64>(object, key, record);
}

std::optional<double> optionalReal(const Json &object, std::string_view key, std::string_view record)
{
    return halvo_base::optionalValue<ChatTestFields, double>(object, key, record);
}

// Takes no record name because it has no error to report.
QStringList textListOrEmpty(const Json &object, std::string_view key)
{
    return halvo_base::readStringList(object, key);
}

} // namespace chat_test_admin
