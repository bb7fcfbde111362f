#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace halvo_base {

// Table-driven reading and writing of records.
//
// A record type is read from a table of its fields, one entry a key:
//
//     constexpr auto kGrantFields = std::tuple{
//         field<&Grant::id>("id"),                      // required text
//         field<&Grant::maxUses>("max_uses"),           // optional integer
//         field<&Grant::usesCount>("uses_count", kDefaulted),
//     };
//     Grant Grant::fromJson(const Json &json)
//     {
//         return readRecord<GatewayFields, Grant>(json, "Grant", kGrantFields);
//     }
//
// What a key must hold follows from the member's type:
//   QString            a text
//   qint64             an integer (3.0 fails; beyond the range of qint64 fails)
//   double             any number
//   bool               a boolean
//   Json               an object, kept as it came
//   a record R         an object, read with R::fromJson
//   QList<T>           a list whose every entry is a T (QStringList: texts)
//   any other T        a text that the family decodes (times, enumerations)
//   std::optional<T>   T, or nothing when the key is missing or null
// A member that is not optional is required unless its field says
// kDefaulted: then a missing key or a null keeps the member's default.
// A null counts as missing everywhere. Keys are read in the table's order,
// so the first of several faults is the one reported.
//
// A family of records (one service's) is a class that words the failures
// and codes its own texts. It has:
//   static constexpr bool kChecksObject;   // a value that is not an object
//                                          // fails (else it reads as empty)
//   static constexpr bool kAbsentAsNull;   // writing: an absent optional is
//                                          // written as null (else left out)
//   [[noreturn]] static void notObject(std::string_view record, const Json &value); // if it checks
//   [[noreturn]] static void missing(std::string_view record, std::string_view key, const JsonExpected &);
//   [[noreturn]] static void mistyped(std::string_view record, std::string_view key, const JsonExpected &,
//                                     const Json &value);
// and, for each of its own types T coded as text:
//   static T decode(std::type_identity<T>, const QString &text, std::string_view record, std::string_view key);
//   static QString encode(const T &value);

// What a key must hold, for the wording of a failure.
enum class JsonKind { Text, Integer, Number, Boolean, Object, List };

struct JsonExpected
{
    JsonKind kind = JsonKind::Text;
    // For a list, the kind of its entries, where known.
    std::optional<JsonKind> entries;
    // The value that failed is an entry of the list, not the list.
    bool atEntry = false;
    // An integer beyond the range of qint64.
    bool outOfRange = false;
    bool required = true;
};

// The words a family names each kind by, in the order of JsonKind.
using JsonKindWords = std::array<const char *, 6>;
inline constexpr JsonKindWords kJsonKindWords{"a text", "an integer", "a number", "a boolean", "an object", "a list"};

// The words for what was expected: for an entry of a list the kind of the
// entries, for an integer beyond the range "an integer within range".
inline const char *expectedWords(const JsonExpected &expected, const JsonKindWords &words = kJsonKindWords)
{
    if (expected.outOfRange)
        return "an integer within range";
    const JsonKind kind = expected.atEntry ? expected.entries.value_or(expected.kind) : expected.kind;
    return words[std::size_t(kind)];
}

// Options of a field.
enum FieldOption : unsigned {
    kRequired = 0,
    // May be missing or null: the member keeps its default.
    kDefaulted = 1,
    // Lenient: a value of another kind reads as missing, and a list keeps
    // only its entries of the right kind.
    kLenient = 2,
    // Read, but not written by writeRecord.
    kNotWritten = 4,
};

template <auto Member>
struct Field;

// One key of a record and the member it goes to.
template <typename R, typename T, T R::*Member>
struct Field<Member>
{
    std::string_view key;
    unsigned options = kRequired;
};

template <auto Member>
constexpr Field<Member> field(std::string_view key, unsigned options = kRequired)
{
    return Field<Member>{key, options};
}

// A key whose value the record reads in its own way: `read` takes the whole
// object and the key, `write` gives the value to write (a null Json is an absent value,
// written as the family writes absent values).
template <auto Member>
struct CustomField;

template <typename R, typename T, T R::*Member>
struct CustomField<Member>
{
    std::string_view key;
    T (*read)(const Json &object, std::string_view key);
    Json (*write)(const T &value) = nullptr; // none: not written
};

template <auto Member, typename T>
constexpr CustomField<Member> customField(std::string_view key, T (*read)(const Json &, std::string_view),
                                         Json (*write)(const T &) = nullptr)
{
    return CustomField<Member>{key, read, write};
}

// A key that must hold a T but is not kept.
template <typename T>
struct CheckedKey
{
    std::string_view key;
    unsigned options = kRequired;
};

template <typename T>
constexpr CheckedKey<T> checkedKey(std::string_view key, unsigned options = kRequired)
{
    return CheckedKey<T>{key, options};
}

namespace record_fields_detail {

template <typename T>
struct OptionalOf
{
    static constexpr bool value = false;
};
template <typename T>
struct OptionalOf<std::optional<T>>
{
    static constexpr bool value = true;
    using type = T;
};

template <typename T>
struct ListOf
{
    static constexpr bool value = false;
};
template <typename T>
struct ListOf<QList<T>>
{
    static constexpr bool value = true;
    using type = T;
};

template <typename T>
concept JsonRecord = requires(const Json &json) {
    { T::fromJson(json) } -> std::same_as<T>;
};

template <typename T>
concept WritableRecord = requires(const T &record) {
    { record.toJson() } -> std::same_as<Json>;
};

template <typename T>
constexpr JsonKind kindOf()
{
    if constexpr (std::is_same_v<T, qint64>)
        return JsonKind::Integer;
    else if constexpr (std::is_same_v<T, double>)
        return JsonKind::Number;
    else if constexpr (std::is_same_v<T, bool>)
        return JsonKind::Boolean;
    else if constexpr (std::is_same_v<T, Json> || JsonRecord<T>)
        return JsonKind::Object;
    else if constexpr (ListOf<T>::value)
        return JsonKind::List;
    else
        return JsonKind::Text;
}

template <typename T>
constexpr JsonExpected expectedOf(bool required)
{
    JsonExpected expected;
    expected.kind = kindOf<T>();
    if constexpr (ListOf<T>::value)
        expected.entries = kindOf<typename ListOf<T>::type>();
    expected.required = required;
    return expected;
}

// Whether `value` is of the kind T is read from (a lenient read skips it
// when not).
template <typename T>
bool holdsKindOf(const Json &value)
{
    switch (kindOf<T>()) {
    case JsonKind::Text:
        return value.is_string();
    case JsonKind::Integer:
        return value.is_number_integer();
    case JsonKind::Number:
        return value.is_number();
    case JsonKind::Boolean:
        return value.is_boolean();
    case JsonKind::Object:
        return value.is_object();
    case JsonKind::List:
        return value.is_array();
    }
    return false;
}

} // namespace record_fields_detail

// Reads one present value (not null) as a T, failing in the family's words.
// `entryOf` is set when the value is an entry of a list: failures name the list.
template <typename W, typename T>
T readJsonValue(const Json &value, std::string_view record, std::string_view key, bool required,
                const JsonExpected *entryOf = nullptr)
{
    using namespace record_fields_detail;
    const auto fail = [&](JsonExpected expected) {
        if (entryOf) {
            expected = *entryOf;
            expected.atEntry = true;
        }
        W::mistyped(record, key, expected, value);
    };
    if constexpr (std::is_same_v<T, QString>) {
        if (!value.is_string())
            fail(expectedOf<T>(required));
        return toQString(value.get_ref<const std::string &>());
    } else if constexpr (std::is_same_v<T, qint64>) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<qint64>::max())) {
                JsonExpected expected = expectedOf<T>(required);
                expected.outOfRange = true;
                fail(expected);
            }
            return qint64(u);
        }
        if (!value.is_number_integer())
            fail(expectedOf<T>(required));
        return value.get<qint64>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.is_number())
            fail(expectedOf<T>(required));
        return value.get<double>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            fail(expectedOf<T>(required));
        return value.get<bool>();
    } else if constexpr (std::is_same_v<T, Json>) {
        if (!value.is_object())
            fail(expectedOf<T>(required));
        return value;
    } else if constexpr (ListOf<T>::value) {
        using Entry = typename ListOf<T>::type;
        const JsonExpected list = expectedOf<T>(required);
        if (!value.is_array())
            fail(list);
        T out;
        out.reserve(qsizetype(value.size()));
        for (const Json &entry : value) {
            // An entry that is a record reads itself, failing in its own words.
            if constexpr (JsonRecord<Entry>)
                out.append(Entry::fromJson(entry));
            else
                out.append(readJsonValue<W, Entry>(entry, record, key, required, &list));
        }
        return out;
    } else if constexpr (JsonRecord<T>) {
        if (!value.is_object())
            fail(expectedOf<T>(required));
        return T::fromJson(value);
    } else {
        // The family's own type, coded as text.
        const QString text = readJsonValue<W, QString>(value, record, key, required, entryOf);
        return W::decode(std::type_identity<T>{}, text, record, key);
    }
}

// The value under `key` (null when missing or null), failing when the family
// checks objects and `object` is none.
template <typename W>
const Json *presentValue(const Json &object, std::string_view key, std::string_view record)
{
    if constexpr (W::kChecksObject) {
        if (!object.is_object())
            W::notObject(record, object);
    }
    return readField(object, key);
}

template <typename W, typename T>
T requireValue(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = presentValue<W>(object, key, record);
    if (!value)
        W::missing(record, key, record_fields_detail::expectedOf<T>(true));
    return readJsonValue<W, T>(*value, record, key, true);
}

template <typename W, typename T>
std::optional<T> optionalValue(const Json &object, std::string_view key, std::string_view record)
{
    const Json *value = presentValue<W>(object, key, record);
    if (!value)
        return std::nullopt;
    return readJsonValue<W, T>(*value, record, key, false);
}

// The raw value under `key` once it is of the kind given (null when missing
// or null and not required).
template <typename W>
const Json *valueOfKind(const Json &object, std::string_view key, std::string_view record, JsonKind kind,
                        bool required)
{
    const Json *value = presentValue<W>(object, key, record);
    JsonExpected expected;
    expected.kind = kind;
    expected.required = required;
    if (!value) {
        if (required)
            W::missing(record, key, expected);
        return nullptr;
    }
    const bool fits = kind == JsonKind::Object ? value->is_object() : value->is_array();
    if (!fits)
        W::mistyped(record, key, expected, *value);
    return value;
}

namespace record_fields_detail {

// A list whose entries are values, not records.
template <typename T>
constexpr bool isListOfValues()
{
    if constexpr (ListOf<T>::value)
        return !JsonRecord<typename ListOf<T>::type>;
    else
        return false;
}

template <typename W, typename T>
std::optional<T> readLenient(const Json *value, std::string_view record, std::string_view key)
{
    if (!value)
        return std::nullopt;
    if constexpr (isListOfValues<T>()) {
        using Entry = typename ListOf<T>::type;
        T out;
        if (value->is_array()) {
            for (const Json &entry : *value) {
                if (holdsKindOf<Entry>(entry))
                    out.append(readJsonValue<W, Entry>(entry, record, key, false));
            }
        }
        return out;
    } else {
        if (!holdsKindOf<T>(*value))
            return std::nullopt;
        return readJsonValue<W, T>(*value, record, key, false);
    }
}

template <typename W, typename R, typename T, T R::*Member>
void readOne(const Json &json, std::string_view record, const Field<Member> &field, R &out)
{
    const Json *value = readField(json, field.key);
    if constexpr (OptionalOf<T>::value) {
        using Value = typename OptionalOf<T>::type;
        if (field.options & kLenient)
            out.*Member = readLenient<W, Value>(value, record, field.key);
        else if (value)
            out.*Member = readJsonValue<W, Value>(*value, record, field.key, false);
    } else {
        if (field.options & kLenient) {
            if (auto read = readLenient<W, T>(value, record, field.key))
                out.*Member = std::move(*read);
            return;
        }
        if (value)
            out.*Member = readJsonValue<W, T>(*value, record, field.key, !(field.options & kDefaulted));
        else if (!(field.options & kDefaulted))
            W::missing(record, field.key, expectedOf<T>(true));
    }
}

template <typename W, typename R, typename T, T R::*Member>
void readOne(const Json &json, std::string_view, const CustomField<Member> &field, R &out)
{
    out.*Member = field.read(json, field.key);
}

template <typename W, typename R, typename T>
void readOne(const Json &json, std::string_view record, const CheckedKey<T> &field, R &)
{
    if (field.options & kDefaulted)
        optionalValue<W, T>(json, field.key, record);
    else
        requireValue<W, T>(json, field.key, record);
}

template <typename W, typename T>
Json writeJsonValue(const T &value)
{
    if constexpr (std::is_same_v<T, QString>) {
        return toStdString(value);
    } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double> || std::is_same_v<T, bool>
                         || std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (ListOf<T>::value) {
        Json out = Json::array();
        for (const auto &entry : value)
            out.push_back(writeJsonValue<W>(entry));
        return out;
    } else if constexpr (WritableRecord<T>) {
        return value.toJson();
    } else {
        return toStdString(W::encode(value));
    }
}

template <typename W, typename R, typename T, T R::*Member>
void writeOne(Json &json, const Field<Member> &field, const R &record)
{
    if (field.options & kNotWritten)
        return;
    const std::string key(field.key);
    const T &value = record.*Member;
    if constexpr (OptionalOf<T>::value) {
        if (value)
            json[key] = writeJsonValue<W>(*value);
        else if constexpr (W::kAbsentAsNull)
            json[key] = nullptr;
    } else {
        json[key] = writeJsonValue<W>(value);
    }
}

template <typename W, typename R, typename T, T R::*Member>
void writeOne(Json &json, const CustomField<Member> &field, const R &record)
{
    if (!field.write)
        return;
    Json value = field.write(record.*Member);
    if (!value.is_null() || W::kAbsentAsNull)
        json[std::string(field.key)] = std::move(value);
}

template <typename W, typename R, typename T>
void writeOne(Json &, const CheckedKey<T> &, const R &)
{
}

} // namespace record_fields_detail

// Reads a record of type R from `json` by its table of fields, in the
// family's words; `record` names it in failures.
template <typename W, typename R, typename... F>
R readRecord(const Json &json, std::string_view record, const std::tuple<F...> &fields)
{
    if constexpr (W::kChecksObject) {
        if (!json.is_object())
            W::notObject(record, json);
    }
    R out;
    std::apply([&](const F &...each) { (record_fields_detail::readOne<W>(json, record, each, out), ...); }, fields);
    return out;
}

// Writes a record by the same table: its keys in the table's order.
template <typename W, typename R, typename... F>
Json writeRecord(const R &record, const std::tuple<F...> &fields)
{
    Json json = Json::object();
    std::apply([&](const F &...each) { (record_fields_detail::writeOne<W>(json, each, record), ...); }, fields);
    return json;
}

} // namespace halvo_base
