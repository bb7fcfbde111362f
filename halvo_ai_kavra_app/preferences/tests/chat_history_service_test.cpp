#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/net/http.h"
#include "testing/fake_fleet_content_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using halvo_ai_kavra_app::ChatHistoryService;
using halvo_base::Json;
using halvo_pluggable_ui::ChatMessage;
using testing::ScriptedReply;

namespace {

const QString kTopicPath = u"/api/talvik/user-prefs/chat-default/jsonl"_qs;

Json fullLine(const QString &id, const QString &content, const Json &metadata = Json::object())
{
    return Json{{"id", id.toStdString()},         {"content", content.toStdString()},
                {"isUser", false},                {"timestamp", "2025-03-01T10:00:00"},
                {"context", Json::object()},      {"metadata", metadata},
                {"status", "sent"},               {"kind", "message"}};
}

// A query value as an HTML form decodes it: "+" is a space.
QString formValue(const Json &url, const QString &key)
{
    const QUrlQuery query(QUrl(QString::fromStdString(url.get<std::string>())));
    QByteArray value = query.queryItemValue(key, QUrl::FullyEncoded).toUtf8();
    value.replace('+', ' ');
    return QUrl::fromPercentEncoding(value);
}

QString ids(const QList<ChatMessage> &messages)
{
    QStringList out;
    for (const auto &m : messages)
        out.append(m.id + u'=' + m.content);
    return out.join(u" | "_qs);
}

class ChatHistoryServiceTest : public ::testing::Test
{
protected:
    ChatHistoryServiceTest() { history.configure(&client, [this] { return userId; }); }

    QList<ChatMessage> load() { return testing::runTask(history.load(u"default"_qs)); }
    halvo_pluggable_ui::ChatHistoryPage page(const QString &beforeId = {})
    {
        return testing::runTask(history.loadPage(u"default"_qs, 50, beforeId));
    }

    testing::FakeHttpService http;
    testing::FakeFleetContentService fleet{http};
    kavra_admin::KavraApiClient client{http.baseUrl().toString() + u"/"_qs, u"fleet-key"_qs};
    QString userId = u"u-anna"_qs;
    ChatHistoryService history;
};

} // namespace

TEST(ChatHistoryTopic, NormalisesTheSessionKey)
{
    const QString eighty(80, u'k');
    const std::pair<QString, QString> cases[] = {
        {u"plugin:screen-agent"_qs, u"chat-plugin-screen-agent"_qs},
        {u"default"_qs, u"chat-default"_qs},
        {eighty, u"chat-"_qs + eighty.left(59)},
        {QString(58, u'a') + u":b"_qs, u"chat-"_qs + QString(58, u'a')}, // the 59th is a separator
        {u"::--::"_qs, u"chat-"_qs},
        {u"Äpfel"_qs, u"chat-pfel"_qs},
        {u"tmux:Vela:Work:1"_qs, u"chat-tmux-vela-work-1"_qs},
        {u"a  b"_qs, u"chat-a--b"_qs}, // one dash per character
    };
    for (const auto &[key, topic] : cases) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(ChatHistoryService::topicFor(key), topic);
    }
}

TEST(ChatHistoryRepair, LongpressFeedbackHeadings)
{
    const std::pair<QString, QString> cases[] = {
        {u"## Longpress-Feedback (bug)\n\nDer Knopf klemmt.\n\n### Screenshot\n`/opt/projects/exchange/s.png`\n"_qs,
         u"## Bug Feedback\n\nDer Knopf klemmt."_qs},
        {u"#longpress-feedback ( UX )\nzu klein"_qs, u"#UX Feedback\nzu klein"_qs},
        {u"Text\nLongpress-Feedback (Feature)  \nmehr"_qs, u"Text\nFeature Feedback\nmehr"_qs},
        // Not a heading of its own line, and a screenshot section that does not end the text: kept.
        {u"Siehe Longpress-Feedback (bug) oben"_qs, u"Siehe Longpress-Feedback (bug) oben"_qs},
        {u"# Screenshot\n`a.png`\nDanach"_qs, u"# Screenshot\n`a.png`\nDanach"_qs},
        {u"Longpress-Feedback (idea)"_qs, u"Longpress-Feedback (idea)"_qs},
    };
    for (const auto &[content, repaired] : cases) {
        SCOPED_TRACE(content.toStdString());
        EXPECT_EQ(ChatHistoryService::repairFeedbackText(content), repaired);
    }
}

TEST_F(ChatHistoryServiceTest, AppendedMessagesComeBackPerUser)
{
    testing::runTask(history.append(u"default"_qs, ChatMessage::user(u"eins"_qs, u"m1"_qs)));
    testing::runTask(history.append(u"default"_qs, ChatMessage::user(u"zwei"_qs, u"m2"_qs)));
    const auto sent = http.requestsTo(u"POST"_qs, kTopicPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("X-User-Id"), "u-anna");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer fleet-key");

    EXPECT_EQ(ids(load()), u"m1=eins | m2=zwei"_qs);
    userId = u"u-ben"_qs;
    EXPECT_TRUE(load().isEmpty());
}

TEST_F(ChatHistoryServiceTest, PagesAskForTheFlagsOnlyOnTheNewestPage)
{
    for (int i = 0; i < 60; ++i)
        fleet.appendLine(userId, u"chat-default"_qs, fullLine(u"m%1"_qs.arg(i), QString::number(i)));

    const auto newest = page();
    EXPECT_EQ(http.lastRequest()->rawQuery, u"limit=50&include_pending_rfv=true&include_artifact_tagged=true"_qs);
    ASSERT_EQ(newest.messages.size(), 50);
    EXPECT_EQ(newest.messages.first().id, u"m10"_qs);
    EXPECT_TRUE(newest.hasMore);

    const auto older = page(u"m10"_qs);
    EXPECT_EQ(http.lastRequest()->rawQuery, u"limit=50&before_id=m10"_qs);
    EXPECT_EQ(older.messages.size(), 10);
    EXPECT_FALSE(older.hasMore);
}

TEST_F(ChatHistoryServiceTest, FoldsPatchesAndRepairsAttachmentsAndHeadings)
{
    const Json attachments = Json::parse(R"([
        {"name":"plan.png","path":"/opt/projects/exchange/chat/a b+c.png"},
        {"name":"x","url":null,"path":"/opt/projects/exchange/x.pdf"},
        "/opt/projects/exchange/notes.md",
        {"name":"web","url":"https://example.org/y.png"},
        "/tmp/elsewhere.txt"])");
    fleet.appendLine(userId, u"chat-default"_qs, fullLine(u"a"_qs, u"Anhang"_qs, {{"attachments", attachments}}));
    fleet.appendLine(userId, u"chat-default"_qs, fullLine(u"b"_qs, u"alt"_qs));
    fleet.appendLine(userId, u"chat-default"_qs,
                     Json{{"id", "b"}, {"patch", {{"content", "## Longpress-Feedback (ux)\nneu"}}}});
    fleet.appendLine(userId, u"chat-default"_qs, fullLine(u"c"_qs, u"ohne"_qs, {{"attachments", Json::array()}}));

    const auto messages = page().messages;
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[1].content, u"## UX Feedback\nneu"_qs);
    EXPECT_EQ(*messages[2].metadata, (Json{{"attachments", Json::array()}}));

    const Json &repaired = (*messages[0].metadata)["attachments"];
    const QUrl first(QString::fromStdString(repaired[0]["url"].get<std::string>()));
    EXPECT_EQ(first.toString(QUrl::RemoveQuery), http.baseUrl().toString() + u"/api/talvik/exchange/file"_qs);
    EXPECT_EQ(formValue(repaired[0]["url"], u"subpath"_qs), u"chat/a b+c.png"_qs);
    EXPECT_EQ(repaired[0]["path"], "/opt/projects/exchange/chat/a b+c.png");
    EXPECT_EQ(repaired[0]["name"], "plan.png");
    EXPECT_EQ(repaired[1]["path"], "/opt/projects/exchange/x.pdf");
    EXPECT_EQ(formValue(repaired[1]["url"], u"subpath"_qs), u"x.pdf"_qs);
    EXPECT_TRUE(repaired[2].get<std::string>().ends_with("/api/talvik/exchange/file?subpath=notes.md"));
    EXPECT_EQ(repaired[3], attachments[3]);
    EXPECT_EQ(repaired[4], attachments[4]);

    // The plain loader repairs alike.
    EXPECT_EQ(load(), messages);
}

TEST_F(ChatHistoryServiceTest, BrokenLinesAreSkippedAndReportedOnce)
{
    testing::FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter(logService);
    fleet.appendLine(userId, u"chat-default"_qs, fullLine(u"a"_qs, u"eins"_qs));
    Json broken = fullLine(u"b"_qs, u"kaputt"_qs);
    broken["timestamp"] = 1740823200;
    fleet.appendLine(userId, u"chat-default"_qs, broken);
    fleet.appendLine(userId, u"chat-default"_qs, fullLine(u"c"_qs, u"drei"_qs));

    EXPECT_EQ(ids(page().messages), u"a=eins | c=drei"_qs);
    EXPECT_EQ(ids(page().messages), u"a=eins | c=drei"_qs); // the next poll
    EXPECT_EQ(ids(load()), u"a=eins | c=drei"_qs);

    int reports = 0;
    for (const Json &entry : reporter.uploadedEntries()) {
        if (entry.value("event", "") != "unreadable_lines")
            continue;
        ++reports;
        EXPECT_EQ(entry.value("level", ""), "warn");
        EXPECT_EQ(entry.at("extra").at("topic"), "chat-default");
        EXPECT_EQ(entry.at("extra").at("skipped"), 1);
    }
    EXPECT_EQ(reports, 1);
}

// A history that cannot be read fails its read: the chat says so, and
// never takes it for an empty conversation.
TEST_F(ChatHistoryServiceTest, ReadErrorsFailTheRead)
{
    for (const ScriptedReply &reply : {ScriptedReply::text("boom", 500), ScriptedReply::dropped(),
                                       ScriptedReply::json("not json")}) {
        http.on(u"GET"_qs, kTopicPath, reply);
        EXPECT_ANY_THROW(page());
        EXPECT_ANY_THROW(load());
    }
}

TEST_F(ChatHistoryServiceTest, WithoutUserOrClientNothingIsSent)
{
    userId.clear();
    testing::runTask(history.append(u"default"_qs, ChatMessage::user(u"x"_qs, u"m1"_qs)));
    EXPECT_TRUE(page().messages.isEmpty());
    EXPECT_TRUE(load().isEmpty());

    ChatHistoryService unconfigured;
    userId = u"u-anna"_qs;
    testing::runTask(unconfigured.append(u"default"_qs, ChatMessage::user(u"x"_qs, u"m1"_qs)));
    EXPECT_TRUE(http.requests().isEmpty());
}

TEST_F(ChatHistoryServiceTest, FailedAppendReachesTheChatAsAFailedSend)
{
    halvo_pluggable_ui::UIContextNotifier ui;
    auto chat = halvo_pluggable_ui::makeChatNotifier(&ui);
    halvo_pluggable_ui::ChatHooks hooks;
    history.installHooks(hooks);
    chat->setHooks(hooks);

    // The chat stores its messages without waiting for the answer.
    testing::runTask(chat->sendUserMessage(u"gespeichert"_qs));
    EXPECT_TRUE(testing::waitUntil([&] { return bool(chat->state().messages.last().deliveredAt); }));
    EXPECT_TRUE(chat->state().failedSends.isEmpty());

    for (const ScriptedReply &reply : {ScriptedReply::text("disk full", 507), ScriptedReply::dropped()}) {
        http.on(u"POST"_qs, kTopicPath, reply);
        const qsizetype failedBefore = chat->state().failedSends.size();
        testing::runTask(chat->sendUserMessage(u"verloren"_qs));
        ASSERT_TRUE(testing::waitUntil([&] { return chat->state().failedSends.size() > failedBefore; }));
        const auto &state = chat->state();
        EXPECT_EQ(state.failedSends.last().stage, halvo_pluggable_ui::FailedSendStage::append);
        EXPECT_EQ(state.failedSends.last().message.id, state.messages.last().id);
        EXPECT_FALSE(state.messages.last().deliveredAt);
    }
    EXPECT_THROW(testing::runTask(history.append(u"default"_qs, ChatMessage::user(u"x"_qs, u"m9"_qs))),
                 kavra_admin::KavraApiTransportException);
    EXPECT_EQ(fleet.lines(userId, u"chat-default"_qs).size(), 1);
}

// An append whose answer came too late (the service stored the line, then
// froze before it answered) and then the same message appended again by a
// retry: the history holds it once, and reads it back once.
TEST_F(ChatHistoryServiceTest, AMessageAppendedAgainAfterALateAnswerIsStoredOnce)
{
    using namespace std::chrono_literals;
    const platform::ScopedDefaultBounds shortBounds({1s, 300ms, 300ms, 1024 * 1024});
    int posts = 0;
    http.onHandler(u"POST"_qs, kTopicPath, [&](const testing::RecordedRequest &request) {
        fleet.appendLine(userId, u"chat-default"_qs, Json::parse(request.body.toStdString()));
        ScriptedReply reply = ScriptedReply::json(R"({"ok":true})");
        if (++posts == 1)
            reply.delayMs = 900;
        return reply;
    });
    const ChatMessage message = ChatMessage::user(u"eins"_qs, u"m1"_qs);
    EXPECT_ANY_THROW(testing::runTask(history.append(u"default"_qs, message)));
    testing::runTask(history.append(u"default"_qs, message));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(ids(load()), u"m1=eins"_qs);

    // A message whose append went through is not asked after when it goes
    // out again, nor is another one.
    testing::runTask(history.append(u"default"_qs, ChatMessage::user(u"zwei"_qs, u"m2"_qs)));
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(http.requestsTo(u"GET"_qs, kTopicPath).size(), 2); // the look before the retry, the load
}

// The store appends every line it is given, as the fleet's does: a message
// posted again stands in it twice, with the agents' patches between the two.
// Read back it is one message that keeps what they said of it.
TEST_F(ChatHistoryServiceTest, AMessageStoredTwiceReadsBackOnceWithItsPatches)
{
    const auto post = [&](const Json &line) {
        testing::runTask(client.appendUserPrefJsonl(u"chat-default"_qs, line, userId));
    };
    post(fullLine(u"m1"_qs, u"eins"_qs));
    post(Json{{"id", "m1"}, {"patch", {{"delivered_at", "2025-03-01T09:00:05Z"}, {"answered", true}}}});
    post(fullLine(u"m1"_qs, u"eins"_qs));
    post(Json{{"id", "m1"}, {"patch", {{"content", "zwei"}}}});
    EXPECT_EQ(fleet.lines(userId, u"chat-default"_qs).size(), 4);

    const auto messages = load();
    EXPECT_EQ(ids(messages), u"m1=zwei"_qs);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].deliveredAt.has_value());
    EXPECT_EQ(*messages[0].metadataValue("answered"), true);
    EXPECT_EQ(page().messages, messages);
}
