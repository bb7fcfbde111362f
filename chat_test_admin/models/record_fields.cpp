#include "chat_test_admin/models/record_fields.h"

namespace chat_test_admin {

using halvo_base::Json;

namespace {

QString fieldName(std::string_view record, std::string_view key)
{
    return QString::fromUtf8(record.data(), qsizetype(record.size())) + u" \""_qs
           + QString::fromUtf8(key.data(), qsizetype(key.size())) + u'"';
}

[[noreturn]] void failField(std::string_view record, std::string_view key, const char *expected)
{
    throw ChatTestFormatException(u"%1 is missing or not %2"_qs.arg(fieldName(record, key), QLatin1String(expected)));
}

[[noreturn]] void failMistyped(std::string_view record, std::string_view key, const char *expected)
{
    throw ChatTestFormatException(u"%1 is not %2"_qs.arg(fieldName(record, key), QLatin1String(expected)));
}

// The value under `key`, or null when the key is missing or null.
const Json *present(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

ChatTestFormatException::ChatTestFormatException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString requiredText(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = present(object, key);
    if (!value || !value->is_string())
        failField(record, key, "a text");
    return halvo_base::toQString(value->get_ref<const std::string &>());
}

qint64 requiredInteger(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = present(object, key);
    if (!value || !value->is_number_integer())
        failField(record, key, "an integer");
    return value->is_number_unsigned() ? qint64(value->get<quint64>()) : value->get<qint64>();
}

std::optional<QString> optionalText(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        failMistyped(record, key, "a text");
    return halvo_base::toQString(value->get_ref<const std::string &>());
}

std::optional<qint64> optionalInteger(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        failMistyped(record, key, "an integer");
    return value->is_number_unsigned() ? qint64(value->get<quint64>()) : value->get<qint64>();
}

std::optional<double> optionalReal(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        failMistyped(record, key, "a number");
    return value->get<double>();
}

QStringList textListOrEmpty(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    if (!value || !value->is_array())
        return {};
    QStringList out;
    for (const Json &entry : *value) {
        if (entry.is_string())
            out.append(halvo_base::toQString(entry.get_ref<const std::string &>()));
    }
    return out;
}

} // namespace chat_test_admin
