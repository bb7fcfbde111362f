/*
 * Checks how a JSON schema becomes a list of SchemaField, including nested fields, choices and
 * limits. parse() takes JSON that is already read and answers unusable input with an empty list,
 * while parseText() starts from bytes and can also report an error text. Much of the input is
 * deliberately malformed: a mistyped member is to be ignored, not to fail the whole form.
 */
#include "halvo_smart_forms/schema/schema_parser.h"

#include <gtest/gtest.h>

using namespace halvo_smart_forms;

namespace {

Json json(const char *text)
{
    return Json::parse(text);
}

// Wraps one property schema in an object schema under the key "f" and returns its field. No
// required list is added, so the field is optional. value(0) gives a default field when the list
// is empty, so a failed count does not turn into an out-of-range access.
SchemaField only(const char *propertySchema)
{
    Json schema = Json::object();
    schema["properties"]["f"] = Json::parse(propertySchema);
    const auto fields = SchemaParser::parse(schema);
    EXPECT_EQ(fields.size(), 1);
    return fields.value(0);
}

QStringList keys(const QList<SchemaField> &fields)
{
    QStringList out;
    for (const SchemaField &f : fields)
        out.append(f.key);
    return out;
}

} // namespace

TEST(SchemaParser, KeepsPropertyOrderAndSkipsMembersThatAreNoSchemas)
{
    EXPECT_TRUE(SchemaParser::parse(json(R"({"type":"object"})")).isEmpty());
    // "bad" and "num" are dropped because their values are not objects, while the empty object of
    // "alpha" counts as a schema. "zeta" comes before "alpha", which shows that the order is that
    // of the text and not sorted. The 1 in required matches no member here.
    const auto fields = SchemaParser::parse(json(R"({
        "properties": {"zeta": {"type":"string"}, "bad": "text", "alpha": {}, "num": 3, "mid": {"type":"boolean"}},
        "required": ["mid", 1]})"));
    EXPECT_EQ(keys(fields), (QStringList{u"zeta"_qs, u"alpha"_qs, u"mid"_qs}));
    EXPECT_FALSE(fields[0].required);
    EXPECT_TRUE(fields[2].required);
    EXPECT_EQ(fields[2].toString(), u"SchemaField(mid, boolean, multilingual: false)");

    // The text form of a required entry names the member; a single text marks nothing.
    const auto numbered = SchemaParser::parse(json(R"({"properties": {"1": {}}, "required": [1]})"));
    // The number 1 in the list is compared as the text "1".
    EXPECT_TRUE(numbered[0].required);
    const auto single = SchemaParser::parse(json(R"({"properties": {"a": {}}, "required": "a"})"));
    EXPECT_FALSE(single[0].required);
}

TEST(SchemaParser, ResolvesTypes)
{
    // A type list gives its first entry that is not "null", and string if there is none. An
    // unknown type name is kept as it is. Without a type the enum values decide: [1, 2] is
    // integer, [1.5, 2] is number, and a leading null or an empty list falls back to string. oneOf
    // constants have no say, so {"const": 1} still gives string.
    const struct
    {
        const char *schema;
        const char *type;
    } cases[] = {
        {R"({"type": ["null", "integer"]})", "integer"},
        {R"({"type": ["null"]})", "string"},
        {R"({"type": "number"})", "number"},
        {R"({"type": "weird"})", "weird"},
        {R"({"enum": [1, 2]})", "integer"},
        {R"({"enum": [1.5, 2]})", "number"},
        {R"({"enum": [true]})", "boolean"},
        {R"({"enum": ["a"]})", "string"},
        {R"({"enum": [null, 1]})", "string"},
        {R"({"enum": []})", "string"},
        {R"({"oneOf": [{"const": 1}], "format": "date"})", "string"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(only(c.schema).type, QString::fromLatin1(c.type)) << c.schema;
}

TEST(SchemaParser, ChoicesFromEnumOrOneOf)
{
    // With both keywords present enum wins, and the oneOf choices are not read into options.
    const SchemaField both = only(R"({"enum": ["a", "b"], "oneOf": [{"const": "x", "title": "X"}]})");
    ASSERT_TRUE(both.enumValues);
    EXPECT_EQ(both.enumValues->size(), 2);
    EXPECT_FALSE(both.options);

    // Two of the four entries survive: the null constant and the bare "x" are skipped. An option
    // without a title shows its value as text, which gives "2: 2".
    const SchemaField oneOf = only(R"({"oneOf": [{"const": null, "title": "None"}, {"const": 2}, "x",
                                                 {"const": "b", "title": "Bee", "description": "d"}]})");
    ASSERT_TRUE(oneOf.options);
    ASSERT_EQ(oneOf.options->size(), 2);
    EXPECT_EQ(oneOf.options->at(0).toString(), u"EnumOption(2: 2)");
    EXPECT_EQ(oneOf.options->at(0).value, Json(2));
    EXPECT_EQ(oneOf.options->at(1).title, u"Bee");

    // When no entry is usable, options stays unset instead of holding an empty list.
    EXPECT_FALSE(only(R"({"oneOf": [{"title": "no const"}]})").options);
}

TEST(SchemaParser, NestedFieldsAndFlags)
{
    // The flag needs the JSON boolean; the text "true" does not set it.
    const SchemaField multi = only(R"({"x-multilingual": "true"})");
    EXPECT_FALSE(multi.multilingual);
    EXPECT_TRUE(only(R"({"x-multilingual": true})").multilingual);

    // Items that are not objects become a single child under the fixed key "item".
    const SchemaField chips = only(R"({"type": "array", "items": {"type": "string", "enum": ["in_app", "push"]}})");
    ASSERT_TRUE(chips.items);
    ASSERT_EQ(chips.items->size(), 1);
    EXPECT_EQ(chips.items->at(0).key, u"item");
    EXPECT_FALSE(chips.items->at(0).required);

    // Object items give one child per property, marked by the required list of the items schema
    // itself.
    const SchemaField rows = only(R"({"type": "array", "items": {"type": "object", "required": ["b"],
                                      "properties": {"a": {}, "b": {"type": "integer"}}}})");
    ASSERT_TRUE(rows.items);
    EXPECT_EQ(keys(*rows.items), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_TRUE(rows.items->at(1).required);
    // Without an items schema the member is unset, which callers can tell apart from an empty
    // list. Properties behave the same way further down.
    EXPECT_FALSE(only(R"({"type": "array"})").items);

    const SchemaField address = only(R"({"type": "object", "required": ["city"],
                                         "properties": {"street": {}, "city": {}}})");
    ASSERT_TRUE(address.properties);
    EXPECT_TRUE(address.properties->at(1).required);
    EXPECT_FALSE(only(R"({"type": "object"})").properties);
}

TEST(SchemaParser, CopiesKeywordsAndIgnoresMistypedOnes)
{
    const SchemaField f = only(R"({"type": "string", "title": "Name", "description": "Who", "default": "x",
        "minLength": 2, "maxLength": 8, "pattern": "^a", "minimum": 0, "maximum": 2.5, "format": "email",
        "x-ui-schema": {"widget": "radio", "rows": 3}, "x-placeholder": "p", "x-description": "d"})");
    EXPECT_EQ(f.title, u"Name");
    EXPECT_EQ(f.description, u"Who");
    EXPECT_EQ(f.defaultValue, Json("x"));
    EXPECT_EQ(f.minLength, 2);
    EXPECT_EQ(f.maxLength, 8);
    EXPECT_EQ(f.pattern, u"^a");
    // A limit of 0 has to arrive as a set value, not be taken for a missing one.
    EXPECT_EQ(f.minimum, 0.0);
    EXPECT_EQ(f.maximum, 2.5);
    EXPECT_EQ(f.format, u"email");
    EXPECT_EQ(f.uiOptionText("widget"), u"radio");
    EXPECT_EQ(f.uiOptionInt("rows", 5), 3);
    // The widget option holds text, so the integer lookup returns the fallback of 5; "rows" above
    // returned its own 3 instead of the same fallback.
    EXPECT_EQ(f.uiOptionInt("widget", 5), 5);
    EXPECT_EQ(f.rawSchema.at("x-placeholder"), Json("p"));

    // A mistyped keyword counts as absent, with no error. Since the text "radio" is no ui schema,
    // the widget lookup below ends at its fallback.
    const SchemaField bad = only(R"({"title": 3, "minLength": "2", "x-ui-schema": "radio", "properties": 1,
                                     "type": "object", "required": {"a": 1}})");
    EXPECT_FALSE(bad.title);
    EXPECT_FALSE(bad.minLength);
    EXPECT_FALSE(bad.uiSchema);
    EXPECT_EQ(bad.uiOptionText("widget", u"dropdown"_qs), u"dropdown");
    ASSERT_TRUE(bad.properties);
    // A mistyped "properties" gives a present but empty list, unlike a missing one, which leaves
    // the member unset.
    EXPECT_TRUE(bad.properties->isEmpty());
}

TEST(SchemaParser, UnreadableSchemasGiveAnErrorNotACrash)
{
    // Broken JSON and valid JSON of the wrong shape have separate messages. parse() has no error
    // to return, so the same kind of input gives it an empty list.
    EXPECT_EQ(SchemaParser::parseText("{not json").error, u"The form schema is not valid JSON.");
    EXPECT_EQ(SchemaParser::parseText("[1, 2]").error, u"The form schema is not a JSON object.");
    EXPECT_TRUE(SchemaParser::parse(json("[1]")).isEmpty());
    const auto doc = SchemaParser::parseText(R"({"properties": {"b": {}, "a": {}}})");
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(keys(doc.fields), (QStringList{u"b"_qs, u"a"_qs}));

    // Deep nesting ends in fields without children instead of exhausting the stack.
    std::string deep;
    // Each round opens two objects, the schema and its "properties", which is why the closing loop
    // adds two braces per round.
    for (int i = 0; i < 100; ++i)
        deep += R"({"type": "object", "properties": {"n": )";
    deep += "{}";
    for (int i = 0; i < 100; ++i)
        deep += "}}";
    const auto nested = SchemaParser::parseText(QByteArray::fromStdString(R"({"properties": {"root": )" + deep + "}}"));
    ASSERT_TRUE(nested.ok());
    // The top level holds just "root"; what matters is that parsing the levels beneath it comes to
    // an end.
    EXPECT_EQ(nested.fields.size(), 1);

    // A schema of 20,000 nested objects is refused before it is copied.
    std::string hostile;
    for (int i = 0; i < 20'000; ++i)
        hostile += R"({"p":)";
    // The braces balance, so this text is well-formed JSON. It is refused for its depth, yet
    // reported with the same message as a syntax error.
    hostile += "1" + std::string(20'000, '}');
    EXPECT_EQ(SchemaParser::parseText(QByteArray::fromStdString(hostile)).error,
              u"The form schema is not valid JSON.");
}
