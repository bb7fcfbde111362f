#include "halvo_base/json/strict_reader.h"

#include <cstdint>
#include <limits>

namespace halvo_base {

namespace {

QString latin(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The value under `key`, failing when it is missing or null.
const Json &strictPresent(const Json &object, std::string_view key, std::string_view record)
{
    requireRecordObject(object, record);
    const Json *value = readField(object, key);
    if (!value)
        throw JsonFormatError(latin(record), latin(key), u"is missing"_qs);
    return *value;
}

// The value under `key`, or null when it is missing or null.
const Json *strictOptional(const Json &object, std::string_view key, std::string_view record)
{
    requireRecordObject(object, record);
    return readField(object, key);
}

[[noreturn]] void strictWrongKind(std::string_view key, std::string_view record, const char *kind)
{
    throw JsonFormatError(latin(record), latin(key), u"must be "_qs + QLatin1String(kind));
}

QString strictText(const Json &value, std::string_view key, std::string_view record)
{
    if (!value.is_string())
        strictWrongKind(key, record, "a text");
    return toQString(value.get_ref<const std::string &>());
}

qint64 strictInteger(const Json &value, std::string_view key, std::string_view record)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            strictWrongKind(key, record, "an integer within range");
        return qint64(u);
    }
    if (!value.is_number_integer())
        strictWrongKind(key, record, "an integer");
    return value.get<qint64>();
}

double strictNumber(const Json &value, std::string_view key, std::string_view record)
{
    if (!value.is_number())
        strictWrongKind(key, record, "a number");
    return value.get<double>();
}

bool strictBoolean(const Json &value, std::string_view key, std::string_view record)
{
    if (!value.is_boolean())
        strictWrongKind(key, record, "a boolean");
    return value.get<bool>();
}

} // namespace

JsonFormatError::JsonFormatError(QString record, QString key, const QString &problem)
    : std::runtime_error((record + u": \""_qs + key + u"\" "_qs + problem).toStdString())
    , m_record(std::move(record))
    , m_key(std::move(key))
{
}

JsonFormatError::JsonFormatError(QString record, const QString &problem)
    : std::runtime_error((record + u": "_qs + problem).toStdString())
    , m_record(std::move(record))
{
}

void requireRecordObject(const Json &value, std::string_view record)
{
    if (!value.is_object())
        throw JsonFormatError(latin(record), u"the value is not an object"_qs);
}

QString requireText(const Json &object, std::string_view key, std::string_view record)
{
    return strictText(strictPresent(object, key, record), key, record);
}

std::optional<QString> optionalText(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = strictOptional(object, key, record);
    return value ? std::optional(strictText(*value, key, record)) : std::nullopt;
}

qint64 requireInteger(const Json &object, std::string_view key, std::string_view record)
{
    return strictInteger(strictPresent(object, key, record), key, record);
}

std::optional<qint64> optionalInteger(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = strictOptional(object, key, record);
    return value ? std::optional(strictInteger(*value, key, record)) : std::nullopt;
}

double requireNumber(const Json &object, std::string_view key, std::string_view record)
{
    return strictNumber(strictPresent(object, key, record), key, record);
}

std::optional<double> optionalNumber(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = strictOptional(object, key, record);
    return value ? std::optional(strictNumber(*value, key, record)) : std::nullopt;
}

bool requireBoolean(const Json &object, std::string_view key, std::string_view record)
{
    return strictBoolean(strictPresent(object, key, record), key, record);
}

std::optional<bool> optionalBoolean(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = strictOptional(object, key, record);
    return value ? std::optional(strictBoolean(*value, key, record)) : std::nullopt;
}

const Json &requireObject(const Json &object, std::string_view key, std::string_view record)
{
    const Json &value = strictPresent(object, key, record);
    if (!value.is_object())
        strictWrongKind(key, record, "an object");
    return value;
}

const Json *optionalObject(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = strictOptional(object, key, record);
    if (value && !value->is_object())
        strictWrongKind(key, record, "an object");
    return value;
}

const Json &requireArray(const Json &object, std::string_view key, std::string_view record)
{
    const Json &value = strictPresent(object, key, record);
    if (!value.is_array())
        strictWrongKind(key, record, "a list");
    return value;
}

} // namespace halvo_base
