#pragma once

#include "halvo_smart_forms/schema/schema_field.h"

#include <QByteArray>
#include <QSet>

namespace halvo_smart_forms {

// A schema read from text: its fields, or why it could not be read.
struct SchemaDocument
{
    Json schema = Json::object();
    QList<SchemaField> fields;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Turns a form schema into its fields, in the order of "properties". Pure:
// a missing or mistyped keyword is treated as absent, never as a failure.
class SchemaParser
{
public:
    static QList<SchemaField> parse(const Json &schema);
    // Reads a schema from JSON text; text that is not a JSON object gives an
    // error that can be shown to the user.
    static SchemaDocument parseText(const QByteArray &text);
    // The error for a schema value that is not an object; empty when it is.
    static QString schemaError(const Json &schema);

    static std::optional<SchemaField> parseField(const QString &key, const Json &schema, bool required);
    static std::optional<QList<EnumOption>> parseOneOfEnum(const Json &oneOf);
    static QString resolveType(const Json &schema);
    static QSet<QString> requiredFields(const Json &schema);

private:
    static QList<SchemaField> parseLevel(const Json &schema, int depth);
    static std::optional<SchemaField> parseField(const QString &key, const Json &schema, bool required, int depth);
};

} // namespace halvo_smart_forms
