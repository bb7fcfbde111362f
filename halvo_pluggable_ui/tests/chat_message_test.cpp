/*
 * Checks how a chat line turns from JSON into a ChatMessage and back, and how a list of such lines
 * folds into the messages of a chat. Single lines pass through fromJson() and toJson(). Lists pass
 * through a strict fold, which throws on a bad line, and a skipping fold, which leaves bad lines
 * out and reports their positions. Fold results are compared as plain strings, so a table row can
 * state a whole outcome. The expected times depend on the process time zone, which is set while
 * the program starts.
 */
#include "halvo_pluggable_ui/chat/chat_message.h"
#include "halvo_pluggable_ui/chat/lenient_chat_fold.h"

#include "halvo_base/time/local_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace halvo_pluggable_ui;

namespace {

// Local time differs from UTC here, so that a time read in the wrong zone shows.
const bool kBerlinTime = [] {
    // The last argument replaces a TZ already in the environment; with 0 the expected times would
    // depend on the machine.
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library take over the new TZ now, before a test converts a time.
    tzset();
    return true;
}();

// Splits a JSON array into one value per history line, so that a case can keep a whole history in
// one string.
std::vector<Json> linesOf(const char *jsonArray)
{
    std::vector<Json> lines;
    // The parsed array is bound to the loop and lives until it ends, so the element references
    // stay valid.
    for (const auto &line : Json::parse(jsonArray))
        lines.push_back(line);
    return lines;
}

// "id=content", then the status when not sent, the metadata when present and
// "delivered" when marked so.
std::string describe(const QList<ChatMessage> &messages)
{
    std::string out;
    for (const auto &m : messages) {
        if (!out.empty())
            out += " | ";
        out += m.id.toStdString() + "=" + m.content.toStdString();
        if (m.status != MessageStatus::sent)
            out += " " + messageStatusName(m.status).toStdString();
        // An empty object shows as {} while absent metadata adds nothing. The fold cases rest on
        // that difference: a patch without metadata of its own still leaves {} on the message.
        if (m.metadata)
            out += " " + m.metadata->dump();
        if (m.deliveredAt)
            out += " delivered";
    }
    return out;
}

// On this day Berlin runs two hours ahead of UTC, so utc(10) is the instant a Berlin clock shows
// as 12:00.
QDateTime utc(int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute), Qt::UTC);
}

} // namespace

// Reads a line with its optional members filled and expects the same text back, which fixes the
// order and the format toJson() writes in.
TEST(ChatMessage, FullLineReadsAndWritesBack)
{
    ASSERT_TRUE(kBerlinTime);
    const char *line = R"({"id":"1714557600000","content":"Hallo","isUser":true,
        "timestamp":"2024-05-01T12:00:00.000","context":{"currentRoute":"/x"},
        "metadata":{"attachments":[{"url":"u"}],"sender":"ops"},"status":"pending","kind":"rfv",
        "thread_ref":"t-1","artifact_ref":"a-1","by_user_id":"u-1","from_session":"plugin:x",
        "delivered_at":"2024-05-01T10:00:05.250Z"})";
    const ChatMessage m = ChatMessage::fromJson(Json::parse(line));
    EXPECT_EQ(m.id, u"1714557600000"_qs);
    EXPECT_TRUE(m.isUser);
    EXPECT_TRUE(halvo_base::isLocalZone(m.timestamp));
    EXPECT_EQ(m.timestamp, utc(10)); // 12:00 in Berlin summer time
    EXPECT_EQ(m.status, MessageStatus::pending);
    EXPECT_EQ(m.kind, ChatBubbleKind::rfv);
    EXPECT_EQ(m.artifactRef, u"a-1"_qs);
    ASSERT_TRUE(m.deliveredAt);
    // The Z makes this a UTC time: 10:00:05.250 is 5250 ms after 10:00. The mark is held in local
    // time all the same, as the next check shows.
    EXPECT_EQ(*m.deliveredAt, utc(10).addMSecs(5250));
    EXPECT_TRUE(halvo_base::isLocalZone(*m.deliveredAt));
    // Comparing text shows a lost, moved or reformatted member. The timestamp goes out as local
    // time without an offset, delivered_at as UTC with milliseconds and Z.
    EXPECT_EQ(m.toJson().dump(), Json::parse(line).dump());
}

// A missing isUser becomes false, and the unknown names "archived" and "poll" fall back to sent
// and message instead of failing the line.
TEST(ChatMessage, SparseLineTakesItsDefaults)
{
    const ChatMessage m = ChatMessage::fromJson(
        Json::parse(R"({"id":"a","content":"x","timestamp":"2024-05-01T10:00:00","status":"archived","kind":"poll"})"));
    EXPECT_FALSE(m.isUser);
    EXPECT_EQ(m.timestamp.time(), QTime(10, 0));
    EXPECT_TRUE(halvo_base::isLocalZone(m.timestamp));
    // Absent context and metadata are written as null, while absent references and an absent
    // delivery mark are left out. The time gains its milliseconds.
    EXPECT_EQ(m.toJson().dump(),
              Json::parse(R"({"id":"a","content":"x","isUser":false,"timestamp":"2024-05-01T10:00:00.000",
                  "context":null,"metadata":null,"status":"sent","kind":"message"})")
                  .dump());
}

// Separates strict members, whose wrong type rejects the line, from lenient ones. The id and a
// readable timestamp are required. A number as kind is rejected although an unknown kind name is
// not, while a status of the wrong type counts as sent and an unreadable delivered_at as no mark.
TEST(ChatMessage, LinesOfTheWrongShape)
{
    struct Case
    {
        const char *line;
        bool valid;
    };
    const Case cases[] = {
        {R"({"content":"x","timestamp":"2024-05-01T10:00:00"})", false},
        {R"({"id":5,"timestamp":"2024-05-01T10:00:00"})", false},
        {R"({"id":"a","content":5,"timestamp":"2024-05-01T10:00:00"})", false},
        {R"({"id":"a","isUser":"yes","timestamp":"2024-05-01T10:00:00"})", false},
        {R"({"id":"a"})", false},
        {R"({"id":"a","timestamp":"gestern"})", false},
        {R"({"id":"a","timestamp":1714557600})", false},
        {R"({"id":"a","timestamp":"2024-05-01T10:00:00","context":[]})", false},
        {R"({"id":"a","timestamp":"2024-05-01T10:00:00","metadata":"x"})", false},
        {R"({"id":"a","timestamp":"2024-05-01T10:00:00","kind":3})", false},
        {R"({"id":"a","timestamp":"2024-05-01T10:00:00","thread_ref":5})", false},
        {R"(["a"])", false},
        // Lenient members.
        {R"({"id":"a","timestamp":"2024-05-01T10:00:00","status":5,"content":null,"isUser":null,"kind":null})", true},
        {R"({"id":"a","timestamp":"2024-05-01T10:00:00+02:00","delivered_at":"nie"})", true},
        {R"({"id":"a","timestamp":"2024-05-01T10:00:00Z","delivered_at":17})", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        if (c.valid) {
            const ChatMessage m = ChatMessage::fromJson(Json::parse(c.line));
            EXPECT_EQ(m.status, MessageStatus::sent);
            EXPECT_FALSE(m.deliveredAt);
        } else {
            // An exception of an unrelated type fails the row, so a type error of the JSON library
            // must not get out in place of ChatLineError.
            EXPECT_THROW(ChatMessage::fromJson(Json::parse(c.line)), ChatLineError);
        }
    }
}

// Folds each history strictly and with skipping, from a list that is kept and from one that is
// given up. An object under "patch" makes a line a patch; with another value there it is read as a
// full line. A repeated full line neither moves its message nor clears its marks, and a deleted id
// does not come back.
TEST(ChatMessage, FoldOfFullAndPatchLines)
{
    struct Case
    {
        const char *name;
        const char *lines;
        const char *expected; // nullptr: the fold fails
        // When it fails: what the skipping fold gives, and the lines it skips.
        const char *skipping = nullptr;
        // Positions count from 0, so {1} names the second line.
        QList<qsizetype> skipped = {};
    };
    // In "top-level members over metadata" the patch's metadata goes in first and puts answered
    // false and x 1 behind question. The top-level answered then overwrites the value in its
    // place, and answer_text follows at the end as null: question, answered true, x, answer_text.
    const Case cases[] = {
        {"deleted, then stored again: it stays deleted",
         R"([{"id":"a","content":"eins","timestamp":"2024-05-01T10:00:00"},
             {"id":"a","patch":{"deleted":true,"content":"weg"}},
             {"id":"a","patch":{"content":"ignored: deleted"}},
             {"id":"a","content":"eins","timestamp":"2024-05-01T10:00:00"}])",
         ""},
        {"delivered and answered, then stored again: the marks stay, later patches reach it",
         R"([{"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"},
             {"id":"b","content":"y","timestamp":"2024-05-01T10:01:00"},
             {"id":"a","patch":{"delivered_at":"2024-05-01T08:00:05Z","answered":true}},
             {"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"},
             {"id":"a","patch":{"status":"failed"}}])",
         R"(a=x failed {"answered":true} delivered | b=y)"},
        {"two full lines of one id and a patch: one message",
         R"([{"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"},
             {"id":"a","content":"y","timestamp":"2024-05-01T10:00:00"},
             {"id":"a","patch":{"content":"z","status":"failed"}}])",
         R"(a=z failed {})"},
        {"a message appended again later keeps its place",
         R"([{"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"},
             {"id":"b","content":"y","timestamp":"2024-05-01T10:01:00"},
             {"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"}])",
         "a=x | b=y"},
        {"a patch before its full line",
         R"([{"id":"a","patch":{"content":"früh"}},
             {"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"}])",
         "a=x"},
        {"top-level members over metadata",
         R"([{"id":"q","content":"?","timestamp":"2024-05-01T10:00:00","kind":"rfv","metadata":{"question":"?"}},
             {"id":"q","patch":{"metadata":{"answered":false,"x":1},"answered":true,"answer_text":null,
              "status":"archived"}}])",
         R"(q=? {"question":"?","answered":true,"x":1,"answer_text":null})"},
        {"deleted false is kept as metadata",
         R"([{"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"},
             {"id":"a","patch":{"deleted":false}}])",
         R"(a=x {"deleted":false})"},
        {"only patch lines", R"([{"id":"a","patch":{"content":"x"}}])", ""},
        {"context and metadata of a full line, then a metadata patch",
         R"([{"id":"c","content":"x","timestamp":"2024-05-01T10:00:00","context":{"currentRoute":"/a"},
              "metadata":{"m":1}},
             {"id":"c","patch":{"metadata":{"n":2}}}])",
         R"(c=x {"m":1,"n":2})"},
        {"a line with a non-object patch is a full line",
         R"([{"id":"a","patch":"x","timestamp":"2024-05-01T10:00:00"}])", "a="},
        {"a full line without time stamp", R"([{"id":"b","patch":{}},{"id":"a","content":"x"}])", nullptr, "",
         {1}},
        {"an id that is not a string",
         R"([{"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"},{"id":7,"patch":{}}])", nullptr, "a=x", {1}},
        {"a patch with a non-string content, then a good patch",
         R"([{"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"},{"id":"a","patch":{"content":3}},
             {"id":"a","patch":{"content":"y"}}])",
         nullptr, "a=y {}", {1}},
        {"a patch with a non-object metadata",
         R"([{"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"},{"id":"a","patch":{"metadata":[]}}])",
         nullptr, "a=x", {1}},
        {"a broken line between good ones",
         R"([{"id":"a","content":"x","timestamp":"2024-05-01T10:00:00"},
             {"id":"b","content":"kaputt","timestamp":5},
             {"id":"c","content":"z","timestamp":"2024-05-01T10:02:00"},
             {"id":"b","patch":{"content":"ignored: never read"}}])",
         nullptr, "a=x | c=z", {1}},
        {"a line whose kind is wrong after its context and metadata",
         R"([{"id":"a","content":"x","timestamp":"2024-05-01T10:00:00","context":{"currentRoute":"/a"},
              "metadata":{"m":1},"kind":7},
             {"id":"b","content":"y","timestamp":"2024-05-01T10:00:00","metadata":{"m":2},"thread_ref":[]}])",
         nullptr, "", {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = linesOf(c.lines);
        const LenientChatFold skipping = foldChatJsonlPatchesSkipping(lines);
        // Lines given up (their objects are moved, not copied) fold alike,
        // and a line that could not be read is left as it came (its report
        // names it).
        auto given = linesOf(c.lines);
        const LenientChatFold taken = foldChatJsonlPatchesSkipping(std::move(given));
        EXPECT_TRUE(taken.messages == skipping.messages);
        EXPECT_EQ(taken.skippedLines, skipping.skippedLines);
        // Reading the list after std::move is intended: at() throws if the fold took over the
        // vector itself, so it may empty the lines it read but must leave the elements in place.
        for (const qsizetype skipped : taken.skippedLines)
            EXPECT_EQ(given.at(size_t(skipped)), lines.at(size_t(skipped))) << skipped;
        // The strict fold has to agree for a temporary and a kept list as well, in its result or
        // in its failure.
        if (c.expected)
            EXPECT_TRUE(foldChatJsonlPatches(linesOf(c.lines)) == foldChatJsonlPatches(lines));
        else
            EXPECT_THROW(foldChatJsonlPatches(linesOf(c.lines)), ChatLineError);
        if (!c.expected) {
            EXPECT_THROW(foldChatJsonlPatches(lines), ChatLineError);
            EXPECT_EQ(describe(skipping.messages), c.skipping);
            EXPECT_EQ(skipping.skippedLines, c.skipped);
            EXPECT_FALSE(skipping.firstError.isEmpty());
            // A failing row has no expected text, and the comparisons below must not be given a
            // null pointer.
            continue;
        }
        EXPECT_EQ(describe(foldChatJsonlPatches(lines)), c.expected);
        EXPECT_EQ(describe(skipping.messages), c.expected);
        // Patches without effect, such as one for a deleted message or one ahead of its full line,
        // do not count as skipped.
        EXPECT_TRUE(skipping.skippedLines.isEmpty());
    }
}

// The rows fix an order of choice. A mark already set stays; otherwise a delivered_at string
// decides, even an unreadable one, which then gives no mark; otherwise delivered counts if it is
// the boolean true and takes the clock's time.
TEST(ChatMessage, PatchDeliveryMarks)
{
    // The clock stands at 09:00, apart from the 08:00 mark and the 10:30 in the patches, so the
    // result tells where a mark came from.
    const halvo_base::ManualClock clock(utc(9));
    ChatMessage undelivered = ChatMessage::user(u"x"_qs, u"1"_qs, std::nullopt, std::nullopt, clock);
    // The arguments are content, metadata, status and delivery mark; std::nullopt keeps the
    // present value.
    ChatMessage delivered = undelivered.copyWith(std::nullopt, std::nullopt, std::nullopt, utc(8).toLocalTime());
    struct Case
    {
        const char *patch;
        // A reference, so both messages have to be declared before the table and outlive it.
        const ChatMessage &message;
        std::optional<QDateTime> expected;
    };
    // The 12:30 without a zone is Berlin time and gives the same instant as 10:30Z in the row
    // before.
    const Case cases[] = {
        {R"({"delivered_at":"2024-05-01T10:30:00Z"})", undelivered, utc(10, 30)},
        {R"({"delivered_at":"2024-05-01T12:30:00"})", undelivered, utc(10, 30)},
        {R"({"delivered":true})", undelivered, utc(9)},
        {R"({"delivered_at":3,"delivered":true})", undelivered, utc(9)},
        {R"({"delivered_at":"bald","delivered":true})", undelivered, std::nullopt},
        {R"({"delivered":"true"})", undelivered, std::nullopt},
        {R"({"delivered_at":"2024-05-01T10:30:00Z","delivered":true})", delivered, utc(8)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.patch);
        const ChatMessage patched = c.message.applyPatch(Json::parse(c.patch), clock);
        // QDateTime compares instants whatever their zones, so the zone needs its own check below.
        EXPECT_EQ(patched.deliveredAt, c.expected);
        if (patched.deliveredAt) {
            EXPECT_TRUE(halvo_base::isLocalZone(*patched.deliveredAt));
        }
    }
    // The mark is held as 10:00 in Berlin and written as 08:00 in UTC.
    EXPECT_EQ(delivered.toJson()["delivered_at"], "2024-05-01T08:00:00.000Z");
}

TEST(ChatMessage, SampleBubbleFactories)
{
    const halvo_base::ManualClock clock(utc(9));
    // The state is written ahead of the labels although the call names the pending label first.
    // The argument left as std::nullopt adds no member.
    EXPECT_EQ(ChatMessage::action(u"deploy"_qs, u"a"_qs, u"Deploy"_qs, u"idle"_qs, u"Fertig"_qs, std::nullopt, clock)
                  .metadata->dump(),
              R"({"action_kind":"deploy","state":"idle","pending_label":"Deploy","success_label":"Fertig"})");
    const ChatMessage rfv = ChatMessage::rfv(u"r"_qs, Json::array({"ja", "nein"}), u"Weiter?"_qs, false,
                                             std::nullopt, clock);
    EXPECT_EQ(rfv.metadata->dump(), R"({"question":"Weiter?","options":["ja","nein"],"multi":false})");
    // The question stands in the content as well as in the metadata.
    EXPECT_EQ(rfv.content, u"Weiter?"_qs);
    // Takes a time instead of a clock and writes it as UTC into started_at; the id is fixed.
    const ChatMessage working = ChatMessage::working(utc(9));
    EXPECT_EQ(working.id, u"m-work-1"_qs);
    EXPECT_EQ(working.metadata->dump(), R"({"started_at":"2024-05-01T09:00:00.000Z","agent_id":"coordinator-talvik"})");
    // Text made with assistant() carries the status failed; the notifier's tests meet such bubbles
    // after a failed send.
    const ChatMessage failure = ChatMessage::assistant(u"kaputt"_qs, u"f"_qs, clock);
    EXPECT_EQ(failure.status, MessageStatus::failed);
    EXPECT_FALSE(failure.isUser);
    // The clock's 09:00 UTC is 11:00 in Berlin, written without an offset.
    EXPECT_EQ(failure.toJson()["timestamp"], "2024-05-01T11:00:00.000");
}
