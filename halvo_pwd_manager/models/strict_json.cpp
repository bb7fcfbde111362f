/*
 * Words the failures of strict JSON reading and offers typed readers for single keys. The readers
 * leave lookup and type check to halvo_base templates with PwdFields as the policy, whose
 * notObject, missing and mistyped each throw PwdTypeError and so never return. The messages name
 * the key, or the record when it is not an object, and leave out the value found.
 */
#include "halvo_pwd_manager/models/strict_json.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

namespace halvo_pwd_manager {

using halvo_base::JsonExpected;
using halvo_base::JsonKind;

namespace {

// The name a record is failed by when it is read one key at a time.
constexpr std::string_view kRecord = "a record";

QString keyName(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// The words are matched by position, so their order must follow the members of JsonKindWords.
constexpr halvo_base::JsonKindWords kPwdKindWords{"a string", "an integer", "a number", "a boolean", "an object", "an array"};

// A list of texts is "an array of strings", as is each of its entries.
const char *pwdWords(const JsonExpected &expected)
{
    // Range is tested before the kind, because a value that is an integer but does not fit would
    // otherwise be reported as not being one.
    if (expected.outOfRange)
        return "an integer in range";
    if (expected.kind == JsonKind::List && expected.entries == JsonKind::Text)
        return "an array of strings";
    return halvo_base::expectedWords(expected, kPwdKindWords);
}

} // namespace

void PwdFields::notObject(std::string_view what, const Json &)
{
    throw PwdTypeError(u"%1 must be a JSON object"_qs.arg(keyName(what)));
}

void PwdFields::missing(std::string_view, std::string_view key, const JsonExpected &)
{
    throw PwdTypeError(u"\"%1\" is missing"_qs.arg(keyName(key)));
}

void PwdFields::mistyped(std::string_view, std::string_view key, const JsonExpected &expected, const Json &)
{
    // Both texts go in with one arg call, so a key that itself contains "%2" is not expanded
    // again.
    throw PwdTypeError(u"\"%1\" must be %2"_qs.arg(keyName(key), QString::fromLatin1(pwdWords(expected))));
}

void requireJsonObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        PwdFields::notObject(what, value);
}

QString requireString(const Json &object, std::string_view key)
{
    return halvo_base::requireValue<PwdFields, QString>(object, key, kRecord);
}

qint64 requireInt(const Json &object, std::string_view key)
{
    return halvo_base::requireValue<PwdFields, qint64>(object, key, kRecord);
}

const Json &requireArray(const Json &object, std::string_view key)
{
    // The final `true` makes the key required, so absence throws before the pointer is
    // dereferenced. The reference is to the array inside `object` and must not outlive it.
    return *halvo_base::valueOfKind<PwdFields>(object, key, kRecord, JsonKind::List, true);
}

std::optional<QString> optionalString(const Json &object, std::string_view key)
{
    return halvo_base::optionalValue<PwdFields, QString>(object, key, kRecord);
}

std::optional<qint64> optionalInt(const Json &object, std::string_view key)
{
    return halvo_base::optionalValue<PwdFields, qint64>(object, key, kRecord);
}

std::optional<bool> optionalBool(const Json &object, std::string_view key)
{
    return halvo_base::optionalValue<PwdFields, bool>(object, key, kRecord);
}

std::optional<QStringList> optionalStringList(const Json &object, std::string_view key)
{
    return halvo_base::optionalValue<PwdFields, QStringList>(object, key, kRecord);
}

} // namespace halvo_pwd_manager
