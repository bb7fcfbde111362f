/*
 * Checks which JSON values the strict readers accept, the exact texts of their errors, and how
 * UtcTime parses and prints timestamps. Reads expected to fail run as closures through
 * strictFailure, which turns the thrown JsonFormatError into text for comparison. StrictItem is
 * the element type for the list reads.
 */
#include "halvo_base/json/strict_reader.h"
#include "halvo_base/time/timestamps.h"

#include <gtest/gtest.h>

using namespace halvo_base;

namespace {

// Its label "Item" differs from the lists' "R", so a message shows whether the element or the list
// was refused.
struct StrictItem
{
    qint64 v = 0;
    static StrictItem fromJson(const Json &j) { return StrictItem{requireInteger(j, "v", "Item")}; }
};

QString strictFailure(const std::function<void()> &read)
{
    try {
        read();
    } catch (const JsonFormatError &error) {
        return error.message();
    }
    // A read that wrongly succeeds yields this text, which matches no expected message. Exceptions
    // of other types pass through and fail the test.
    return u"(no failure)"_qs;
}

} // namespace

TEST(StrictReader, RequiredAndOptionalKeysOfEachKind)
{
    // The null "n" counts as absent: optional reads come back empty, required ones report it
    // missing. "f" is 3.0, which requireInteger refuses although it is whole, while requireNumber
    // takes the integer 3.
    const Json doc = Json::parse(R"({"t":"x","i":3,"f":3.0,"b":true,"o":{},"a":[],"n":null})");
    EXPECT_EQ(requireText(doc, "t", "R"), u"x");
    EXPECT_EQ(requireInteger(doc, "i", "R"), 3);
    EXPECT_EQ(requireNumber(doc, "i", "R"), 3.0);
    EXPECT_TRUE(requireBoolean(doc, "b", "R"));
    EXPECT_FALSE(optionalText(doc, "n", "R"));
    EXPECT_FALSE(optionalInteger(doc, "missing", "R"));
    EXPECT_EQ(optionalObject(doc, "n", "R"), nullptr);

    const struct
    {
        std::function<void()> read;
        const char *message;
    } cases[] = {
        {[&] { requireText(doc, "missing", "Agent"); }, "Agent: \"missing\" is missing"},
        {[&] { requireText(doc, "n", "Agent"); }, "Agent: \"n\" is missing"},
        {[&] { requireText(doc, "i", "Agent"); }, "Agent: \"i\" must be a text"},
        {[&] { optionalText(doc, "i", "Agent"); }, "Agent: \"i\" must be a text"},
        {[&] { requireInteger(doc, "f", "Grant"); }, "Grant: \"f\" must be an integer"},
        {[&] { optionalInteger(doc, "t", "Grant"); }, "Grant: \"t\" must be an integer"},
        {[&] { requireNumber(doc, "t", "Grant"); }, "Grant: \"t\" must be a number"},
        {[&] { requireObject(doc, "a", "R"); }, "R: \"a\" must be an object"},
        {[&] { requireArray(doc, "o", "R"); }, "R: \"o\" must be a list"},
        {[&] { requireText(Json::array(), "t", "R"); }, "R: the value is not an object"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(strictFailure(c.read), QString::fromUtf8(c.message));
}

TEST(StrictReader, OneBadElementFailsTheWholeList)
{
    const Json good = Json::parse(R"({"items":[{"v":1},{"v":2}]})");
    EXPECT_EQ(requireList<StrictItem>(good, "items", "R").size(), 2);
    EXPECT_EQ(strictFailure([] { requireList<StrictItem>(Json::parse(R"({"items":[{"v":1},{"v":2.5}]})"), "items", "R"); }),
              u"Item: \"v\" must be an integer");
    // The bare 2 has no keys, so the element's own read refuses it.
    EXPECT_EQ(strictFailure([] { requireList<StrictItem>(Json::parse(R"({"items":[{"v":1},2]})"), "items", "R"); }),
              u"Item: the value is not an object");
    EXPECT_EQ(strictFailure([] { requireList<StrictItem>(Json::object(), "items", "R"); }), u"R: \"items\" is missing");
    // The fourth argument lets a missing key give an empty list instead of an error.
    EXPECT_TRUE(requireList<StrictItem>(Json::object(), "items", "R", true).isEmpty());
}

TEST(UtcTime, KeepsMicrosecondsAndWritesThemOnlyWhenSet)
{
    // Text without a zone is read as UTC, and +02:00 turns 10:00 into 08:00. A fraction prints
    // three digits when whole milliseconds suffice (.5 gives .500), otherwise six (.1234 gives
    // .123400). The 1969 case lies 500 microseconds before the epoch, covering negative times.
    const struct
    {
        const char *text;
        const char *iso;
    } cases[] = {
        {"2025-03-01T10:00:00", "2025-03-01T10:00:00.000Z"},
        {"2025-03-01T10:00:00+02:00", "2025-03-01T08:00:00.000Z"},
        {"2025-03-01T10:00:00.123456Z", "2025-03-01T10:00:00.123456Z"},
        {"2025-03-01T10:00:00.1234Z", "2025-03-01T10:00:00.123400Z"},
        {"2025-03-01T10:00:00.5", "2025-03-01T10:00:00.500Z"},
        {"1969-12-31T23:59:59.999500Z", "1969-12-31T23:59:59.999500Z"},
    };
    for (const auto &c : cases) {
        const auto time = UtcTime::parse(QString::fromLatin1(c.text));
        // Stops the test here on a failed parse, since the next line dereferences the result.
        ASSERT_TRUE(time) << c.text;
        EXPECT_EQ(time->toIso(), QString::fromLatin1(c.iso)) << c.text;
    }
    EXPECT_FALSE(UtcTime::parse(u"yesterday"_qs));
}
