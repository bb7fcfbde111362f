#include "halvo_base/json/json_reader.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace halvo_base {

QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStdString(const QString &text)
{
    return text.toStdString();
}

bool jsonNestsTooDeep(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > kMaxJsonDepth)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

std::optional<Json> parseJson(std::string_view text)
{
    // Refused before anything is built or copied.
    if (jsonNestsTooDeep(text))
        return std::nullopt;
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

std::optional<Json> parseJson(std::string_view text, JsonParseFailure &failure)
{
    failure = {};
    if (jsonNestsTooDeep(text)) {
        failure.tooDeep = true;
        return std::nullopt;
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error &e) {
        failure.message = e.what();
        failure.byte = e.byte;
    } catch (const Json::exception &e) {
        // Not every refusal is a parse error: a number beyond a double's
        // range is an out_of_range.
        failure.message = e.what();
    }
    return std::nullopt;
}

std::optional<Json> parseJson(const QByteArray &text)
{
    return parseJson(std::string_view(text.constData(), size_t(text.size())));
}

QByteArray dumpJson(const Json &json)
{
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

const Json *readField(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> readOptionalString(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

std::optional<QString> readOptionalString(const Json &object, std::string_view key)
{
    return readOptionalString(readField(object, key));
}

QString readString(const Json *value, const QString &fallback)
{
    return readOptionalString(value).value_or(fallback);
}

QString readString(const Json &object, std::string_view key, const QString &fallback)
{
    return readString(readField(object, key), fallback);
}

std::optional<qint64> readOptionalInt(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        // 2^63 is the first double above the range: the maximum itself is
        // not representable and rounds up to it.
        const double d = value->get<double>();
        if (!std::isfinite(d) || d >= double(std::numeric_limits<qint64>::max())
            || d < double(std::numeric_limits<qint64>::min()))
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

std::optional<qint64> readOptionalInt(const Json &object, std::string_view key)
{
    return readOptionalInt(readField(object, key));
}

qint64 readInt(const Json *value, qint64 fallback)
{
    return readOptionalInt(value).value_or(fallback);
}

qint64 readInt(const Json &object, std::string_view key, qint64 fallback)
{
    return readInt(readField(object, key), fallback);
}

std::optional<double> readOptionalDouble(const Json *value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<double> readOptionalDouble(const Json &object, std::string_view key)
{
    return readOptionalDouble(readField(object, key));
}

double readDouble(const Json &object, std::string_view key, double fallback)
{
    return readOptionalDouble(object, key).value_or(fallback);
}

std::optional<bool> readOptionalBool(const Json &object, std::string_view key)
{
    const Json *value = readField(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

bool readBool(const Json &object, std::string_view key, bool fallback)
{
    return readOptionalBool(object, key).value_or(fallback);
}

QStringList readStringList(const Json &object, std::string_view key)
{
    QStringList out;
    const Json *value = readField(object, key);
    if (!value || !value->is_array())
        return out;
    for (const auto &entry : *value) {
        if (entry.is_string())
            out.append(toQString(entry.get_ref<const std::string &>()));
    }
    return out;
}

Json readObject(const Json &object, std::string_view key)
{
    const Json *value = readField(object, key);
    if (!value || !value->is_object())
        return Json::object();
    return *value;
}

Json readArray(const Json &object, std::string_view key)
{
    const Json *value = readField(object, key);
    if (!value || !value->is_array())
        return Json::array();
    return *value;
}

Json toJsonArray(const QStringList &list)
{
    Json out = Json::array();
    for (const auto &s : list)
        out.push_back(toStdString(s));
    return out;
}

} // namespace halvo_base
