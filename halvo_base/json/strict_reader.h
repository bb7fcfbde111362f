#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/json/record_fields.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace halvo_base {

// Strict readers, for records whose answer fails as a whole when one of its
// keys is wrong (the lenient readers in json_reader.h take a default instead).
//
// - require...: the key must be present, not null, and of the stated kind.
// - optional...: a missing key or a null gives nothing; a value of another
//   kind still fails.
// Kinds: Text (a JSON string), Integer (a JSON integer only: 3.0 fails),
// Number (any JSON number), Boolean, Object, Array.
//
// Every failure is a JsonFormatError naming the record and the key:
//   Agent: "created_at" is missing
//   Grant: "max_uses" must be an integer
class JsonFormatError : public std::runtime_error
{
public:
    JsonFormatError(QString record, QString key, const QString &problem);
    // A failure about a record as a whole ("Agent: the value is not an object").
    JsonFormatError(QString record, const QString &problem);

    const QString &record() const { return m_record; }
    const QString &key() const { return m_key; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_record;
    QString m_key;
};

// The wording above, as a family of records for record_fields.h; a service
// whose records fail with JsonFormatError derives its family from it.
struct StrictFields
{
    static constexpr bool kChecksObject = true;
    static constexpr bool kAbsentAsNull = true;
    [[noreturn]] static void notObject(std::string_view record, const Json &value);
    [[noreturn]] static void missing(std::string_view record, std::string_view key, const JsonExpected &expected);
    [[noreturn]] static void mistyped(std::string_view record, std::string_view key, const JsonExpected &expected,
                                      const Json &value);
};

QString requireText(const Json &object, std::string_view key, std::string_view record);
std::optional<QString> optionalText(const Json &object, std::string_view key, std::string_view record);
qint64 requireInteger(const Json &object, std::string_view key, std::string_view record);
std::optional<qint64> optionalInteger(const Json &object, std::string_view key, std::string_view record);
double requireNumber(const Json &object, std::string_view key, std::string_view record);
std::optional<double> optionalNumber(const Json &object, std::string_view key, std::string_view record);
bool requireBoolean(const Json &object, std::string_view key, std::string_view record);
std::optional<bool> optionalBoolean(const Json &object, std::string_view key, std::string_view record);
const Json &requireObject(const Json &object, std::string_view key, std::string_view record);
// The object itself, or null when the key is missing or null.
const Json *optionalObject(const Json &object, std::string_view key, std::string_view record);
const Json &requireArray(const Json &object, std::string_view key, std::string_view record);

// Fails unless `value` is a JSON object (a record must be one).
void requireRecordObject(const Json &value, std::string_view record);

// Reads every element of the array at `key` with T::fromJson; an element
// that is not an object, or that T::fromJson rejects, fails the whole list.
// With `missingIsEmpty` a missing key (or null) gives an empty list.
template <typename T>
QList<T> requireList(const Json &object, std::string_view key, std::string_view record, bool missingIsEmpty = false)
{
    QList<T> out;
    if (missingIsEmpty && !readField(object, key)) {
        requireRecordObject(object, record);
        return out;
    }
    const Json &list = requireArray(object, key, record);
    out.reserve(qsizetype(list.size()));
    for (const Json &entry : list)
        out.append(T::fromJson(entry));
    return out;
}

} // namespace halvo_base
