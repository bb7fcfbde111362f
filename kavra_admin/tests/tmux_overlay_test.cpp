/*
 * Covers the overlays shown over a pane, from markdown to screen state. The parser splits a
 * document into a preamble and questions, and other functions turn a question into a single line
 * typed into the pane. The store keeps the slots of each pane and hides dismissed ones until their
 * etag changes. The poller fetches the list through the API client and hands it to the store,
 * which the last fixture exercises against a fake HTTP service, with the order of requests and
 * answers under control.
 */
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/core/poll.h"
#include "kavra_admin/models/tmux_overlay.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/tmux_overlay_poller.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

using halvo_base::Json;
using kavra_admin::OverlayOption;
using kavra_admin::OverlayQuestion;
using kavra_admin::parseOverlayMarkdown;
using kavra_admin::TmuxOverlayContent;
using kavra_admin::TmuxOverlayPoller;
using kavra_admin::TmuxOverlayStore;
using testing::FakeHttpService;
using testing::ScriptedReply;

namespace {

TEST(OverlayMarkdownTest, DocumentWithoutHeadingsIsAllPreamble)
{
    // A heading of three hashes opens no question. Without any question the text comes back
    // untouched, outer blanks and line breaks included, whereas a preamble before questions is
    // trimmed.
    const QString text = u"  Just a note.\n### Not a question\n\n"_qs;
    const auto parsed = parseOverlayMarkdown(text);
    EXPECT_EQ(parsed.markdown, text);
    EXPECT_TRUE(parsed.questions.isEmpty());
}

TEST(OverlayMarkdownTest, ParsesPreambleQuestionsAndOptions)
{
    // Option lines come with differing boxes and separators on purpose: a filled box, a box
    // without a blank inside and one without a blank after it must all parse alike.
    const QString text = uR"(
Intro **text**

## 1. Which DB to use?
Some context
spanning lines.

- [ ] Postgres — relational, proven
- [x] Sqlite-lite - small - embedded
  stray text between options is dropped
- [X]Redis
- [] Mongo — document store
trailing text
---

## Free comment
Body line
---
more body
---

## 99999999999999999999. Too big
- [ ] a - b
)"_qs;
    const auto parsed = parseOverlayMarkdown(text);
    EXPECT_EQ(parsed.markdown, u"Intro **text**"_qs);
    ASSERT_EQ(parsed.questions.size(), 3);

    const OverlayQuestion &q1 = parsed.questions[0];
    EXPECT_EQ(q1.number, 1);
    EXPECT_EQ(q1.title, u"Which DB to use?"_qs);
    EXPECT_EQ(q1.body, u"Some context\nspanning lines."_qs);
    // The label ends at the first separator with blanks around it. "Sqlite-lite - small -
    // embedded" thus keeps the hyphen in its label and the second separator in its description.
    // Lines after the first option that are no options themselves reach neither the body nor a
    // description.
    const QList<OverlayOption> options = {{u"Postgres"_qs, u"relational, proven"_qs},
                                          {u"Sqlite-lite"_qs, u"small - embedded"_qs},
                                          {u"Redis"_qs, {}},
                                          {u"Mongo"_qs, u"document store"_qs}};
    EXPECT_EQ(q1.options, options);

    const OverlayQuestion &q2 = parsed.questions[1];
    EXPECT_EQ(q2.number, std::nullopt);
    EXPECT_EQ(q2.title, u"Free comment"_qs);
    // Only the closing rule goes; the one in the middle stays.
    EXPECT_EQ(q2.body, u"Body line\n---\nmore body"_qs);
    EXPECT_TRUE(q2.options.isEmpty());

    const OverlayQuestion &q3 = parsed.questions[2];
    // Twenty digits overflow the number, so the question counts as unnumbered, yet the digits and
    // the dot are still taken off the title.
    EXPECT_EQ(q3.number, std::nullopt);
    EXPECT_EQ(q3.title, u"Too big"_qs);
    EXPECT_EQ(q3.options, (QList<OverlayOption>{{u"a"_qs, u"b"_qs}}));
}

TEST(OverlayMarkdownTest, AnswersAndRequestsTypedIntoThePane)
{
    // The number decides the form of the answer: 3 gives "3: Postgres", and without one the bare
    // answer is sent.
    OverlayQuestion numbered{3, u"Which DB to use"_qs, {}, {}};
    OverlayQuestion plain{std::nullopt, u"Free comment"_qs, {}, {}};
    EXPECT_EQ(kavra_admin::overlayAnswerLine(numbered, u"Postgres"_qs), u"3: Postgres"_qs);
    EXPECT_EQ(kavra_admin::overlayAnswerLine(plain, u"Postgres"_qs), u"Postgres"_qs);

    // Markers are removed only in pairs that open and close on the same line; a pair split by a
    // line break stays as it is.
    const struct
    {
        QString in, out;
    } strips[] = {
        {u"**bold** and *it* with `code`"_qs, u"bold and it with code"_qs},
        {u"***both***"_qs, u"both"_qs},
        {u"no *close\nacross* lines"_qs, u"no *close\nacross* lines"_qs},
        {u"`a\nb`"_qs, u"`a\nb`"_qs},
    };
    for (const auto &s : strips)
        EXPECT_EQ(kavra_admin::stripOverlayMarkdown(s.in), s.out) << s.in.toStdString();

    numbered.number = 2;
    const QString clarify = kavra_admin::overlayClarifyRequest(u"main"_qs, numbered);
    EXPECT_TRUE(clarify.startsWith(u"[RFV-clarify slot=main q=2] Operator tapped \"Frage nicht klar genug\""_qs));
    EXPECT_TRUE(clarify.contains(u"into slot main with expanded content for question 2: (a)"_qs));
    // Without a number the quoted title takes its place in the tag, so the question can still be
    // told apart.
    const QString clarifyPlain = kavra_admin::overlayClarifyRequest(u"s1"_qs, plain);
    EXPECT_TRUE(clarifyPlain.startsWith(u"[RFV-clarify slot=s1 q=\"Free comment\"]"_qs));
    EXPECT_TRUE(clarifyPlain.contains(u"for question (see title): "_qs));
    EXPECT_FALSE(clarify.contains(u'\n'));

    const QString next = kavra_admin::overlayNextStepsRequest(u"main"_qs, numbered);
    EXPECT_TRUE(next.startsWith(u"[RFV-next-steps slot=main q=2] Operator tapped \"Nächste Schritte vorschlagen\""_qs));
    // The suggested slot id is built from the title: "Which DB to use" in lower case with hyphens
    // for blanks, then "-next-steps".
    EXPECT_TRUE(next.contains(u"suggestion: \"which-db-to-use-next-steps\")"_qs));
    EXPECT_TRUE(next.endsWith(u"Use overlay-push send with the new slot_id."_qs));
}

// What goes into the line typed into the pane ends at no line terminator:
// the pane would take the rest as a second, half-typed line.
TEST(OverlayMarkdownTest, NothingTypedIntoThePaneCarriesALineTerminator)
{
    // A carriage return, CR LF and U+2028 each end a line just as a line feed does. "## 1. a\rb"
    // therefore gives title "a" and body "b", and in "yes\rno" the rest after the label is dropped
    // as stray text.
    const struct
    {
        QString markdown;
        QString title;
        QString body;
        QString option;
    } cases[] = {
        {u"## 1. a\rb\n- [ ] x"_qs, u"a"_qs, u"b"_qs, u"x"_qs},
        {u"## 1. a\r\nb\n- [ ] x"_qs, u"a"_qs, u"b"_qs, u"x"_qs},
        {u"## 2. a\u2028b"_qs, u"a"_qs, u"b"_qs, {}},
        {u"## 3. t\n- [ ] yes\rno"_qs, u"t"_qs, {}, u"yes"_qs},
        {u"## 4. plain\n- [ ] x"_qs, u"plain"_qs, {}, u"x"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        const auto parsed = parseOverlayMarkdown(c.markdown);
        ASSERT_EQ(parsed.questions.size(), 1);
        const OverlayQuestion &q = parsed.questions[0];
        EXPECT_EQ(q.title, c.title);
        EXPECT_EQ(q.body, c.body);
        // An empty expectation means the row has no options to look at.
        if (!c.option.isEmpty()) {
            ASSERT_FALSE(q.options.isEmpty());
            EXPECT_EQ(q.options[0].label, c.option);
        }
        // The clarify request gets a question without its number, since only then does the tag
        // carry the title and put it to the test.
        for (const QString &line : {kavra_admin::overlayClarifyRequest(u"main"_qs, {std::nullopt, q.title, {}, {}}),
                                    kavra_admin::overlayNextStepsRequest(u"main"_qs, q)}) {
            EXPECT_FALSE(line.contains(u'\r'));
            EXPECT_FALSE(line.contains(u'\n'));
        }
    }

    // A slot id with a control character fails the item, as a mistyped one does.
    for (const char *id : {"a\nb", "a\rb", "x\x1b[2J", "tab\there"}) {
        SCOPED_TRACE(id);
        // The hex escape in the third id ends at the bracket, which is no hex digit, so the string
        // holds an escape character followed by "[2J".
        EXPECT_THROW(TmuxOverlayContent::fromListItem(Json{{"slot_id", id}, {"title", "T"}}), std::runtime_error);
    }
    // Blanks and letters outside ASCII are allowed, and an item with nothing but a slot id is
    // accepted.
    EXPECT_EQ(TmuxOverlayContent::fromListItem(Json{{"slot_id", "rfv-1 ü"}}).slotId, u"rfv-1 ü"_qs);
}

// The arguments are not in the order of the struct, which takes title, markdown, etag and id;
// swapping two strings would still compile.
TmuxOverlayContent slot(const QString &id, const QString &etag, const QString &title = u"T"_qs)
{
    return {title, u"## 1. Q"_qs, etag, id};
}

TEST(TmuxOverlayStoreTest, DismissalsFollowTheEtag)
{
    TmuxOverlayStore store;
    QSignalSpy changed(&store, &TmuxOverlayStore::changed);
    const QString pane = TmuxOverlayStore::keyFor(u"m"_qs, u"s"_qs, u"w"_qs);
    EXPECT_EQ(pane, u"m:s:w"_qs);
    // Asks the store anew on each call, so it shows the state after the latest sync or dismissal.
    auto ids = [&] {
        QStringList out;
        for (const auto &[id, content] : store.activeSlotsForPane(pane))
            out << id;
        return out;
    };
    EXPECT_TRUE(store.activeSlotsForPane(pane).isEmpty());

    // The slots go in as b, main, a and come out sorted by id. Three new slots in one sync raise a
    // single signal.
    store.syncPaneSlots(pane, {slot(u"b"_qs, u"1"_qs), slot(u"main"_qs, u"1"_qs), slot(u"a"_qs, u"1"_qs)});
    EXPECT_EQ(ids(), (QStringList{u"a"_qs, u"b"_qs, u"main"_qs}));
    EXPECT_EQ(changed.size(), 1);

    // Same etags: nothing changes, not even a new title, and nobody is told.
    store.syncPaneSlots(pane, {slot(u"b"_qs, u"1"_qs, u"new"_qs), slot(u"main"_qs, u"1"_qs), slot(u"a"_qs, u"1"_qs)});
    EXPECT_EQ(changed.size(), 1);
    // Index 1 is "b" in sorted order. The etag alone decides whether content is replaced, so a
    // server that changes a title must change the etag too.
    EXPECT_EQ(store.activeSlotsForPane(pane)[1].second.title, u"T"_qs);

    // The dismissal holds for etag 1: a sync with the same etag keeps the slot hidden, and etag 2
    // brings it back.
    store.dismissSlot(pane, u"b"_qs);
    EXPECT_EQ(ids(), (QStringList{u"a"_qs, u"main"_qs}));
    store.syncPaneSlots(pane, {slot(u"b"_qs, u"1"_qs), slot(u"main"_qs, u"1"_qs), slot(u"a"_qs, u"1"_qs)});
    EXPECT_EQ(ids(), (QStringList{u"a"_qs, u"main"_qs}));
    store.syncPaneSlots(pane, {slot(u"b"_qs, u"2"_qs), slot(u"main"_qs, u"1"_qs), slot(u"a"_qs, u"1"_qs)});
    EXPECT_EQ(ids(), (QStringList{u"a"_qs, u"b"_qs, u"main"_qs}));

    // A dismissed slot that goes and comes back under the same etag shows again.
    store.dismissSlot(pane, u"a"_qs);
    // This sync without "a" also makes the store forget that it was dismissed.
    store.syncPaneSlots(pane, {slot(u"b"_qs, u"2"_qs), slot(u"main"_qs, u"1"_qs)});
    store.syncPaneSlots(pane, {slot(u"b"_qs, u"2"_qs), slot(u"main"_qs, u"1"_qs), slot(u"a"_qs, u"1"_qs)});
    EXPECT_EQ(ids(), (QStringList{u"a"_qs, u"b"_qs, u"main"_qs}));

    // Other panes are apart; an empty poll clears the pane.
    EXPECT_TRUE(store.activeSlotsForPane(TmuxOverlayStore::keyFor(u"m"_qs, u"s"_qs, u"x"_qs)).isEmpty());
    store.syncPaneSlots(pane, {});
    EXPECT_TRUE(ids().isEmpty());
}

// Builds the client, the store and two fake services around a poller for the pane m:s:w. Tests
// either run one fetch directly or start the timer with a short interval.
class TmuxOverlayPollerTest : public ::testing::Test
{
protected:
    static constexpr const char *kPath = "/api/m/tmux/overlay/list";

    std::unique_ptr<TmuxOverlayPoller> poller(std::chrono::milliseconds interval = std::chrono::seconds(5))
    {
        return std::make_unique<TmuxOverlayPoller>(client, store, u"m"_qs, u"s"_qs, u"w"_qs, interval);
    }
    // Gives "id=title" in the store's order, so one comparison covers which slots show and whose
    // content won.
    QStringList activeIds() const
    {
        QStringList out;
        for (const auto &[id, content] : store->activeSlotsForPane(u"m:s:w"_qs))
            out << id + u'=' + content.title;
        return out;
    }

    // The polls of the test's pane the service has had.
    qsizetype pollsOfThePane() const
    {
        const auto polls = fleet.requestsTo(u"GET"_qs, QString::fromLatin1(kPath));
        // The marker request of answersRead goes to the same path with another window, so counting
        // by path alone would include it.
        return std::count_if(polls.cbegin(), polls.cend(), [](const testing::RecordedRequest &request) {
            return request.query().queryItemValue(u"window"_qs) == u"w"_qs;
        });
    }
    // Whether the service has answered every request it had and the client
    // has read those answers: a marker asked through the same client after
    // them comes back after them.
    [[nodiscard]] bool answersRead()
    {
        if (!testing::waitUntil([&] { return answers == fleet.requests().size(); }))
            return false;
        // Asked from the client directly and not through a poller, so its answer does not end up
        // in the store.
        testing::runTask(client->fetchTmuxOverlayList(u"m"_qs, u"s"_qs, u"marker"_qs));
        return true;
    }

    // The order of these members matters: the connection and the client below both need the
    // service already built, and the client is destroyed before it.
    FakeHttpService fleet;
    qsizetype answers = 0;
    QMetaObject::Connection counting =
        QObject::connect(&fleet, &FakeHttpService::answered, &fleet, [this] { ++answers; });
    // Log uploads go to a service of their own, so they add nothing to the requests counted on
    // fleet.
    FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter{logService};
    std::shared_ptr<kavra_admin::KavraApiClient> client =
        std::make_shared<kavra_admin::KavraApiClient>(fleet.baseUrl().toString(), u"key"_qs);
    std::shared_ptr<TmuxOverlayStore> store = std::make_shared<TmuxOverlayStore>();
};

TEST_F(TmuxOverlayPollerTest, PollFillsTheStoreWithDefaultsAndLaterItemsWin)
{
    // The first item has no slot id and becomes "main", which the third then replaces. A null
    // title turns into an empty one, and the unknown "ts" does no harm.
    fleet.on(u"GET"_qs, QString::fromLatin1(kPath),
             ScriptedReply::json(R"([{"title":"first","etag":"1"},
                                     {"slot_id":"x","title":null,"markdown":"m","etag":"e","ts":"2026"},
                                     {"slot_id":"main","title":"second","etag":"2"}])"));
    auto p = poller();
    testing::runTask(p->fetchOnce());
    EXPECT_EQ(activeIds(), (QStringList{u"main=second"_qs, u"x="_qs}));
    const auto request = fleet.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->rawQuery, u"machine=m&session=s&window=w"_qs);

    // 204 is no overlays at all.
    fleet.on(u"GET"_qs, QString::fromLatin1(kPath), ScriptedReply::empty(204));
    // The second script for the same path replaces the first, so this poll sees the 204 and both
    // slots vanish.
    testing::runTask(p->fetchOnce());
    EXPECT_TRUE(activeIds().isEmpty());
}

TEST_F(TmuxOverlayPollerTest, FailuresAreLoggedAndKeepTheStore)
{
    // A slot put in beforehand shows that a failed poll leaves the store alone; an empty store
    // could not tell that from a clearing.
    store->syncPaneSlots(u"m:s:w"_qs, {slot(u"main"_qs, u"1"_qs)});
    // The first body is valid JSON with an etag of the wrong type, the second no JSON at all. With
    // the 503 after the loop that makes three kinds of failure.
    const QByteArray bodies[] = {R"([{"slot_id":"main","etag":7}])", "not json"};
    for (const QByteArray &body : bodies) {
        fleet.on(u"GET"_qs, QString::fromLatin1(kPath), ScriptedReply::json(body));
        // The temporary poller lives to the end of the full expression, so it outlasts the task
        // being run.
        testing::runTask(poller()->fetchOnce());
    }
    fleet.on(u"GET"_qs, QString::fromLatin1(kPath), ScriptedReply::text("down", 503));
    testing::runTask(poller()->fetchOnce());
    EXPECT_EQ(activeIds(), (QStringList{u"main=T"_qs}));

    int warnings = 0;
    for (const Json &entry : reporter.uploadedEntries()) {
        if (entry.value("event", "") != "fetch_failed")
            continue;
        ++warnings;
        EXPECT_EQ(entry.value("level", ""), "warn");
        EXPECT_EQ(entry.value("source", ""), "kavra_admin.tmux_overlay_poller");
        EXPECT_EQ(entry["extra"].value("window", ""), "w");
        EXPECT_FALSE(entry["extra"].value("error", "").empty());
    }
    // Counting the entries keeps the checks in the loop from passing unnoticed when nothing was
    // logged: two bodies and one 503 make 3.
    EXPECT_EQ(warnings, 3);
}

TEST_F(TmuxOverlayPollerTest, TicksSkipWhileAPollRunsAndStopOnDispose)
{
    // Answers take longer than the interval: the next poll goes out only
    // after the last one ended.
    fleet.on(u"GET"_qs, QString::fromLatin1(kPath),
             ScriptedReply{200, {{"Content-Type", "application/json"}}, R"([{"etag":"1","title":"t"}])", 250});
    // At 40 ms, about six ticks fall into one answer that takes 250 ms, and each of them must be
    // skipped.
    auto p = poller(std::chrono::milliseconds(40));
    p->start();
    // A second start must not set up a second round of polls, which would show as gaps below 250
    // ms.
    p->start();
    ASSERT_TRUE(testing::waitUntil([&] { return fleet.requests().size() >= 3; }));
    // A copy, so the list stays the same while the gaps are measured. Three requests give at least
    // two gaps.
    const auto sentSoFar = fleet.requests();
    for (qsizetype i = 1; i < sentSoFar.size(); ++i)
        EXPECT_GE(sentSoFar[i].receivedAtMs - sentSoFar[i - 1].receivedAtMs, 250) << i;
    EXPECT_EQ(activeIds(), (QStringList{u"main=t"_qs}));

    // A poll that ends after dispose changes nothing, and no more are sent:
    // once its answer is read, nothing is left to send one.
    ASSERT_TRUE(testing::waitUntil([&] { return p->isPolling(); }));
    // Emptied while a poll is under way, so that a slot written by its late answer would be seen.
    // No events run between this line and dispose.
    store->syncPaneSlots(u"m:s:w"_qs, {});
    p->dispose();
    EXPECT_FALSE(p->isRunning());
    // Taken after dispose and compared again once the pending answer has been read.
    const qsizetype sent = pollsOfThePane();
    ASSERT_TRUE(answersRead());
    // The timer belongs to a child object of the poller. Asking it directly proves that no further
    // tick is due, without waiting out an interval.
    const auto *poll = p->findChild<halvo_pluggable_ui::Poll *>();
    ASSERT_TRUE(poll);
    EXPECT_FALSE(poll->isTimerActive());
    EXPECT_FALSE(poll->isRunning());
    EXPECT_EQ(pollsOfThePane(), sent);
    EXPECT_TRUE(activeIds().isEmpty());

    // Deleting a poller with a request on its way is safe.
    auto gone = poller(std::chrono::milliseconds(40));
    gone->start();
    ASSERT_TRUE(testing::waitUntil([&] { return gone->isPolling(); }));
    // Destroys the poller while its request is pending. The fixture still holds the client, so
    // answersRead can let the answer arrive with its poller gone, and the store must stay empty.
    gone.reset();
    ASSERT_TRUE(answersRead());
    EXPECT_TRUE(activeIds().isEmpty());
}

} // namespace
