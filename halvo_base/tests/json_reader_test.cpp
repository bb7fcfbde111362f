#include "halvo_base/json/json_id_list.h"
#include "halvo_base/json/json_reader.h"

#include <gtest/gtest.h>

using namespace halvo_base;

namespace {

Json doc()
{
    return *parseJson(std::string_view(R"({
        "name": "alpha", "count": 7, "ratio": 0.5, "big": 3.9, "ok": true,
        "tags": ["a", 1, null, "b"], "nested": {"x": 1}, "list": [{"v": 1}, 2, {"v": 3}],
        "nothing": null, "num_as_text": "12", "text_as_num": 12
    })"));
}

struct Item
{
    qint64 v = 0;
    static Item fromJson(const Json &j) { return Item{readInt(j, "v")}; }
};

} // namespace

TEST(JsonReader, PresentValuesOfTheRightType)
{
    const Json d = doc();
    EXPECT_EQ(readString(d, "name"), u"alpha");
    EXPECT_EQ(readInt(d, "count"), 7);
    EXPECT_DOUBLE_EQ(readDouble(d, "ratio"), 0.5);
    EXPECT_DOUBLE_EQ(readDouble(d, "count"), 7.0);
    EXPECT_EQ(readInt(d, "big"), 3); // reals are truncated to integers
    EXPECT_TRUE(readBool(d, "ok"));
    EXPECT_EQ(readStringList(d, "tags"), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_EQ(readObject(d, "nested").at("x"), 1);
    const auto items = readList<Item>(d, "list");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].v, 3);
}

TEST(JsonReader, MissingNullAndMistypedFieldsGiveDefaults)
{
    const Json d = doc();
    for (const char *key : {"missing", "nothing", "num_as_text", "text_as_num", "nested", "tags"}) {
        SCOPED_TRACE(key);
        const bool isText = std::string_view(key) == "num_as_text";
        const bool isNumber = std::string_view(key) == "text_as_num";
        if (!isText) {
            EXPECT_EQ(readString(d, key, u"dflt"_qs), u"dflt");
        }
        if (!isNumber) {
            EXPECT_EQ(readInt(d, key, -1), -1);
            EXPECT_DOUBLE_EQ(readDouble(d, key, -1.5), -1.5);
            EXPECT_FALSE(readOptionalInt(d, key).has_value());
        }
        EXPECT_TRUE(readBool(d, key, true));
        EXPECT_FALSE(readOptionalBool(d, key).has_value());
    }
    EXPECT_TRUE(readStringList(d, "name").isEmpty());
    EXPECT_TRUE(readObject(d, "tags").empty());
    EXPECT_TRUE(readObject(d, "tags").is_object());
    EXPECT_TRUE(readArray(d, "nested").is_array());
    EXPECT_TRUE(readList<Item>(d, "nested").isEmpty());
    // A document that is not an object reads as empty.
    EXPECT_EQ(readString(Json::array(), "name", u"x"_qs), u"x");
    EXPECT_EQ(readInt(Json("text"), "count", 4), 4);
}

TEST(JsonReader, IntegersOutsideTheRangeReadAsMissing)
{
    // Found by fuzzing: 2^63 passed a ">" check and overflowed on conversion.
    struct Case
    {
        const char *json;
        std::optional<qint64> value;
    };
    const Case cases[] = {
        {R"({"v": 9223372036854775808.0})", std::nullopt},
        {R"({"v": 9223372036854775807})", std::numeric_limits<qint64>::max()},
        {R"({"v": 18446744073709551615})", std::nullopt},
        {R"({"v": -9223372036854775808})", std::numeric_limits<qint64>::min()},
        {R"({"v": -9223372036854775808.0})", std::numeric_limits<qint64>::min()},
        {R"({"v": -1e300})", std::nullopt},
        {R"({"v": 9.2e18})", qint64(9.2e18)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(readOptionalInt(*parseJson(QByteArray(c.json)), "v"), c.value);
    }
}

TEST(JsonReader, ListsWithIdsSkipEntriesWithoutOne)
{
    const Json d = *parseJson(std::string_view(R"({"list": [{"v": 1}, {"w": 2}, {"v": null}, {"v": "3"}, {"v": 4.0}, 5]})"));
    const auto items = readListWithIntId<Item>(d, "list", "v");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].v, 1);
    EXPECT_EQ(items[1].v, 4);
}

TEST(JsonReader, ParseFailuresGiveNothingAndOrderIsKept)
{
    EXPECT_FALSE(parseJson(QByteArray()).has_value());
    EXPECT_FALSE(parseJson(QByteArray("{\"a\":")).has_value());
    EXPECT_FALSE(parseJson(QByteArray("not json")).has_value());

    // The reader that says why refuses the same texts, and never throws:
    // a number beyond a double's range is no parse error to the parser.
    for (const char *text : {"", "{\"a\":", "not json", "{\"ok\": 1e500}", "[-1e999]"}) {
        SCOPED_TRACE(text);
        JsonParseFailure failure;
        std::optional<Json> read;
        EXPECT_NO_THROW(read = parseJson(std::string_view(text), failure));
        EXPECT_FALSE(read.has_value());
        EXPECT_FALSE(failure.tooDeep);
        EXPECT_FALSE(failure.message.empty());
        EXPECT_FALSE(parseJson(QByteArray(text)).has_value());
    }

    Json ordered = Json::object();
    ordered["zeta"] = 1;
    ordered["alpha"] = 2.0;
    EXPECT_EQ(dumpJson(ordered), QByteArray(R"({"zeta":1,"alpha":2.0})"));
    EXPECT_TRUE(parseJson(QByteArray("3"))->is_number_integer());
    EXPECT_TRUE(parseJson(QByteArray("3.0"))->is_number_float());
    EXPECT_EQ(readString(*parseJson(QByteArray(R"({"t":"Grüße ✓"})")), "t"), u"Grüße ✓");
}

TEST(JsonReader, DocumentsNestedTooDeeplyAreRefusedBeforeTheyAreBuilt)
{
    const auto nested = [](int levels, const char *open, const char *close) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += open;
        text += "1";
        for (int i = 0; i < levels; ++i)
            text += close;
        return text;
    };
    // A schema of 20,000 nested objects (about 120 KB): copying it once it
    // was built overflowed the stack.
    const std::string schema = nested(20'000, "{\"p\":", "}");
    EXPECT_GT(schema.size(), 100'000U);
    EXPECT_TRUE(jsonNestsTooDeep(schema));
    EXPECT_FALSE(parseJson(schema).has_value());

    struct Case
    {
        std::string text;
        bool accepted;
    } cases[] = {
        {nested(kMaxJsonDepth, "[", "]"), true},
        {nested(kMaxJsonDepth + 1, "[", "]"), false},
        {nested(kMaxJsonDepth + 1, "{\"a\":", "}"), false},
        // Brackets inside strings, escaped quotes included, are text.
        {"{\"s\":\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"}", true},
        // Many shallow values one after the other are not deep.
        {"[" + [] {
             std::string many;
             for (int i = 0; i < 5000; ++i)
                 many += "[[1]],";
             return many;
         }() + "2]",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(parseJson(c.text).has_value(), c.accepted);
        EXPECT_EQ(jsonNestsTooDeep(c.text), !c.accepted);
    }
    // A document at the limit copies and goes without trouble.
    const Json deepest = *parseJson(nested(kMaxJsonDepth, "{\"p\":", "}"));
    const Json copy = deepest;
    EXPECT_EQ(copy, deepest);
}
