/*
 * Checks the functions that turn the JSON of workers and of the operator's activity entries into
 * what is shown or passed on: pills, colours, counts, labels, times, previews, attachments and
 * hand-off data. They work on plain values without widgets or network, so most tests are tables of
 * an input and its expected result. Much of each table is incomplete or wrongly typed input, which
 * must give a fallback instead of an exception.
 */
#include "halvo_ai_kavra_app/agents/models/operator_activity.h"
#include "halvo_ai_kavra_app/agents/models/worker_queue.h"

#include <gtest/gtest.h>

using halvo_base::Json;
using namespace halvo_ai_kavra_app;
namespace activity = halvo_ai_kavra_app::operator_activity;

namespace {

// Sends the JSON through the reader and the pill maker in one go, so a table row covers both. Only
// the texts are kept, in the order of the pills.
QStringList pillTexts(const Json &worker)
{
    QStringList out;
    for (const WorkerPill &pill : workerPills(WorkerInfo::fromJson(worker)))
        out.append(pill.text);
    return out;
}

// The parameter type fixes each element as one Json. A braced list of entries thus becomes that
// many list items and not a single nested JSON value.
QList<Json> entries(std::initializer_list<Json> list)
{
    return QList<Json>(list);
}

} // namespace

TEST(WorkerQueue, ReadsWorkersLenientlyAndMakesThePillsOfTheirCounts)
{
    // Each count above zero makes its own pill, running before queued. "idle" appears only when
    // both counts are exactly 0, so a negative count yields neither a pill nor "idle".
    const struct
    {
        Json worker;
        QStringList pills;
    } cases[] = {
        {Json{{"running", 2}, {"queued", 3}}, {u"2 läuft"_qs, u"3 in Queue"_qs}},
        {Json{{"running", 0}, {"queued", 0}}, {u"idle"_qs}},
        {Json::object(), {u"idle"_qs}},
        {Json{{"running", 2.9}, {"queued", 0.5}}, {u"2 läuft"_qs}}, // truncated: 0.5 is 0
        {Json{{"running", -1}, {"queued", 0}}, {}},
        {Json{{"running", -0.5}, {"queued", -3}}, {}}, // -0.5 truncates to 0, -3 stays negative
        {Json{{"running", "4"}, {"queued", nullptr}}, {u"idle"_qs}},
        {Json{{"queued", 1}}, {u"1 in Queue"_qs}},
    };
    // Missing, null and text values count as 0, so "4" with null gives "idle". For -0.5 and -3 the
    // counts become 0 and -3: none is above zero, but they are not both zero, and the list stays
    // empty.
    for (const auto &c : cases) {
        // Adds the worker's JSON to a failure message, since the rows have no names.
        SCOPED_TRACE(c.worker.dump());
        EXPECT_EQ(pillTexts(c.worker), c.pills);
    }

    const WorkerInfo worker = WorkerInfo::fromJson(
        Json{{"session", "coordination-x"},
             {"jobs", Json::array({Json{{"status", "running"}, {"description", "a"}}, Json{{"description", 5}}})}});
    EXPECT_TRUE(worker.isCoordination());
    ASSERT_EQ(worker.jobs.size(), 2);
    // The second job has no status and a number as its description. It is kept with an empty
    // status instead of being dropped or failing the worker.
    EXPECT_EQ(worker.jobs.at(1).status, QString());
    EXPECT_EQ(WorkerInfo::fromJson(Json::object()).session, u"?"_qs);
    EXPECT_FALSE(WorkerInfo::fromJson(Json{{"session", "worker-1"}}).isCoordination());

    // The empty status, which a job without one gets from the reader, has the same colour as
    // "queued".
    const struct
    {
        const char *status;
        quint32 color;
    } colors[] = {{"running", 0xFFFF9800}, {"pending", 0xFF607D8B}, {"completed", 0xFF4CAF50},
                  {"failed", 0xFFF44336},  {"queued", 0xFF9E9E9E},  {"", 0xFF9E9E9E}};
    for (const auto &c : colors)
        EXPECT_EQ(workerStatusColor(QString::fromLatin1(c.status)), c.color) << c.status;
}

TEST(OperatorActivity, DedupKeepsTheFirstOfASessionAndTrimmedSummaryWithinOneAnswer)
{
    // The key is the session and the trimmed summary. Of these eight entries the second repeats
    // the first and the fifth repeats the fourth, which leaves six. The three without any visible
    // summary share a session and still all stay.
    const QList<Json> answer = entries({
        Json{{"summary", "Hallo"}, {"chat_session", "a"}},
        Json{{"summary", "  Hallo \n"}, {"chat_session", "a"}},  // same key after trimming
        Json{{"summary", "Hallo"}, {"chat_session", "b"}},       // another session
        Json{{"summary", "Hallo"}},                              // no session: key "|Hallo"
        Json{{"summary", "Hallo"}, {"chat_session", ""}},        // the same key
        Json{{"summary", ""}, {"chat_session", "a"}},            // empty summaries always stay
        Json{{"summary", "   "}, {"chat_session", "a"}},
        Json{{"chat_session", "a"}},
    });
    const QList<Json> kept = activity::dedup(answer);
    ASSERT_EQ(kept.size(), 6);
    // The order of the answer is kept and the first of a pair survives: positions 0, 2, 3 and 5
    // move up to 0, 1, 2 and 3.
    EXPECT_EQ(kept.at(0), answer.at(0));
    EXPECT_EQ(kept.at(1), answer.at(2));
    EXPECT_EQ(kept.at(2), answer.at(3));
    EXPECT_EQ(kept.at(3), answer.at(5));
    // A second answer starts afresh.
    EXPECT_EQ(activity::dedup({answer.at(1)}).size(), 1);
}

TEST(OperatorActivity, FilterBarCountsSourcesAndHidesBackgroundOnesWithImportantOnly)
{
    const QList<Json> list = entries({
        Json{{"source", "chat"}}, Json{{"source", "user-pref"}}, Json{{"source", "voice-audio"}},
        Json::object(), // "other"
        Json{{"source", "voice-audio"}}, Json{{"source", "user-pref"}}, Json{{"source", "chat"}},
        Json{{"source", "chat"}}, Json{{"source", "tmux-send"}},
    });
    const auto counts = activity::countSources(list);
    // The nine entries are counted by source, the highest count first, and an entry without a
    // source counts as "other". Where counts are equal, user-pref comes before voice-audio and
    // other before tmux-send.
    const QList<activity::SourceCount> expected{{u"chat"_qs, 3},
                                                {u"user-pref"_qs, 2},
                                                {u"voice-audio"_qs, 2},
                                                {u"other"_qs, 1},
                                                {u"tmux-send"_qs, 1}};
    EXPECT_EQ(counts, expected);
    // Only background sources that occur in the list are named, in the order of the counts.
    // voice-audio and tmux-send are not among them.
    EXPECT_EQ(activity::occurringBackgroundSources(counts), (QStringList{u"user-pref"_qs, u"other"_qs}));
    EXPECT_EQ(activity::sourceLabel(u"other"_qs), u"Sonstiges"_qs);
    EXPECT_EQ(activity::sourceLabel(u"overlay"_qs), u"Overlay"_qs);
    EXPECT_EQ(activity::sourceLabel(u"chat-history-write"_qs), u"History"_qs);
    // A source without a label of its own is shown by its raw name.
    EXPECT_EQ(activity::sourceLabel(u"something-new"_qs), u"something-new"_qs);

    // Selecting "Nur wichtige" hides the occurring background sources.
    QSet<QString> hidden = activity::withImportantOnly({}, counts, true);
    EXPECT_EQ(hidden, (QSet<QString>{u"user-pref"_qs, u"other"_qs}));
    // Whether the chip is selected is worked out from the hidden set and not stored: it is when
    // every background source that occurs is hidden.
    EXPECT_TRUE(activity::importantOnlySelected(counts, hidden));
    // Nine entries less two of user-pref and one of "other" leave six.
    EXPECT_EQ(activity::visibleEntries(list, hidden).size(), 6);
    // One of them shown again by its own chip: no longer selected.
    EXPECT_FALSE(activity::importantOnlySelected(counts, {u"other"_qs}));
    // Deselecting shows all four background sources, also one hidden by its
    // own chip that does not occur, and keeps the others hidden.
    hidden = activity::withImportantOnly({u"chat-session"_qs, u"other"_qs, u"chat"_qs}, counts, false);
    // chat-session and other are background sources and leave the set; chat is not one and stays
    // hidden.
    EXPECT_EQ(hidden, (QSet<QString>{u"chat"_qs}));
    // Without background sources the chip is never selected.
    const auto foreground = activity::countSources(entries({Json{{"source", "chat"}}}));
    // With no background source in the list, "all of them are hidden" would hold for an empty set
    // as well, so this case has to be ruled out on its own.
    EXPECT_FALSE(activity::importantOnlySelected(foreground, {}));
    // Every source hidden: nothing visible.
    EXPECT_TRUE(activity::visibleEntries(list, {u"chat"_qs, u"user-pref"_qs, u"voice-audio"_qs, u"other"_qs,
                                                u"tmux-send"_qs})
                    .isEmpty());

    // Chips and badges follow their own tables.
    EXPECT_EQ(activity::sourceBadge(u"overlay"_qs).label, u"Overlay-Tap"_qs);
    EXPECT_EQ(activity::sourceBadge(u"external-feedback"_qs).label, u"Sonstiges"_qs);
    EXPECT_EQ(activity::sourceBadge(u"chat-history-write"_qs).label, u"Sonstiges"_qs);
    EXPECT_EQ(activity::sourceBadge(u"user-pref"_qs).label, u"Pref"_qs);
    EXPECT_EQ(activity::sourceBadge(u"chat"_qs).color, 0xFF2196F3u);
}

TEST(OperatorActivity, ShortTimeInAFixedZone)
{
    // A fixed offset keeps the expected texts independent of the test machine's time zone and of
    // daylight saving time.
    const QTimeZone zone(3600); // one hour east of UTC
    const struct
    {
        const char *text;
        const char *shown;
    } cases[] = {
        {"2025-03-05T13:07:00Z", "05.03. 14:07"},
        {"2025-03-05T13:07:00+00:00", "05.03. 14:07"},
        {"2025-03-05T13:07:00.123456Z", "05.03. 14:07"},
        {"2025-03-05T14:07:00", "05.03. 14:07"}, // no designator: a time of the zone itself
        {"2025-12-31T23:30:00Z", "01.01. 00:30"},
        {"gestern", "gestern"},
        {"", ""},
    };
    // The conversion can change the date: 23:30 UTC on 31 December is 00:30 on 1 January one hour
    // east. Seconds and fractions are dropped, and a text that is not a time comes back unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(activity::shortTime(QString::fromLatin1(c.text), zone), QString::fromLatin1(c.shown)) << c.text;
}

TEST(OperatorActivity, FeedbackPreviewKeepsTheOperatorsFirstThreeLines)
{
    // With an "Operator" heading only the lines up to the next heading count. Otherwise heading
    // marks and blank lines go, lines are trimmed and the first three stay, so "Drei" and "Vier"
    // are cut. A code block turns into one space, which together with the spaces around it makes
    // the three after "Vorher"; inline code loses only its backticks.
    const struct
    {
        const char *text;
        const char *preview;
    } cases[] = {
        {"## Bug Feedback\n## Operator\nNur diese Zeile\n## Screenshot\n`x.png`", "Nur diese Zeile"},
        {"# Titel\n\nEins\n\n  Zwei  \nDrei\nVier", "Titel\nEins\nZwei"},
        {"Vorher ```code\nblock``` nachher `inline`", "Vorher   nachher inline"},
        {"### \n\nText", "Text"},
        {"```nur code```", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(activity::feedbackPreview(QString::fromUtf8(c.text)), QString::fromUtf8(c.preview)) << c.text;
}

TEST(OperatorActivity, AttachmentsAndTheTwoImageTests)
{
    // The field is a text that itself holds a JSON list. Its elements are turned into text, so the
    // number 1 becomes "1"; whatever does not read as a list gives no attachments and no error.
    const struct
    {
        Json entry;
        QStringList urls;
    } parsed[] = {
        {Json{{"attachments_json", R"(["https://h/a.png","https://h/b.pdf"])"}},
         {u"https://h/a.png"_qs, u"https://h/b.pdf"_qs}},
        {Json{{"attachments_json", "[1, \"x\"]"}}, {u"1"_qs, u"x"_qs}},
        {Json{{"attachments_json", "{\"a\": 1}"}}, {}},
        {Json{{"attachments_json", "not json"}}, {}},
        {Json{{"attachments_json", ""}}, {}},
        {Json{{"attachments_json", Json::array({"https://h/a.png"})}}, {}}, // a list, not a text
        {Json::object(), {}},
    };
    for (const auto &c : parsed)
        EXPECT_EQ(activity::parseAttachments(c.entry), c.urls) << c.entry.dump();

    const struct
    {
        const char *url;
        bool row;
        bool sheet;
    } images[] = {
        {"https://h/x/shot.PNG", true, true},
        {"https://h/x/shot.jpeg?token=1", true, true},
        {"https://h/x/a.heic", true, true},
        {"https://h/exchange/file?subpath=cap%2Fpage.png", true, false},
        {"https://h/exchange/file?subpath=cap/report.pdf", false, false},
        {"https://h/x/report.pdf", false, false},
        {"https://h/x/png", false, false},
    };
    // Both tests ignore upper and lower case and look past a query such as ?token=1. They differ
    // for an image named only inside the query: the row accepts subpath=cap%2Fpage.png, the sheet
    // does not. A last part "png" without a dot is no image for either.
    for (const auto &c : images) {
        EXPECT_EQ(activity::isImageUrl(QString::fromLatin1(c.url)), c.row) << c.url;
        EXPECT_EQ(activity::isImageAttachment(QString::fromLatin1(c.url)), c.sheet) << c.url;
    }
    EXPECT_EQ(activity::attachmentFileName(u"https://h/a/b/report.pdf?x=1"_qs), u"report.pdf"_qs);
}

TEST(OperatorActivity, HandoffTextAndContext)
{
    const QStringList urls{u"https://h/a.png"_qs, u"https://h/b.pdf"_qs};
    const Json entry{{"source", "chat"},
                     {"summary", "Bitte prüfen"},
                     {"chat_session", "s1"},
                     {"created_at", "2025-03-05T13:07:00Z"}};
    // The time goes in as it was received, not in the short form. Each file gets an indented line
    // of its own, and without files, as in the next check, the "Dateien" line is missing too.
    EXPECT_EQ(activity::handoffText(entry, urls),
              u"Bitte kümmere dich um diesen Last-Interactions-Eintrag:\n- Quelle: chat\n- Chat-Session: s1\n"
              "- Zeit: 2025-03-05T13:07:00Z\n- Inhalt: Bitte prüfen\n- Dateien:\n  - https://h/a.png\n"
              "  - https://h/b.pdf\n"_qs);
    // No source, session, time or text: empty values, an empty third line.
    EXPECT_EQ(activity::handoffText(Json::object(), {}),
              u"Bitte kümmere dich um diesen Last-Interactions-Eintrag:\n- Quelle: \n\n- Zeit: \n- Inhalt: (kein Text)\n"_qs);
    // The function gets only the addresses, so route, kind and session key are the same for every
    // entry and do not come from the entry handed off.
    EXPECT_EQ(activity::handoffContext(urls),
              (Json{{"route", "/last-interactions"},
                    {"extra",
                     Json{{"kind", "last_interaction_handoff"},
                          {"chat_session_key", "coordination-tarvek-olund"},
                          {"attachments", Json::array({"https://h/a.png", "https://h/b.pdf"})}}}}));
    // Without files the key is left out instead of holding an empty list.
    EXPECT_FALSE(activity::handoffContext({})["extra"].contains("attachments"));
    // A fractional status is cut, not rounded, and a missing one reads as 0.
    EXPECT_EQ(activity::statusOf(Json{{"status", 204.9}}), 204);
    EXPECT_EQ(activity::statusOf(Json::object()), 0);
    EXPECT_EQ(activity::sourceOf(Json::object()), u"other"_qs);
}
