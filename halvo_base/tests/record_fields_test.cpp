#include "halvo_base/json/record_fields.h"
#include "halvo_base/json/strict_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

using namespace halvo_base;

namespace {

enum class Colour { red, green };

// A family that checks objects and leaves absent values out, with an
// enumeration coded as text.
struct TestFields : StrictFields
{
    static constexpr bool kAbsentAsNull = false;

    static Colour decode(std::type_identity<Colour>, const QString &text, std::string_view record,
                         std::string_view key)
    {
        if (text == u"red")
            return Colour::red;
        if (text == u"green")
            return Colour::green;
        throw JsonFormatError(QString::fromLatin1(record.data(), qsizetype(record.size())),
                              QString::fromLatin1(key.data(), qsizetype(key.size())), u"names no colour"_qs);
    }
    static QString encode(Colour colour) { return colour == Colour::red ? u"red"_qs : u"green"_qs; }
};

struct Part
{
    qint64 size = 0;
    static Part fromJson(const Json &json) { return Part{requireInteger(json, "size", "Part")}; }
    Json toJson() const { return Json{{"size", size}}; }
};

qint64 doubledCount(const Json &json, std::string_view key)
{
    return 2 * optionalInteger(json, key, "Box").value_or(0);
}

struct Box
{
    QString name;
    std::optional<QString> note;
    qint64 count = 7;
    double weight = 0.0;
    bool sealed = false;
    Colour colour = Colour::red;
    std::optional<QList<Colour>> marks;
    QStringList labels;
    std::optional<Json> extra;
    Part lid;
    QList<Part> parts;
    qint64 doubled = 0;
    QString secret;
};

const std::tuple kBoxFields{
    field<&Box::name>("name"),
    field<&Box::note>("note"),
    field<&Box::count>("count", kDefaulted),
    field<&Box::weight>("weight"),
    field<&Box::sealed>("sealed", kDefaulted),
    field<&Box::colour>("colour"),
    field<&Box::marks>("marks"),
    field<&Box::labels>("labels", kLenient),
    field<&Box::extra>("extra"),
    field<&Box::lid>("lid"),
    field<&Box::parts>("parts"),
    customField<&Box::doubled>("doubled", doubledCount),
    checkedKey<QString>("id"),
    field<&Box::secret>("secret", kDefaulted | kNotWritten),
};

Json boxJson()
{
    return Json::parse(R"({"name":"crate","note":null,"weight":2,"sealed":true,"colour":"green",
        "marks":["red","green"],"labels":["a",1,"b"],"extra":{"k":[1]},"lid":{"size":3},
        "parts":[{"size":1},{"size":2}],"doubled":4,"id":"b-1","secret":"s"})");
}

Box readBox(const Json &json)
{
    return readRecord<TestFields, Box>(json, "Box", kBoxFields);
}

// The same family, writing absent values as null.
struct NullFields : TestFields
{
    static constexpr bool kAbsentAsNull = true;
};

QString boxFailure(const Json &json)
{
    try {
        readBox(json);
    } catch (const JsonFormatError &error) {
        return error.message();
    }
    return u"(no failure)"_qs;
}

Json with(const char *key, Json value)
{
    Json json = boxJson();
    json[key] = std::move(value);
    return json;
}

Json without(const char *key)
{
    Json json = boxJson();
    json.erase(key);
    return json;
}

} // namespace

TEST(RecordFields, ReadsEachKindOfFieldFromItsTable)
{
    const Box box = readBox(boxJson());
    EXPECT_EQ(box.name, u"crate");
    EXPECT_FALSE(box.note);
    EXPECT_EQ(box.count, 7); // missing: the default stays
    EXPECT_EQ(box.weight, 2.0);
    EXPECT_TRUE(box.sealed);
    EXPECT_EQ(box.colour, Colour::green);
    EXPECT_EQ(box.marks, (QList<Colour>{Colour::red, Colour::green}));
    EXPECT_EQ(box.labels, (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_EQ(box.extra, Json::parse(R"({"k":[1]})"));
    EXPECT_EQ(box.lid.size, 3);
    ASSERT_EQ(box.parts.size(), 2);
    EXPECT_EQ(box.parts[1].size, 2);
    EXPECT_EQ(box.doubled, 8);
    EXPECT_EQ(box.secret, u"s");

    // A lenient list that is no list reads as empty; one missing keeps its default.
    EXPECT_TRUE(readBox(with("labels", "a")).labels.isEmpty());
    EXPECT_EQ(readBox(with("count", nullptr)).count, 7);
}

TEST(RecordFields, FailsInTheFamilysWordsAtTheFirstFaultOfTheTable)
{
    const struct
    {
        Json json;
        const char *message;
    } cases[] = {
        {Json::array(), "Box: the value is not an object"},
        {without("name"), "Box: \"name\" is missing"},
        {with("name", nullptr), "Box: \"name\" is missing"},
        {with("note", 3), "Box: \"note\" must be a text"},
        {with("count", 1.5), "Box: \"count\" must be an integer"},
        {with("count", 18446744073709551615ull), "Box: \"count\" must be an integer within range"},
        {with("weight", "2"), "Box: \"weight\" must be a number"},
        {with("sealed", 1), "Box: \"sealed\" must be a boolean"},
        {with("colour", "blue"), "Box: \"colour\" names no colour"},
        {with("colour", 1), "Box: \"colour\" must be a text"},
        {with("marks", "red"), "Box: \"marks\" must be a list"},
        {with("marks", Json::array({"red", 2})), "Box: \"marks\" must be a text"},
        {with("extra", Json::array()), "Box: \"extra\" must be an object"},
        {with("lid", "x"), "Box: \"lid\" must be an object"},
        {with("lid", Json::object()), "Part: \"size\" is missing"},
        {with("parts", Json::array({Json{{"size", 1}}, 2})), "Part: the value is not an object"},
        {with("doubled", "x"), "Box: \"doubled\" must be an integer"},
        {without("id"), "Box: \"id\" is missing"},
        {with("secret", 1), "Box: \"secret\" must be a text"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(boxFailure(c.json), QString::fromUtf8(c.message)) << c.json.dump();

    // Two faults: the one of the earlier field is told.
    Json twoFaults = with("colour", 1);
    twoFaults["note"] = 3;
    EXPECT_EQ(boxFailure(twoFaults), u"Box: \"note\" must be a text");
}

TEST(RecordFields, WritesByTheSameTableInItsOrder)
{
    Box box = readBox(boxJson());
    const Json written = writeRecord<TestFields>(box, kBoxFields);
    // Absent optional values are left out in this family; the custom field
    // without a writer, the checked key and the unwritten field are not written.
    EXPECT_EQ(written.dump(), R"({"name":"crate","count":7,"weight":2.0,"sealed":true,"colour":"green",)"
                              R"("marks":["red","green"],"labels":["a","b"],"extra":{"k":[1]},"lid":{"size":3},)"
                              R"("parts":[{"size":1},{"size":2}]})");

    box.marks.reset();
    const Json nulls = writeRecord<NullFields>(box, kBoxFields);
    EXPECT_TRUE(nulls.contains("note") && nulls["note"].is_null());
    EXPECT_TRUE(nulls["marks"].is_null());
}
