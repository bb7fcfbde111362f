/*
 * Checks how the admin records are read from JSON and turned into the texts and colours shown for
 * them. The record tests start from a small readable JSON object built by a helper, change single
 * fields and read the result with fromJson; what comes out then goes through toJson, the label
 * methods or the free text functions. The helpers return a new object per call, so a change made
 * in one test does not reach another. Expected texts are compared exactly, so key order,
 * separators and rounding are part of what is pinned.
 */
#include "chat_test_admin/models/chat_test_texts.h"
#include "chat_test_admin/models/record_fields.h"
#include "chat_test_admin/models/run_evaluation.h"
#include "chat_test_admin/models/run_event.h"
#include "chat_test_admin/models/test_definition.h"
#include "chat_test_admin/models/test_run.h"

#include <gtest/gtest.h>

using namespace chat_test_admin;
using halvo_base::Json;

namespace {

// Carries no optional field, so a definition read from it as it stands shows the defaults:
// language "de-CH" and no modes.
Json definitionJson()
{
    return Json{{"id", "d1"}, {"title", "T"}, {"created_at", "c"}, {"updated_at", "u"}};
}

// Status, title and duration are left out, so the run reads as "created", is titled by its id and
// has no duration part. Only created_at looks like a real time, because the subtitle test cuts it.
Json runJson()
{
    return Json{{"id", "r1"}, {"chat_mode", "legacy_text"}, {"language", "en"}, {"created_at", "2025-03-04T09:15:30Z"},
                {"updated_at", "u"}};
}

Json eventJson()
{
    return Json{{"id", "e1"}, {"run_id", "r1"}, {"timestamp", "t"}, {"offset_ms", 250}, {"direction", "user"},
                {"event_type", "voice_turn"}};
}

// Without scores, so that the composite test can add them one at a time.
Json evaluationJson()
{
    return Json{{"id", "v1"}, {"run_id", "r1"}, {"created_at", "c"}};
}

} // namespace

TEST(ChatTestRecords, DefinitionDefaultsListRuleAndKeyOrderOfToJson)
{
    Json json = definitionJson();
    // A null language counts as missing and takes the default, whereas a null updated_at makes the
    // record unreadable.
    json["language"] = nullptr;
    json["target_chat_modes"] = "[\"legacy_text\"]"; // a text is not decoded
    // Braces around plain strings give a JSON array, not an object, since the elements are not key
    // and value pairs.
    json["tags"] = Json{"a", "b"};
    json["coverage_intent"] = "why";
    const TestDefinition d = TestDefinition::fromJson(json);
    EXPECT_EQ(d.language, u"de-CH"_qs);
    EXPECT_TRUE(d.targetChatModes.isEmpty());
    EXPECT_EQ(d.tags, (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_FALSE(d.description.has_value());

    TestDefinition full = d;
    // Voice stands before legacy so that the written text shows the order of the list being kept.
    full.targetChatModes = {u"realtime_voice"_qs, u"legacy_text"_qs};
    full.contentId = u"c1"_qs;
    full.notes = u"n"_qs;
    // Comparing the dumped text pins the key order too. The description has no value and is left
    // out, not written as null.
    EXPECT_EQ(full.toJson().dump(),
              R"({"title":"T","content_id":"c1","language":"de-CH","target_chat_modes":["realtime_voice","legacy_text"],)"
              R"("coverage_intent":"why","notes":"n","tags":["a","b"]})");
    // What the service assigns is never written.
    Json stored = full.toJson();
    // Puts back what a stored record carries so that it can be read again. Equal output then shows
    // two things: these three keys are dropped on writing, and the other fields survive both
    // directions.
    stored.update(Json{{"id", "x"}, {"created_at", "c"}, {"updated_at", "u"}});
    EXPECT_EQ(TestDefinition::fromJson(stored).toJson(), full.toJson());
}

// Required fields missing, null or mistyped, and mistyped optional fields,
// make the record unreadable; the lenient fields do not.
TEST(ChatTestRecords, UnreadableRecordsFail)
{
    // The lambdas only run in the loop below, so a throw is caught there under the name of its
    // case. As a signed 64-bit number, the offset 18446744073709551615 would wrap to -1; it has to
    // fail instead.
    const struct
    {
        const char *name;
        std::function<void()> read;
        // True for strict fields, where reading throws ChatTestFormatException. False for the
        // lenient ones (tags, payload_json, findings), where a wrong type must not cost the whole
        // record.
        bool fails;
    } cases[] = {
        {"definition without title", [] { Json j = definitionJson(); j.erase("title"); TestDefinition::fromJson(j); }, true},
        {"definition with null updated_at", [] { Json j = definitionJson(); j["updated_at"] = nullptr; TestDefinition::fromJson(j); }, true},
        {"definition with numeric description", [] { Json j = definitionJson(); j["description"] = 3; TestDefinition::fromJson(j); }, true},
        {"definition with object tags", [] { Json j = definitionJson(); j["tags"] = Json::object(); TestDefinition::fromJson(j); }, false},
        {"run without chat_mode", [] { Json j = runJson(); j.erase("chat_mode"); TestRun::fromJson(j); }, true},
        {"run with text duration", [] { Json j = runJson(); j["total_duration_ms"] = "90"; TestRun::fromJson(j); }, true},
        {"run with real duration", [] { Json j = runJson(); j["total_duration_ms"] = 1.5; TestRun::fromJson(j); }, true},
        {"event with text offset", [] { Json j = eventJson(); j["offset_ms"] = "1"; RunEvent::fromJson(j); }, true},
        // Beyond the range of a 64-bit integer: not wrapped to a negative offset.
        {"event with offset beyond range", [] { Json j = eventJson(); j["offset_ms"] = 18446744073709551615ull; RunEvent::fromJson(j); }, true},
        {"event without direction", [] { Json j = eventJson(); j.erase("direction"); RunEvent::fromJson(j); }, true},
        {"event with list payload", [] { Json j = eventJson(); j["payload_json"] = Json::array(); RunEvent::fromJson(j); }, false},
        {"evaluation with text score", [] { Json j = evaluationJson(); j["ux_score"] = "0.5"; RunEvaluation::fromJson(j); }, true},
        {"evaluation with text findings", [] { Json j = evaluationJson(); j["findings"] = "x"; RunEvaluation::fromJson(j); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fails)
            EXPECT_THROW(c.read(), ChatTestFormatException);
        else
            EXPECT_NO_THROW(c.read());
    }
}

TEST(ChatTestRecords, RunStatusLabelAndDuration)
{
    Json json = runJson();
    TestRun run = TestRun::fromJson(json);
    EXPECT_EQ(run.status, u"created"_qs);
    EXPECT_EQ(run.statusLabel(), u"Created"_qs);
    // The first element spells out std::pair so that the type of the list can be deduced; the bare
    // braces after it convert to that type. An unknown status such as "queued" is its own label.
    for (const auto &[status, label] : {std::pair{"running", "Running"}, {"completed", "Completed"},
                                        {"failed", "Failed"}, {"cancelled", "Cancelled"}, {"queued", "queued"}}) {
        run.status = QString::fromLatin1(status);
        EXPECT_EQ(run.statusLabel(), QString::fromLatin1(label));
    }

    // The unit is chosen from the raw milliseconds, before rounding: 59999 is below 60000, so it
    // stays in seconds and 59.999 prints as "60.0s", while 60000 prints as "1.0m". A duration of
    // zero is a value ("0.0s"); a missing one is "-".
    const struct
    {
        std::optional<qint64> ms;
        const char *text;
    } durations[] = {{std::nullopt, "-"}, {12345, "12.3s"}, {59999, "60.0s"}, {60000, "1.0m"}, {90000, "1.5m"}, {0, "0.0s"}};
    for (const auto &d : durations) {
        run.totalDurationMs = d.ms;
        EXPECT_EQ(run.durationDisplay(), QString::fromLatin1(d.text));
    }
}

TEST(ChatTestRecords, EventLabelsAndOffsets)
{
    RunEvent event = RunEvent::fromJson(eventJson());
    EXPECT_EQ(event.eventTypeLabel(), u"Voice turn"_qs);
    // An empty type has no first letter to raise and must give an empty label.
    event.eventType.clear();
    EXPECT_EQ(event.eventTypeLabel(), QString());
    // Underscores become blanks and only the first character is raised. Here that character is the
    // underscore itself, so "x" stays small.
    event.eventType = u"_x"_qs;
    EXPECT_EQ(event.eventTypeLabel(), u" x"_qs);

    // Below 1000 the milliseconds are shown as they are, negative ones included. 61000 / 60000 =
    // 1.017 prints as "1.0m".
    const struct
    {
        qint64 ms;
        const char *text;
    } offsets[] = {{250, "250ms"}, {-5, "-5ms"}, {999, "999ms"}, {1000, "1.0s"}, {61000, "1.0m"}};
    for (const auto &o : offsets) {
        event.offsetMs = o.ms;
        EXPECT_EQ(event.offsetDisplay(), QString::fromLatin1(o.text));
    }

    Json withPayload = eventJson();
    withPayload["payload_json"] = Json{{"k", 1}};
    EXPECT_EQ(RunEvent::fromJson(withPayload).payloadJson, (Json{{"k", 1}}));
}

TEST(ChatTestRecords, CompositeScoreIsTheMeanOfThePresentScores)
{
    Json json = evaluationJson();
    EXPECT_FALSE(RunEvaluation::fromJson(json).compositeScore().has_value());
    json["conversation_score"] = 1; // an integer reads as the real
    EXPECT_DOUBLE_EQ(*RunEvaluation::fromJson(json).compositeScore(), 1.0);
    // Null counts as absent, not as zero: (0.9 + 0.6) / 2 = 0.75, where dividing by three would
    // give 0.5.
    json["conversation_score"] = nullptr;
    json["technical_score"] = 0.9;
    json["ux_score"] = 0.6;
    EXPECT_DOUBLE_EQ(*RunEvaluation::fromJson(json).compositeScore(), 0.75);
}

TEST(ChatTestTexts, CardTextsOfDefinitionsAndRuns)
{
    TestDefinition d = TestDefinition::fromJson(definitionJson());
    EXPECT_EQ(definitionSubtitle(d), u"de-CH"_qs);
    EXPECT_EQ(definitionIconName(d), u"chat_bubble_outline"_qs);
    d.contentId = u"brimvale"_qs;
    d.tags = {u"a"_qs, u"b"_qs};
    // Voice decides the icon although it stands second in the list; realtime text alone gives
    // "bolt" below.
    d.targetChatModes = {u"realtime_text"_qs, u"realtime_voice"_qs};
    EXPECT_EQ(definitionSubtitle(d), u"de-CH · content: brimvale · a, b"_qs);
    EXPECT_EQ(definitionIconName(d), u"mic"_qs);
    d.targetChatModes = {u"realtime_text"_qs};
    EXPECT_EQ(definitionIconName(d), u"bolt"_qs);
    EXPECT_EQ(chatModeChipLabel(u"realtime_voice"_qs), u"Voice"_qs);
    EXPECT_EQ(chatModeChipLabel(u"other"_qs), u"other"_qs);

    TestRun run = TestRun::fromJson(runJson());
    EXPECT_EQ(runTitle(run), u"r1"_qs);
    // The time is the first 16 characters of created_at with "T" replaced by a blank:
    // "2025-03-04T09:15:30Z" becomes "2025-03-04 09:15". The missing duration leaves no empty part
    // between the dots.
    EXPECT_EQ(runSubtitle(run), u"Legacy Text · en · Created · 2025-03-04 09:15"_qs);
    run.chatMode = u"realtime_voice"_qs;
    run.totalDurationMs = 90000;
    run.testTitle = u"Garden"_qs;
    EXPECT_EQ(runTitle(run), u"Garden"_qs);
    EXPECT_EQ(runSubtitle(run), u"Realtime Voice · en · Created · 1.5m · 2025-03-04 09:15"_qs);
    run.createdAt = u"2025T1"_qs; // shorter than 16: whole, with "T" replaced
    EXPECT_EQ(runCreatedDisplay(run), u"2025 1"_qs);

    // The limit is inclusive: 200 characters stay whole, and 201 become 200 plus three dots, 203
    // in all.
    EXPECT_EQ(cutWithDots(QString(200, u'a'), 200), QString(200, u'a'));
    EXPECT_EQ(cutWithDots(QString(201, u'a'), 200), QString(200, u'a') + u"..."_qs);
}

TEST(ChatTestTexts, CreateBodyAndModeSelection)
{
    // Starts with legacy_text selected. The result of toggle matches whether the mode is on
    // afterwards: true for the refused removal here, false once other modes are on and legacy_text
    // can go. The modes keep the order in which they were clicked.
    ChatModeSelection selection;
    EXPECT_TRUE(selection.toggle(u"legacy_text"_qs)); // the last mode stays
    EXPECT_EQ(selection.modes(), QStringList{u"legacy_text"_qs});
    selection.toggle(u"realtime_voice"_qs);
    selection.toggle(u"realtime_text"_qs);
    EXPECT_FALSE(selection.toggle(u"legacy_text"_qs));
    EXPECT_EQ(selection.modes(), (QStringList{u"realtime_voice"_qs, u"realtime_text"_qs}));

    // No title, or one of blanks, is none: nothing to send.
    EXPECT_FALSE(createDefinitionBody({}, u"c"_qs, u"en"_qs, selection.modes(), {}).has_value());
    EXPECT_FALSE(createDefinitionBody(u"  "_qs, {}, u"de-CH"_qs, {u"legacy_text"_qs}, {}).has_value());
    EXPECT_EQ(createDefinitionBody(u"P"_qs, {}, u"de-CH"_qs, {u"legacy_text"_qs}, {})->dump(),
              R"({"title":"P","language":"de-CH","target_chat_modes":["legacy_text"]})");
    // The content id goes out with its blanks, as typed; only the title is tested for being blank.
    // Empty optional fields are left out, as the body before shows.
    EXPECT_EQ(createDefinitionBody(u"T"_qs, u" c "_qs, u"it-CH"_qs, selection.modes(), u"why"_qs)->dump(),
              R"({"title":"T","content_id":" c ","language":"it-CH","target_chat_modes":["realtime_voice","realtime_text"],"coverage_intent":"why"})");
}

TEST(ChatTestTexts, ColoursOfDirectionsAndScores)
{
    // Bubble and dot fall back separately: "tool" and unknown directions share a bubble colour of
    // their own, but their dot has the colour of "system". An unknown direction is its own label.
    const struct
    {
        const char *direction;
        const char *bubble;
        const char *dot;
        const char *label;
    } directions[] = {
        {"user", "#BBDEFB", "#2196F3", "User"},
        {"assistant", "#C8E6C9", "#4CAF50", "Assistant"},
        {"system", "#FFE0B2", "#FF9800", "System"},
        {"tool", "#F5F5F5", "#FF9800", "Tool"},
        {"observer", "#F5F5F5", "#FF9800", "observer"},
    };
    for (const auto &d : directions) {
        const QString direction = QString::fromLatin1(d.direction);
        EXPECT_EQ(eventBubbleColorName(direction), QString::fromLatin1(d.bubble)) << d.direction;
        EXPECT_EQ(eventDotColorName(direction), QString::fromLatin1(d.dot)) << d.direction;
        EXPECT_EQ(directionLabel(direction), QString::fromLatin1(d.label)) << d.direction;
    }
    // Both thresholds, 0.8 and 0.5, belong to the better colour. The colour comes from the raw
    // score and the text from the rounded one: 0.4999 * 10 = 4.999 prints as "5.0" but stays in
    // the lowest colour.
    const struct
    {
        double score;
        const char *colour;
        const char *value;
    } scores[] = {{1.0, "#4CAF50", "10.0"}, {0.8, "#4CAF50", "8.0"}, {0.85, "#4CAF50", "8.5"},
                  {0.5, "#FF9800", "5.0"}, {0.4999, "#F44336", "5.0"}, {0.0, "#F44336", "0.0"}};
    for (const auto &s : scores) {
        EXPECT_EQ(scoreColorName(s.score), QString::fromLatin1(s.colour)) << s.score;
        EXPECT_EQ(scoreValueText(s.score), QString::fromLatin1(s.value)) << s.score;
    }
}
