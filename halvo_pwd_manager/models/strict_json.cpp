#include "halvo_pwd_manager/models/strict_json.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

namespace halvo_pwd_manager {

namespace {

QString keyName(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

[[noreturn]] void wrongType(std::string_view key, const char *expected)
{
    throw PwdTypeError(u"\"%1\" must be %2"_qs.arg(keyName(key), QString::fromLatin1(expected)));
}

// The value under key, or null when the key is absent or null.
const Json *presentValue(const Json &object, std::string_view key)
{
    requireJsonObject(object, "a record");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json &requiredValue(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    if (!value)
        throw PwdTypeError(u"\"%1\" is missing"_qs.arg(keyName(key)));
    return *value;
}

} // namespace

void requireJsonObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        throw PwdTypeError(u"%1 must be a JSON object"_qs.arg(keyName(what)));
}

QString requireString(const Json &object, std::string_view key)
{
    const Json &value = requiredValue(object, key);
    if (!value.is_string())
        wrongType(key, "a string");
    return halvo_base::toQString(value.get<std::string>());
}

qint64 requireInt(const Json &object, std::string_view key)
{
    const Json &value = requiredValue(object, key);
    if (!value.is_number_integer())
        wrongType(key, "an integer");
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        wrongType(key, "an integer in range");
    return value.get<qint64>();
}

const Json &requireArray(const Json &object, std::string_view key)
{
    const Json &value = requiredValue(object, key);
    if (!value.is_array())
        wrongType(key, "an array");
    return value;
}

std::optional<QString> optionalString(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a string");
    return halvo_base::toQString(value->get<std::string>());
}

std::optional<qint64> optionalInt(const Json &object, std::string_view key)
{
    if (!presentValue(object, key))
        return std::nullopt;
    return requireInt(object, key);
}

std::optional<bool> optionalBool(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrongType(key, "a boolean");
    return value->get<bool>();
}

std::optional<QStringList> optionalStringList(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_array())
        wrongType(key, "an array of strings");
    QStringList out;
    for (const Json &entry : *value) {
        if (!entry.is_string())
            wrongType(key, "an array of strings");
        out.append(halvo_base::toQString(entry.get<std::string>()));
    }
    return out;
}

} // namespace halvo_pwd_manager
