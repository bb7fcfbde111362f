#include "halvo_smart_forms/schema/schema_parser.h"

namespace halvo_smart_forms {
namespace {

using halvo_base::readField;
using halvo_base::readOptionalString;
using halvo_base::toQString;

// Nesting beyond this depth gets no child fields: a hostile schema cannot
// exhaust the stack.
constexpr int kMaxDepth = 32;

std::optional<double> readNumber(const Json &schema, std::string_view key)
{
    const Json *value = readField(schema, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<qint64> readInteger(const Json &schema, std::string_view key)
{
    const Json *value = readField(schema, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

} // namespace

QList<SchemaField> SchemaParser::parse(const Json &schema)
{
    return parseLevel(schema, 0);
}

QString SchemaParser::schemaError(const Json &schema)
{
    return schema.is_object() ? QString() : u"The form schema is not a JSON object."_qs;
}

SchemaDocument SchemaParser::parseText(const QByteArray &text)
{
    SchemaDocument doc;
    const std::optional<Json> parsed = halvo_base::parseJson(text);
    if (!parsed) {
        doc.error = u"The form schema is not valid JSON."_qs;
        return doc;
    }
    doc.error = schemaError(*parsed);
    if (!doc.ok())
        return doc;
    doc.schema = *parsed;
    doc.fields = parse(doc.schema);
    return doc;
}

QList<SchemaField> SchemaParser::parseLevel(const Json &schema, int depth)
{
    QList<SchemaField> fields;
    const Json *properties = readField(schema, "properties");
    if (!properties || !properties->is_object() || depth > kMaxDepth)
        return fields;
    const QSet<QString> required = requiredFields(schema);
    for (const auto &[name, value] : properties->items()) {
        const QString key = toQString(name);
        if (auto field = parseField(key, value, required.contains(key), depth))
            fields.append(std::move(*field));
    }
    return fields;
}

QSet<QString> SchemaParser::requiredFields(const Json &schema)
{
    QSet<QString> names;
    const Json *required = readField(schema, "required");
    if (!required || !required->is_array())
        return names;
    for (const Json &entry : *required)
        names.insert(jsonText(entry));
    return names;
}

QString SchemaParser::resolveType(const Json &schema)
{
    if (const Json *type = readField(schema, "type")) {
        if (type->is_array()) {
            for (const Json &entry : *type) {
                if (!(entry.is_string() && entry.get_ref<const std::string &>() == "null"))
                    return jsonText(entry);
            }
            return u"string"_qs;
        }
        return jsonText(*type);
    }
    const Json *values = readField(schema, "enum");
    if (values && values->is_array() && !values->empty()) {
        const Json &first = values->front();
        if (first.is_number_integer())
            return u"integer"_qs;
        if (first.is_number_float())
            return u"number"_qs;
        if (first.is_boolean())
            return u"boolean"_qs;
    }
    return u"string"_qs;
}

std::optional<QList<EnumOption>> SchemaParser::parseOneOfEnum(const Json &oneOf)
{
    QList<EnumOption> options;
    if (!oneOf.is_array())
        return std::nullopt;
    for (const Json &entry : oneOf) {
        if (!entry.is_object())
            continue;
        const Json *value = readField(entry, "const");
        if (!value)
            continue;
        options.append({readOptionalString(entry, "title").value_or(jsonText(*value)), *value});
    }
    if (options.isEmpty())
        return std::nullopt;
    return options;
}

std::optional<SchemaField> SchemaParser::parseField(const QString &key, const Json &schema, bool required)
{
    return parseField(key, schema, required, 0);
}

std::optional<SchemaField> SchemaParser::parseField(const QString &key, const Json &schema, bool required, int depth)
{
    if (!schema.is_object())
        return std::nullopt;
    SchemaField field;
    field.key = key;
    field.required = required;
    field.type = resolveType(schema);
    const auto multilingual = schema.find("x-multilingual");
    field.multilingual = multilingual != schema.end() && multilingual->is_boolean() && multilingual->get<bool>();
    field.format = readOptionalString(schema, "format");

    const Json *values = readField(schema, "enum");
    if (values && values->is_array()) {
        field.enumValues = QList<Json>(values->begin(), values->end());
    } else if (const Json *oneOf = readField(schema, "oneOf")) {
        field.options = parseOneOfEnum(*oneOf);
    }

    if (field.type == u"object" && readField(schema, "properties"))
        field.properties = parseLevel(schema, depth + 1);
    if (field.type == u"array") {
        const Json *items = readField(schema, "items");
        if (items && items->is_object()) {
            const Json *itemType = readField(*items, "type");
            if (itemType && itemType->is_string() && itemType->get_ref<const std::string &>() == "object") {
                field.items = parseLevel(*items, depth + 1);
            } else if (auto item = parseField(u"item"_qs, *items, false, depth + 1)) {
                field.items = QList<SchemaField>{std::move(*item)};
            }
        }
    }

    field.title = readOptionalString(schema, "title");
    field.description = readOptionalString(schema, "description");
    if (const Json *value = readField(schema, "default"))
        field.defaultValue = *value;
    field.minimum = readNumber(schema, "minimum");
    field.maximum = readNumber(schema, "maximum");
    field.minLength = readInteger(schema, "minLength");
    field.maxLength = readInteger(schema, "maxLength");
    field.pattern = readOptionalString(schema, "pattern");
    const Json *ui = readField(schema, "x-ui-schema");
    if (ui && ui->is_object())
        field.uiSchema = *ui;
    field.rawSchema = schema;
    return field;
}

} // namespace halvo_smart_forms
