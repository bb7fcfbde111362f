#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace halvo_base {

// Records keep the key order of their documents, and tell integers from reals.
using Json = nlohmann::ordered_json;

QString toQString(const std::string &text);
std::string toStdString(const QString &text);

// How deeply arrays and objects may nest in a document that is read. Copying
// a document recurses per level, so deeper ones from outside would overflow
// the stack; none of the services sends more than a few dozen levels.
inline constexpr int kMaxJsonDepth = 256;

// Whether the text nests arrays and objects deeper than kMaxJsonDepth
// (brackets inside strings do not count). Looks at the text only.
bool jsonNestsTooDeep(std::string_view text);

// Parses a JSON document; an empty or malformed text, or one nested deeper
// than kMaxJsonDepth, gives nothing.
std::optional<Json> parseJson(std::string_view text);
std::optional<Json> parseJson(const QByteArray &text);
// Why parseJson gave nothing, for a caller that words it.
struct JsonParseFailure
{
    bool tooDeep = false;
    // The parser's complaint and the byte where it stopped (from 1).
    std::string message;
    std::size_t byte = 0;
};
std::optional<Json> parseJson(std::string_view text, JsonParseFailure &failure);
QByteArray dumpJson(const Json &json);

// Lenient readers over one key of an object. A missing key, a null, a value
// of another type or a value that is not an object gives the default.
const Json *readField(const Json &object, std::string_view key);
QString readString(const Json &object, std::string_view key, const QString &fallback = {});
std::optional<QString> readOptionalString(const Json &object, std::string_view key);
qint64 readInt(const Json &object, std::string_view key, qint64 fallback = 0);
std::optional<qint64> readOptionalInt(const Json &object, std::string_view key);
double readDouble(const Json &object, std::string_view key, double fallback = 0.0);
std::optional<double> readOptionalDouble(const Json &object, std::string_view key);
bool readBool(const Json &object, std::string_view key, bool fallback = false);
std::optional<bool> readOptionalBool(const Json &object, std::string_view key);
// The same readers over a value already found (nullptr or a null: missing),
// for records that pick their members in one pass over an object's entries.
std::optional<QString> readOptionalString(const Json *value);
QString readString(const Json *value, const QString &fallback = {});
std::optional<qint64> readOptionalInt(const Json *value);
qint64 readInt(const Json *value, qint64 fallback = 0);
std::optional<double> readOptionalDouble(const Json *value);
// A list of strings; entries of other types are skipped.
QStringList readStringList(const Json &object, std::string_view key);
// An object (or an empty object when missing or mistyped).
Json readObject(const Json &object, std::string_view key);
// An array (or an empty array when missing or mistyped).
Json readArray(const Json &object, std::string_view key);

// Reads each object entry of the array at key with T::fromJson; entries that
// are not objects are skipped.
template <typename T>
QList<T> readList(const Json &object, std::string_view key)
{
    QList<T> out;
    const Json *value = readField(object, key);
    if (!value || !value->is_array())
        return out;
    for (const auto &entry : *value) {
        if (entry.is_object())
            out.append(T::fromJson(entry));
    }
    return out;
}

// Writes a string list as a JSON array.
Json toJsonArray(const QStringList &list);

} // namespace halvo_base
