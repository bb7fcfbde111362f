#include "halvo_pluggable_ui/chat/agent_target.h"
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"

#include "halvo_pluggable_ui/tests/chat_test_lists.h"

#include <gtest/gtest.h>

#include <memory>

using namespace halvo_pluggable_ui;

namespace {

class FakeField : public ChatInputField
{
public:
    explicit FakeField(QString text = {})
        : m_text(std::move(text))
    {
    }
    QString text() const override { return m_text; }
    void setTextWithCaretAtEnd(const QString &text) override { m_text = text; }
    void requestFocus() override { ++focusRequests; }

    int focusRequests = 0;

private:
    QString m_text;
};

ChatMessage message(const QString &id, ChatBubbleKind kind, std::optional<Json> metadata = std::nullopt,
                    std::optional<QString> artifactRef = std::nullopt)
{
    ChatMessage m;
    m.id = id;
    m.kind = kind;
    m.metadata = std::move(metadata);
    m.artifactRef = std::move(artifactRef);
    m.timestamp = QDateTime::fromMSecsSinceEpoch(0);
    return m;
}

} // namespace

TEST(AgentTarget, SessionKeysName)
{
    struct Case
    {
        const char *key;
        const char *target; // machine:session:window
    };
    const Case cases[] = {
        {"", "talvik:coordination:main"},
        {"default", "talvik:coordination:main"},
        {"  coordination ", "talvik:coordination:main"},
        {"tmux:parvel:build:2", "parvel:build:2"},
        {"tmux:parvel::2", "talvik:coordination:main"},
        {"tmux:parvel:build:2:x", "talvik:coordination:main"},
        {"tmux:parvel:build", "talvik:coordination:main"},
        {"strategy:tenant=", "talvik:coordination:main"},
        {"strategy:tenant=acme", "acme:coordinator:main"},
        {"artifact::olund-app", "talvik:worker-olund-app:main"},
        {"artifact:tenant:olund-app", "talvik:worker-olund-app:main"},
        {"artifact:olund-app", "talvik:coordination:main"},
        {"artifact:tenant:", "talvik:coordination:main"},
        {"concept:memory", "talvik:coordination:main"},
        {"plugin:kavra-machines", "talvik:coordination:main"},
        {" research ", "talvik:research:main"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(agentTargetFor(QString::fromUtf8(c.key)).toString(), QString::fromUtf8(c.target));
    }
    EXPECT_EQ(agentTargetFor(u"tmux:m:s:w"_qs).tmuxSendTarget(), u"s:w"_qs);
}

TEST(ChatInputBridge, AppendsDictatedText)
{
    struct Case
    {
        const char *before;
        const char *dictated;
        const char *after;
        bool voice;
    };
    const Case cases[] = {
        {"", " Hallo ", "Hallo", true},
        {"Erste Zeile\n", "zweite", "Erste Zeile\nzweite", true},
        {"Satz ", "weiter", "Satz weiter", true},
        {"Satz", "weiter", "Satz weiter", true},
        {"Satz", "  \n ", "Satz", false},
    };
    auto &bridge = ChatInputBridge::instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dictated);
        bridge.consumeNextSubmitIsVoice();
        FakeField field(QString::fromUtf8(c.before));
        bridge.attach(&field);
        EXPECT_TRUE(bridge.appendText(QString::fromUtf8(c.dictated)));
        EXPECT_EQ(field.text(), QString::fromUtf8(c.after));
        EXPECT_EQ(field.focusRequests, c.voice ? 1 : 0);
        EXPECT_EQ(bridge.consumeNextSubmitIsVoice(), c.voice);
        EXPECT_FALSE(bridge.consumeNextSubmitIsVoice());
    }
}

TEST(ChatInputBridge, AnOlderFieldDoesNotCutOffANewerOne)
{
    auto &bridge = ChatInputBridge::instance();
    FakeField newer;
    {
        FakeField older;
        bridge.attach(&older);
        bridge.attach(&newer);
        bridge.detach(&older);
        EXPECT_EQ(bridge.attachedField(), &newer);
    }
    bridge.detach(&newer);
    EXPECT_FALSE(bridge.appendText(u"x"_qs));
    {
        auto gone = std::make_unique<FakeField>();
        bridge.attach(gone.get());
    }
    // A destroyed field is forgotten.
    EXPECT_FALSE(bridge.appendText(u"x"_qs));
}

TEST(ChatRouting, OpenQuestions)
{
    struct Case
    {
        ChatBubbleKind kind;
        const char *metadata; // nullptr: none
        bool open;
    };
    const Case cases[] = {
        {ChatBubbleKind::message, nullptr, false},
        {ChatBubbleKind::rfv, nullptr, true},
        {ChatBubbleKind::rfv, R"({"answered":false})", true},
        {ChatBubbleKind::rfv, R"({"answered":true})", false},
        {ChatBubbleKind::rfv, R"({"submitted":[]})", false},
        {ChatBubbleKind::rfv, R"({"submitted":"a"})", true},
        {ChatBubbleKind::rfv, R"({"answer_text":""})", false},
        {ChatBubbleKind::rfv, R"({"answer_text":null,"answered":"true"})", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.metadata ? c.metadata : "none");
        const auto metadata = c.metadata ? std::optional<Json>(Json::parse(c.metadata)) : std::nullopt;
        EXPECT_EQ(isUnansweredRfv(message(u"q"_qs, c.kind, metadata)), c.open);
    }
}

TEST(ChatRouting, PartitionKeepsTheNewestRecentWorkingBubble)
{
    const halvo_base::ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    auto working = [&](const QString &id, int secondsAgo) {
        ChatMessage m = message(id, ChatBubbleKind::working);
        m.timestamp = clock.now().addSecs(-secondsAgo);
        return m;
    };
    const QList<ChatMessage> messages = {
        message(u"m1"_qs, ChatBubbleKind::message),
        working(u"w-old"_qs, 101),
        message(u"q1"_qs, ChatBubbleKind::rfv),
        working(u"w-a"_qs, 99),
        message(u"q2"_qs, ChatBubbleKind::rfv, Json{{"answered", true}}),
        working(u"w-b"_qs, 99),
    };
    const auto parts = partitionChatBubbles(messages, clock);
    EXPECT_EQ(idsOf(parts.regular), (QStringList{u"m1"_qs, u"q2"_qs}));
    EXPECT_EQ(idsOf(parts.pendingRfv), QStringList{u"q1"_qs});
    ASSERT_TRUE(parts.working);
    EXPECT_EQ(parts.working->id, u"w-b"_qs);
    EXPECT_FALSE(partitionChatBubbles({working(u"w-old"_qs, 101)}, clock).working);
    // A list handed over gives the same split, and the caller's list stays whole.
    const auto moved = partitionChatBubbles(QList<ChatMessage>(messages), clock);
    EXPECT_EQ(idsOf(moved.regular), idsOf(parts.regular));
    EXPECT_EQ(idsOf(moved.pendingRfv), idsOf(parts.pendingRfv));
    ASSERT_TRUE(moved.working);
    EXPECT_EQ(moved.working->id, u"w-b"_qs);
    EXPECT_EQ(messages.first().id, u"m1"_qs);
}

TEST(ChatRouting, ArtifactFilters)
{
    const QList<ChatMessage> messages = {
        message(u"1"_qs, ChatBubbleKind::message, std::nullopt, u"A"_qs),
        message(u"2"_qs, ChatBubbleKind::message, Json{{"artifact_ref", "B"}}),
        message(u"3"_qs, ChatBubbleKind::working),
        message(u"4"_qs, ChatBubbleKind::message, Json{{"artifact_ref", "B"}}, u""_qs),
        message(u"5"_qs, ChatBubbleKind::message, std::nullopt, u"A"_qs),
        message(u"6"_qs, ChatBubbleKind::message, Json{{"artifact_ref", ""}}),
    };
    EXPECT_EQ(distinctArtifactRefs(messages), (QStringList{u"A"_qs, u"B"_qs}));
    EXPECT_EQ(idsOf(filterByArtifact(messages, u"B"_qs)), (QStringList{u"2"_qs, u"3"_qs, u"4"_qs}));
    EXPECT_EQ(filterByArtifact(messages, std::nullopt).size(), messages.size());
}
