#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/json/record_fields.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace halvo_pwd_manager {

using Json = halvo_base::Json;

// Strict readers for the vault service's records and answers: a required key
// that is missing, or a present value of another type, fails with
// PwdTypeError naming the key. A null counts as absent for optional keys.
//
// PwdFields words those failures for halvo_base::readRecord: the record's
// name is what it is ("a vault entry must be a JSON object"); absent
// optional values are written as null.
struct PwdFields
{
    static constexpr bool kChecksObject = true;
    static constexpr bool kAbsentAsNull = true;
    [[noreturn]] static void notObject(std::string_view what, const Json &value);
    [[noreturn]] static void missing(std::string_view what, std::string_view key,
                                     const halvo_base::JsonExpected &expected);
    [[noreturn]] static void mistyped(std::string_view what, std::string_view key,
                                      const halvo_base::JsonExpected &expected, const Json &value);
};

void requireJsonObject(const Json &value, std::string_view what);
QString requireString(const Json &object, std::string_view key);
qint64 requireInt(const Json &object, std::string_view key);
const Json &requireArray(const Json &object, std::string_view key);
std::optional<QString> optionalString(const Json &object, std::string_view key);
std::optional<qint64> optionalInt(const Json &object, std::string_view key);
std::optional<bool> optionalBool(const Json &object, std::string_view key);
// An array of strings, or nothing when absent or null.
std::optional<QStringList> optionalStringList(const Json &object, std::string_view key);

} // namespace halvo_pwd_manager
