#include "halvo_base/json/strict_reader.h"

namespace halvo_base {

namespace {

QString latin(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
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

void StrictFields::notObject(std::string_view record, const Json &)
{
    throw JsonFormatError(latin(record), u"the value is not an object"_qs);
}

void StrictFields::missing(std::string_view record, std::string_view key, const JsonExpected &)
{
    throw JsonFormatError(latin(record), latin(key), u"is missing"_qs);
}

void StrictFields::mistyped(std::string_view record, std::string_view key, const JsonExpected &expected, const Json &)
{
    throw JsonFormatError(latin(record), latin(key), u"must be "_qs + QLatin1String(expectedWords(expected)));
}

void requireRecordObject(const Json &value, std::string_view record)
{
    if (!value.is_object())
        StrictFields::notObject(record, value);
}

QString requireText(const Json &object, std::string_view key, std::string_view record)
{
    return requireValue<StrictFields, QString>(object, key, record);
}

std::optional<QString> optionalText(const Json &object, std::string_view key, std::string_view record)
{
    return optionalValue<StrictFields, QString>(object, key, record);
}

qint64 requireInteger(const Json &object, std::string_view key, std::string_view record)
{
    return requireValue<StrictFields, qint64>(object, key, record);
}

std::optional<qint64> optionalInteger(const Json &object, std::string_view key, std::string_view record)
{
    return optionalValue<StrictFields, qint64>(object, key, record);
}

double requireNumber(const Json &object, std::string_view key, std::string_view record)
{
    return requireValue<StrictFields, double>(object, key, record);
}

std::optional<double> optionalNumber(const Json &object, std::string_view key, std::string_view record)
{
    return optionalValue<StrictFields, double>(object, key, record);
}

bool requireBoolean(const Json &object, std::string_view key, std::string_view record)
{
    return requireValue<StrictFields, bool>(object, key, record);
}

std::optional<bool> optionalBoolean(const Json &object, std::string_view key, std::string_view record)
{
    return optionalValue<StrictFields, bool>(object, key, record);
}

const Json &requireObject(const Json &object, std::string_view key, std::string_view record)
{
    return *valueOfKind<StrictFields>(object, key, record, JsonKind::Object, true);
}

const Json *optionalObject(const Json &object, std::string_view key, std::string_view record)
{
    return valueOfKind<StrictFields>(object, key, record, JsonKind::Object, false);
}

const Json &requireArray(const Json &object, std::string_view key, std::string_view record)
{
    return *valueOfKind<StrictFields>(object, key, record, JsonKind::List, true);
}

} // namespace halvo_base
