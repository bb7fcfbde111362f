#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace halvo_smart_forms {

using Json = halvo_base::Json;

// The text form of a JSON value: a text as it stands, anything else as JSON.
QString jsonText(const Json &value);

// One labelled choice of a "oneOf" list.
struct EnumOption
{
    QString title;
    Json value;

    QString toString() const;
    friend bool operator==(const EnumOption &, const EnumOption &) = default;
};

// One parsed property of a form schema.
struct SchemaField
{
    QString key;
    QString type = QStringLiteral("string");
    std::optional<QString> title;
    std::optional<QString> description;
    bool required = false;
    bool multilingual = false;
    std::optional<Json> defaultValue;
    std::optional<QList<Json>> enumValues;
    std::optional<QList<EnumOption>> options;
    std::optional<QString> format;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<qint64> minLength;
    std::optional<qint64> maxLength;
    std::optional<QString> pattern;
    std::optional<QList<SchemaField>> items;
    std::optional<QList<SchemaField>> properties;
    std::optional<Json> uiSchema;
    Json rawSchema = Json::object();

    // The label of the control: the title, or the key.
    QString label() const { return title.value_or(key); }
    // A display option of "x-ui-schema"; a missing, null or mistyped member
    // gives the fallback.
    std::optional<QString> uiOptionText(std::string_view name, std::optional<QString> fallback = {}) const;
    std::optional<qint64> uiOptionInt(std::string_view name, std::optional<qint64> fallback = {}) const;

    QString toString() const;
};

enum class AutovalidateMode {
    disabled,
    // A field shows its validation message once the user left it, and every
    // field once the form was submitted; from then on the message follows
    // the value as it changes.
    onUserInteraction,
    always,
};

// The display settings of one form, handed unchanged to every field.
struct SmartFormConfig
{
    QStringList languages{QStringLiteral("en")};
    QString defaultLanguage = QStringLiteral("en");
    // The language of the form's own texts (its validation messages): the
    // language of the page it stands on, "en" or "de".
    QString messageLanguage = QStringLiteral("en");
    AutovalidateMode autovalidateMode = AutovalidateMode::onUserInteraction;
    int fieldSpacing = 16;
    bool showDescriptions = true;
    bool showRequiredIndicator = true;
    QString dateFormat = QStringLiteral("yyyy-MM-dd");
    QString timeFormat = QStringLiteral("HH:mm");
    QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

    static SmartFormConfig standard() { return {}; }
    static SmartFormConfig withoutDescriptions()
    {
        SmartFormConfig c;
        c.showDescriptions = false;
        return c;
    }
    static SmartFormConfig withoutRequiredMarkers()
    {
        SmartFormConfig c;
        c.showRequiredIndicator = false;
        return c;
    }
};

} // namespace halvo_smart_forms
