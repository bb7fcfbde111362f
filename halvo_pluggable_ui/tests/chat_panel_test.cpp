#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/chat/chat_input_bar.h"
#include "halvo_pluggable_ui/views/chat/chat_panel.h"
#include "halvo_pluggable_ui/views/chat/chat_rfv_bubble.h"
#include "halvo_pluggable_ui/views/chat/delivery_receipt.h"

#include "halvo_pluggable_ui/views/chat/chat_message_bubble.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/shell/split_pane_layout.h"
#include "halvo_pluggable_ui/core/shell_layout.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/tests/chat_test_lists.h"

#include "testing/run_task.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QTextDocumentFragment>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

#include <memory>

using namespace halvo_pluggable_ui;
using namespace std::chrono_literals;

namespace {

const QDateTime noon(QDate(2024, 3, 4), QTime(12, 0), Qt::LocalTime);

ChatMessage agentMessage(const QString &id, const QString &content, const QDateTime &at)
{
    ChatMessage m;
    m.id = id;
    m.content = content;
    m.timestamp = at;
    return m;
}

ChatMessage question(const QString &id, const halvo_base::Clock &clock, std::optional<Json> submitted = std::nullopt)
{
    return ChatMessage::rfv(id, Json::array({Json{{"code", "a"}, {"label", "A"}}}), u"Weiter?"_qs, false,
                            std::move(submitted), clock);
}

bool shown(QWidget *widget, QWidget *root)
{
    return widget && widget->isVisibleTo(root);
}

// A chat whose handler records what it is handed, and the panel options
// whose onBeforeSend answers a fixed metadata map.
class PanelFixture : public ::testing::Test
{
protected:
    PanelFixture()
        : notifier(&uiContext, clock)
    {
        notifier.setMessageHandler(
            [this](ChatMessage message, UIContext, QString sessionKey) -> QCoro::Task<std::optional<ChatMessage>> {
                handled.append(message);
                handledIn.append(sessionKey);
                if (handlerDelay.count() > 0)
                    co_await QCoro::sleepFor(handlerDelay);
                if (failHandler)
                    throw std::runtime_error("offline");
                co_return std::nullopt;
            });
    }

    ChatInputOptions inputOptions()
    {
        ChatInputOptions options;
        options.onBeforeSend = [this](QString text) -> QCoro::Task<std::optional<Json>> {
            beforeSendTexts.append(text);
            if (whileBeforeSend)
                whileBeforeSend();
            if (beforeSendDelay.count() > 0)
                co_await QCoro::sleepFor(beforeSendDelay);
            std::optional<Json> answer = beforeSendAnswer;
            co_return answer;
        };
        return options;
    }

    ChatPanelOptions panelOptions()
    {
        ChatPanelOptions options;
        options.input = inputOptions();
        options.clock = &clock;
        return options;
    }

    // Installs a page loader that answers `page` for the newest page and
    // `older` for any page before a message.
    void servePages(QList<ChatMessage> page, bool hasMore, QList<ChatMessage> older = {})
    {
        ChatHooks hooks;
        hooks.historyPageLoader = [page, hasMore, older](QString, int,
                                                          std::optional<QString> beforeId) -> QCoro::Task<ChatHistoryPage> {
            if (beforeId)
                co_return ChatHistoryPage{older, false};
            co_return ChatHistoryPage{page, hasMore};
        };
        notifier.setHooks(hooks);
    }

    // A panel of 400 x 300 showing the whole chat on session "s", once its
    // list has scrolled to its end; null when it never gets there.
    std::unique_ptr<ChatPanel> showSessionAtItsEnd()
    {
        notifier.setPanelMode(ChatPanelMode::fullscreen);
        auto panel = std::make_unique<ChatPanel>(notifier, panelOptions());
        panel->resize(400, 300);
        panel->show();
        const QScrollBar *bar = panel->messageList()->verticalScrollBar();
        notifier.switchSession(u"s"_qs);
        if (!testing::waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }))
            return nullptr;
        return panel;
    }

    halvo_base::ManualClock clock{noon};
    UIContextNotifier uiContext;
    ChatNotifier notifier;
    QList<ChatMessage> handled;
    QStringList handledIn; // the session each message was handed over in
    bool failHandler = false;
    std::chrono::milliseconds handlerDelay{0};
    QStringList beforeSendTexts;
    std::chrono::milliseconds beforeSendDelay{0};
    std::function<void()> whileBeforeSend; // runs inside onBeforeSend
    std::optional<Json> beforeSendAnswer = Json{{"attachments", Json::array({Json{{"url", "https://f.example/a.png"}}})}};
};

} // namespace

// While its retry is on its way, "Erneut senden" says so and takes no
// press; a second retry meanwhile, by any way, hands nothing over again.
TEST_F(PanelFixture, TheBannersRetryOnItsWayTakesNoSecondPress)
{
    ChatPanel panel(notifier, panelOptions());
    notifier.setPanelMode(ChatPanelMode::fullscreen);
    failHandler = true;
    testing::runTask(notifier.sendUserMessage(u"Nachricht"_qs));
    auto *banner = panel.findChild<ChatFailedSendsBanner *>(u"failedSendsBanner"_qs);
    ASSERT_NE(banner, nullptr);
    auto *retry = banner->findChild<QPushButton *>(u"retryFailedSends"_qs);
    ASSERT_NE(retry, nullptr);

    failHandler = false;
    handlerDelay = std::chrono::milliseconds(300);
    handled.clear();
    retry->click();
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_EQ(retry->text(), u"Wird gesendet …"_qs);
    retry->click();
    const auto again = notifier.retryFailedSends();
    ASSERT_TRUE(testing::waitUntil([&] { return notifier.state().failedSends.isEmpty(); }));
    EXPECT_EQ(handled.size(), 1) << "handed over other than once";
    EXPECT_FALSE(shown(banner, &panel));
}

TEST_F(PanelFixture, FailedSendsBannerCountsAndRetriesOrDropsThroughTheChat)
{
    ChatPanel panel(notifier, panelOptions());
    notifier.setPanelMode(ChatPanelMode::fullscreen);
    // Made with the first failure, between the list and the input bar.
    EXPECT_EQ(panel.findChild<ChatFailedSendsBanner *>(u"failedSendsBanner"_qs), nullptr);

    failHandler = true;
    const QStringList texts = {u"1 Nachricht nicht zugestellt"_qs, u"2 Nachrichten nicht zugestellt"_qs,
                               u"3 Nachrichten nicht zugestellt"_qs};
    ChatFailedSendsBanner *banner = nullptr;
    for (int i = 0; i < texts.size(); ++i) {
        testing::runTask(notifier.sendUserMessage(u"Nachricht %1"_qs.arg(i)));
        banner = panel.findChild<ChatFailedSendsBanner *>(u"failedSendsBanner"_qs);
        ASSERT_NE(banner, nullptr);
        EXPECT_TRUE(shown(banner, &panel));
        EXPECT_EQ(panel.layout()->indexOf(banner) + 1,
                  panel.layout()->indexOf(panel.findChild<QWidget *>(u"chatInputBar"_qs)));
        EXPECT_EQ(banner->text(), texts[i]);
    }

    // "Erneut senden" hands every failed message to the handler again.
    failHandler = false;
    handled.clear();
    auto *retry = banner->findChild<QPushButton *>(u"retryFailedSends"_qs);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), u"Erneut senden"_qs);
    retry->click();
    ASSERT_TRUE(testing::waitUntil([&] { return notifier.state().failedSends.isEmpty(); }));
    ASSERT_EQ(handled.size(), 3);
    EXPECT_EQ(handled[0].content, u"Nachricht 0"_qs);
    EXPECT_EQ(handled[2].content, u"Nachricht 2"_qs);
    EXPECT_FALSE(shown(banner, &panel));

    // "Verwerfen" drops them without sending.
    failHandler = true;
    testing::runTask(notifier.sendUserMessage(u"noch eine"_qs));
    handled.clear();
    auto *dismiss = banner->findChild<QToolButton *>(u"dismissFailedSends"_qs);
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->toolTip(), u"Verwerfen"_qs);
    dismiss->click();
    EXPECT_TRUE(notifier.state().failedSends.isEmpty());
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_FALSE(shown(banner, &panel));

    // Offline the message is neither stored nor handed over: one message.
    ChatHooks offline;
    offline.historyAppender = [](QString, ChatMessage) -> QCoro::Task<void> {
        throw std::runtime_error("offline");
        co_return;
    };
    notifier.setHooks(offline);
    testing::runTask(notifier.sendUserMessage(u"ohne Netz"_qs));
    ASSERT_GE(notifier.state().failedSends.size(), 2);
    EXPECT_TRUE(shown(banner, &panel));
    EXPECT_EQ(banner->text(), u"1 Nachricht nicht zugestellt"_qs);
}

// A history that cannot be read is said over the chat, never shown as an
// empty conversation; "Erneut laden" reads it again, and a session shown
// again after such a failure is read anew.
TEST_F(PanelFixture, AHistoryThatCannotBeReadIsSaidAndReadAgain)
{
    bool failing = true;
    QStringList reads; // the sessions read, in turn
    ChatHooks hooks;
    hooks.historyPageLoader = [&](QString key, int, std::optional<QString>) -> QCoro::Task<ChatHistoryPage> {
        reads.append(key);
        if (failing)
            throw std::runtime_error("history store unreachable");
        co_return ChatHistoryPage{{agentMessage(u"a1"_qs, u"Gestern besprochen"_qs, noon)}, false};
    };
    notifier.setHooks(hooks);
    notifier.setPanelMode(ChatPanelMode::fullscreen);
    ChatPanel panel(notifier, panelOptions());
    panel.resize(400, 300);
    panel.show();
    notifier.switchSession(u"s"_qs);
    QWidget *banner = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        banner = panel.findChild<QWidget *>(u"historyFailureBanner"_qs);
        return shown(banner, &panel);
    })) << "a history that could not be read shows as an empty chat";
    auto *said = static_cast<ChatFailedSendsBanner *>(banner);
    EXPECT_TRUE(said->text().startsWith(u"Der Verlauf konnte nicht geladen werden."_qs)) << said->text().toStdString();
    EXPECT_TRUE(notifier.state().messages.isEmpty());
    EXPECT_FALSE(shown(panel.findChild<QWidget *>(u"chatEmptyState"_qs), &panel))
        << "an empty chat's invitation beside a history that could not be read";

    // Shown again after another session, it is read anew (not taken from
    // what was kept of it).
    notifier.switchSession(u"t"_qs);
    notifier.switchSession(u"s"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return reads.count(u"s"_qs) == 2 && shown(banner, &panel); }));

    failing = false;
    auto *retry = banner->findChild<QPushButton *>(u"retryFailedSends"_qs);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), u"Erneut laden"_qs);
    retry->click();
    ASSERT_TRUE(testing::waitUntil([&] { return notifier.state().messages.size() == 1; }));
    EXPECT_FALSE(shown(banner, &panel));
    EXPECT_TRUE(notifier.state().historyFailure.isEmpty());
}

// A message over the window keeps clear of the failed-sends banner, which
// is a message too: its icon and words stay readable.
TEST_F(PanelFixture, AMessageBarLeavesTheFailedSendsBannerUncovered)
{
    // A page with a list at its bottom left beside the chat: the message
    // finds its room in the middle, above the chat's input.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget(&window);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 8);
    pageColumn->addStretch(1);
    auto *list = new QListWidget(page);
    list->addItems({u"Entwurf"_qs, u"Offen"_qs, u"Erledigt"_qs});
    list->setFixedSize(180, 200);
    pageColumn->addWidget(list, 0, Qt::AlignLeft);
    row->addWidget(page, 3);
    auto *panel = new ChatPanel(notifier, panelOptions(), &window);
    row->addWidget(panel, 2);
    notifier.setPanelMode(ChatPanelMode::fullscreen);
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    failHandler = true;
    testing::runTask(notifier.sendUserMessage(u"Nachricht"_qs));
    auto *banner = panel->findChild<ChatFailedSendsBanner *>(u"failedSendsBanner"_qs);
    ASSERT_NE(banner, nullptr);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(banner, &window));

    MessageBar *bar = MessageBar::show(&window, u"Die Einstellungen wurden gespeichert."_qs);
    ASSERT_NE(bar, nullptr);
    QCoreApplication::processEvents();
    const QRect bannerRect(banner->mapTo(&window, QPoint()), banner->size());
    EXPECT_FALSE(bar->geometry().intersects(bannerRect)) << bar->geometry().x() << "," << bar->geometry().y() << " "
                                                         << bar->width() << "x" << bar->height() << " over "
                                                         << bannerRect.y();
}

// A word of 400 letters and a long address wrap inside their bubbles, and
// no bubble, its copy button or its avatar reaches past the panel, at the
// widths the chat panel has beside a page.
TEST_F(PanelFixture, LongWordsAndAddressesWrapAndBubblesStayInsideThePanel)
{
    const QString word = QString(400, u'x');
    const QString url = u"https://files.example.org/exchange/"_qs + QString(12, u'a') + u"/"_qs
                        + QStringList(12, u"segment-with-some-length"_qs).join(u'/') + u"?token="_qs
                        + QString(60, u'f');
    ChatMessage mine = ChatMessage::user(url, u"u1"_qs, std::nullopt, std::nullopt, clock);
    const QList<ChatMessage> messages = {agentMessage(u"a1"_qs, word, noon), mine,
                                         agentMessage(u"a2"_qs, u"Siehe <"_qs + url + u">"_qs, noon),
                                         agentMessage(u"a3"_qs, u"Kurz und gut."_qs, noon)};
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const int width : {240, 290, 360}) {
        SCOPED_TRACE(width);
        notifier.setPanelMode(ChatPanelMode::fullscreen);
        servePages(messages, false);
        ChatPanel panel(notifier, panelOptions());
        panel.resize(width, 900);
        panel.show();
        notifier.switchSession(u"long-"_qs + QString::number(width));
        ASSERT_TRUE(testing::waitUntil([&] { return notifier.state().messages.size() == messages.size(); }));
        QList<ChatMessageBubble *> bubbles;
        ASSERT_TRUE(testing::waitUntil([&] {
            bubbles = panel.findChildren<ChatMessageBubble *>();
            return bubbles.size() >= messages.size();
        })) << bubbles.size() << " bubbles";
        // What a bubble shows beyond the panel or as one clipped line, once
        // the list's layout has settled.
        const QWidget *viewport = panel.messageList()->viewport();
        const auto faults = [&] {
            QStringList found;
            const QRect shown = viewport->rect();
            for (ChatMessageBubble *bubble : std::as_const(bubbles)) {
                auto *text = bubble->findChild<MarkdownView *>();
                if (!text)
                    continue;
                const QString which = withoutBreakHints(QTextDocumentFragment::fromHtml(text->text()).toPlainText())
                                          .left(24);
                for (const char *name : {"bubbleBox", "copyMessage", "avatar"}) {
                    const QWidget *part = bubble->findChild<QWidget *>(QString::fromLatin1(name));
                    const QRect at(part->mapTo(viewport, QPoint(0, 0)), part->size());
                    if (at.left() < shown.left() || at.right() > shown.right())
                        found.append(which + u": "_qs + QString::fromLatin1(name) + u" spans %1..%2 of %3"_qs.arg(
                                         at.left()).arg(at.right()).arg(shown.width()));
                }
                // A long run is laid out on several lines of the label's
                // width, and the label is as high as its text.
                const int lines = text->height() / text->fontMetrics().lineSpacing();
                if (which.size() >= 24 && lines < 3)
                    found.append(which + u": "_qs + QString::number(lines) + u" line"_qs);
                if (text->heightForWidth(text->width()) > text->height())
                    found.append(which + u": cut at the foot"_qs);
            }
            return found;
        };
        EXPECT_TRUE(testing::waitUntil([&] { return faults().isEmpty(); }, std::chrono::milliseconds(3000)))
            << faults().join(u"; "_qs).toStdString();
        EXPECT_TRUE(panel.grab().save(folder + u"/chat_long_words_"_qs + QString::number(width) + u".png"_qs));
    }
}

// What of the list's rows lies past its viewport (under the scroll bar or
// cut off at the right) or shows less than its text: a part sticking out,
// a one-line text narrower than itself, a wrapped text lower than its lines.
QStringList rowsPastTheList(ChatPanel &panel)
{
    QStringList found;
    const QWidget *viewport = panel.messageList()->viewport();
    const auto name = [](const QWidget *w) {
        QString text;
        if (auto *label = qobject_cast<const QLabel *>(w))
            text = label->text().left(20);
        return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
               + (text.isEmpty() ? QString() : u" \""_qs + text + u'"');
    };
    const QList<QWidget *> rows = panel.listRows();
    for (QWidget *row : rows) {
        if (!row->isVisibleTo(viewport))
            continue;
        QList<QWidget *> parts = row->findChildren<QWidget *>();
        parts.prepend(row);
        for (const QWidget *part : std::as_const(parts)) {
            if (!part->isVisibleTo(viewport) || part->width() <= 0)
                continue;
            const QRect at(part->mapTo(viewport, QPoint(0, 0)), part->size());
            if (at.left() < 0 || at.right() >= viewport->width())
                found << name(part) + u" spans %1..%2 of %3"_qs.arg(at.left()).arg(at.right()).arg(viewport->width());
            auto *label = qobject_cast<const QLabel *>(part);
            if (!label || label->textFormat() == Qt::RichText || label->text().isEmpty() || !label->text()[0].isLetterOrNumber())
                continue;
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    found << name(part) + u" cut at the foot"_qs;
            } else if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width()) {
                found << name(part) + u" cut: %1 of %2 px"_qs.arg(label->contentsRect().width())
                                          .arg(label->fontMetrics().horizontalAdvance(label->text()));
            }
        }
    }
    return found;
}

// In the narrow chat column (beside a page and the expanded rail, or at the
// window's least size) and after the column shrinks while it shows, every
// bubble stays within the list's viewport, clear of its scroll bar: the
// user's own short message with its avatar, a long answer that wraps, a
// question with its options and the failed send, whose banner's text wraps
// whole while "Erneut senden" keeps its label.
TEST_F(PanelFixture, BubblesAndTheFailedSendsBannerStayWholeInANarrowOrShrinkingColumn)
{
    const Json fromPage = Json{{"route", "/last-interactions"}};
    QList<ChatMessage> messages;
    for (int i = 0; i < 3; ++i) {
        messages << ChatMessage::user(u"Kurz"_qs, u"u%1"_qs.arg(i), std::nullopt, fromPage, clock);
        ChatMessage answer = agentMessage(u"a%1"_qs.arg(i),
                                          u"Die Nachricht ist nicht zugestellt worden, weil die Agenten gerade "
                                          "anderweitig beschäftigt sind."_qs,
                                          noon);
        answer.metadata = Json{{"sender", "coordination-agent"}};
        messages << answer;
    }
    messages << ChatMessage::rfv(u"q"_qs,
                                 Json::array({Json{{"code", "a"}, {"label", "Sofort weiterleiten"}},
                                              Json{{"code", "b"}, {"label", "Später erinnern"}}}),
                                 u"Wie soll es weitergehen?"_qs, false, std::nullopt, clock);
    // A file whose name is one long word, and a word of 400 letters.
    Json attachment = Json::object();
    attachment["attachments"] =
        Json::array({Json{{"url", "https://kavra.example.org/files/Quartalsbericht_2026_Q4_final_freigegeben.pdf"},
                          {"name", "Quartalsbericht_2026_Q4_final_freigegeben.pdf"},
                          {"mime_type", "application/pdf"}}});
    messages << ChatMessage::user(u"Hier der Bericht"_qs, u"file"_qs, attachment, fromPage, clock);
    messages << ChatMessage::user(u"Donaudampfschifffahrtsgesellschaft"_qs.repeated(12).left(400), u"word"_qs,
                                  std::nullopt, fromPage, clock);
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));

    const auto open = [&](const QString &session, int width) {
        notifier.setPanelMode(ChatPanelMode::fullscreen);
        servePages(messages, false);
        auto panel = std::make_unique<ChatPanel>(notifier, panelOptions());
        panel->resize(width, 420);
        panel->show();
        notifier.switchSession(session);
        EXPECT_TRUE(testing::waitUntil([&] { return notifier.state().messages.size() >= messages.size(); }));
        failHandler = true;
        testing::runTask(notifier.sendUserMessage(u"Kurz"_qs));
        failHandler = false;
        return panel;
    };
    const auto check = [&](ChatPanel &panel, const QString &shot) {
        EXPECT_TRUE(panel.messageList()->verticalScrollBar()->isVisible()) << "the list should scroll";
        EXPECT_TRUE(testing::waitUntil([&] { return rowsPastTheList(panel).isEmpty(); }, std::chrono::milliseconds(2000)))
            << rowsPastTheList(panel).join(u"; "_qs).toStdString();
        auto *banner = panel.findChild<ChatFailedSendsBanner *>(u"failedSendsBanner"_qs);
        EXPECT_TRUE(banner && banner->isVisible());
        if (banner) {
            auto *retry = banner->findChild<QPushButton *>(u"retryFailedSends"_qs);
            ASSERT_NE(retry, nullptr);
            EXPECT_GE(retry->width(), retry->sizeHint().width()) << "\"Erneut senden\" cut";
            EXPECT_LE(QRect(retry->mapTo(&panel, QPoint(0, 0)), retry->size()).right(), panel.width() - 1);
            auto *text = banner->findChild<QLabel *>(u"failedSendsText"_qs);
            ASSERT_NE(text, nullptr);
            const bool whole = text->wordWrap() ? text->heightForWidth(text->width()) <= text->height()
                                                : text->fontMetrics().horizontalAdvance(text->text()) <= text->width();
            EXPECT_TRUE(whole) << text->text().toStdString() << " in " << text->width() << " x " << text->height();
        }
        EXPECT_TRUE(panel.grab().save(folder + u"/chat_narrow_"_qs + shot + u".png"_qs));
    };
    // The column at 1024 x 768 beside the expanded rail, at 800 x 600, and
    // the chat's least width.
    for (const int width : {279, 248, 224}) {
        SCOPED_TRACE(width);
        auto panel = open(u"narrow-"_qs + QString::number(width), width);
        check(*panel, QString::number(width));
    }
    // A column laid out wide that shrinks as the window does.
    auto panel = open(u"shrinking"_qs, 640);
    check(*panel, u"640"_qs);
    for (const int width : {420, 279, 224}) {
        SCOPED_TRACE(u"shrunk to %1"_qs.arg(width).toStdString());
        panel->resize(width, 420);
        check(*panel, u"shrunk_"_qs + QString::number(width));
    }
}

TEST_F(PanelFixture, ListShowsMessagesThenProgressThenOpenQuestionsAndKeepsBubblesByMessage)
{
    const QList<ChatMessage> others = {
        agentMessage(u"r1"_qs, u"eins"_qs, noon.addSecs(-60)),
        agentMessage(u"r2"_qs, u"zwei"_qs, noon.addSecs(-50)),
        question(u"done"_qs, clock, Json::array({"a"})),
        agentMessage(u"r3"_qs, u"drei"_qs, noon.addSecs(-40)),
        agentMessage(u"r4"_qs, u"vier"_qs, noon.addSecs(-30)),
    };
    ChatMessage stale = ChatMessage::working(noon.addSecs(-101));
    stale.id = u"stale"_qs;
    const ChatMessage working = ChatMessage::working(noon.addSecs(-10));
    const QList<ChatMessage> page =
        QList<ChatMessage>{stale} + others + QList<ChatMessage>{question(u"q1"_qs, clock), working, question(u"q2"_qs, clock)};

    for (const bool hasOlder : {false, true}) {
        SCOPED_TRACE(hasOlder);
        ChatNotifier chat(&uiContext, clock);
        ChatHooks hooks;
        hooks.historyPageLoader = [page, hasOlder](QString, int, std::optional<QString>) -> QCoro::Task<ChatHistoryPage> {
            co_return ChatHistoryPage{page, hasOlder};
        };
        chat.setHooks(hooks);
        ChatPanelOptions options = panelOptions();
        ChatPanel panel(chat, options);
        chat.switchSession(u"s"_qs);
        ASSERT_TRUE(testing::waitUntil([&] { return chat.state().messages.size() == page.size(); }));

        QList<QWidget *> rows = panel.listRows();
        auto *older = panel.findChild<QWidget *>(u"loadOlderRow"_qs);
        if (hasOlder) {
            ASSERT_FALSE(rows.isEmpty());
            EXPECT_EQ(rows.takeFirst(), older);
        } else {
            EXPECT_FALSE(rows.contains(older));
        }
        // 5 messages, the progress bubble, the header, 2 open questions.
        ASSERT_EQ(rows.size(), 5 + 1 + 1 + 2);
        auto *header = qobject_cast<PendingRfvHeader *>(rows[6]);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(), u"2 offene Fragen"_qs);
        EXPECT_EQ(qobject_cast<ChatMessageBubble *>(rows[5])->kindView()->metaObject()->className(),
                  QByteArray("halvo_pluggable_ui::ChatWorkingBubble"));
        EXPECT_EQ(qobject_cast<ChatRfvBubble *>(qobject_cast<ChatMessageBubble *>(rows[7])->kindView())
                      ->question()
                      .question,
                  u"Weiter?"_qs);

        // One question is answered and one text changes: every bubble stays
        // the widget it was, the answered question moves up into the flow.
        QList<ChatMessage> fresh = page;
        fresh[2] = fresh[2].copyWith(u"zwei, neu"_qs);
        fresh[6] = question(u"q1"_qs, clock, Json::array({"a"}));
        hooks.historyPageLoader = [fresh](QString, int, std::optional<QString>) -> QCoro::Task<ChatHistoryPage> {
            co_return ChatHistoryPage{fresh, false};
        };
        chat.setHooks(hooks);
        testing::runTask(chat.reloadIfActive(u"s"_qs));
        QList<QWidget *> after = panel.listRows();
        if (hasOlder)
            after.removeFirst(); // a reload leaves the paging flag alone
        const QList<QWidget *> expected = {rows[0], rows[1], rows[2], rows[3], rows[4], rows[7],
                                           rows[5], rows[6], rows[8]};
        EXPECT_EQ(after, expected);
        EXPECT_EQ(header->text(), u"1 offene Frage"_qs);
    }
}

TEST_F(PanelFixture, SendsTrimmedTextWithTheMetadataOfOnBeforeSendAndNothingWhenBlank)
{
    enum class View { panel, actionBar };
    enum class Press { button, returnKey, ctrlReturn, shiftReturn, keypadEnter };
    struct Case
    {
        View view;
        Press press;
        QString typed;
        bool sends;
    };
    const QList<Case> cases = {
        {View::panel, Press::button, u"  Hallo Welt \n"_qs, true},
        {View::panel, Press::returnKey, u"Hallo Welt"_qs, true},
        {View::panel, Press::ctrlReturn, u"Hallo Welt"_qs, true},
        {View::panel, Press::keypadEnter, u"Hallo Welt"_qs, true},
        {View::panel, Press::shiftReturn, u"Hallo Welt"_qs, false},
        {View::panel, Press::button, u"  \n "_qs, false},
        {View::panel, Press::ctrlReturn, u""_qs, false},
        {View::actionBar, Press::button, u" Hallo Welt"_qs, true},
        {View::actionBar, Press::ctrlReturn, u"Hallo Welt"_qs, true},
        {View::actionBar, Press::shiftReturn, u"Hallo Welt"_qs, true},
        {View::actionBar, Press::returnKey, u"Hallo Welt"_qs, false},
        {View::actionBar, Press::ctrlReturn, u" \t "_qs, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(int(c.view)) + "/" + testing::PrintToString(int(c.press)) + "/"
                     + c.typed.toStdString());
        std::unique_ptr<QWidget> view;
        ChatInputRow *row = nullptr;
        if (c.view == View::panel) {
            auto *panel = new ChatPanel(notifier, panelOptions());
            row = panel->inputRow();
            view.reset(panel);
        } else {
            auto *bar = new ChatActionBar(notifier, inputOptions());
            row = bar->inputRow();
            view.reset(bar);
        }
        row->field()->setPlainText(c.typed);
        row->field()->moveCursor(QTextCursor::End);
        const qsizetype messagesBefore = notifier.state().messages.size();
        handled.clear();
        beforeSendTexts.clear();

        switch (c.press) {
        case Press::button: row->sendButton()->click(); break;
        case Press::returnKey: QTest::keyClick(row->field(), Qt::Key_Return); break;
        case Press::ctrlReturn: QTest::keyClick(row->field(), Qt::Key_Return, Qt::ControlModifier); break;
        case Press::shiftReturn: QTest::keyClick(row->field(), Qt::Key_Return, Qt::ShiftModifier); break;
        case Press::keypadEnter: QTest::keyClick(row->field(), Qt::Key_Enter, Qt::KeypadModifier); break;
        }

        if (c.sends) {
            ASSERT_TRUE(testing::waitUntil([&] { return handled.size() == 1; }));
            EXPECT_EQ(beforeSendTexts, QStringList{u"Hallo Welt"_qs});
            EXPECT_EQ(handled[0].content, u"Hallo Welt"_qs);
            ASSERT_TRUE(handled[0].metadata);
            EXPECT_EQ(*handled[0].metadata, *beforeSendAnswer);
            EXPECT_TRUE(handled[0].isUser);
            EXPECT_TRUE(row->field()->toPlainText().isEmpty());
        } else {
            ASSERT_TRUE(testing::drainEvents());
            EXPECT_FALSE(notifier.state().isProcessing);
            EXPECT_TRUE(handled.isEmpty());
            EXPECT_EQ(notifier.state().messages.size(), messagesBefore);
            if (!c.typed.trimmed().isEmpty()) {
                EXPECT_TRUE(beforeSendTexts.isEmpty());
                // The key broke the line instead.
                EXPECT_EQ(row->field()->toPlainText(), c.typed + u"\n"_qs);
            } else {
                EXPECT_TRUE(beforeSendTexts.isEmpty()) << "blank text reached onBeforeSend";
            }
        }
    }
}

TEST_F(PanelFixture, SendingIsOffWhileASendIsUnderWayAndOneTextIsSentOnce)
{
    ChatPanel panel(notifier, panelOptions());
    ChatActionBar bar(notifier, inputOptions());
    const QList<ChatInputRow *> rows = {panel.inputRow(), bar.inputRow()};
    // The send buttons name themselves in the chat's German.
    EXPECT_EQ(panel.inputRow()->sendButton()->toolTip(), u"Nachricht senden"_qs);
    EXPECT_EQ(panel.inputRow()->sendButton()->accessibleName(), u"Nachricht senden"_qs);
    EXPECT_EQ(bar.inputRow()->sendButton()->toolTip(), u"Senden"_qs);

    // A second press while onBeforeSend still runs does not send twice, and
    // the text stays in the field until it went out.
    beforeSendDelay = 100ms;
    panel.inputRow()->field()->setPlainText(u"einmal"_qs);
    panel.inputRow()->sendButton()->click();
    QTest::keyClick(panel.inputRow()->field(), Qt::Key_Return);
    EXPECT_EQ(panel.inputRow()->field()->toPlainText(), u"einmal"_qs);
    EXPECT_FALSE(panel.inputRow()->sendButton()->isEnabled());
    ASSERT_TRUE(testing::waitUntil([&] { return handled.size() == 1 && !notifier.state().isProcessing; }));
    // The second press would send once the first send is through.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(notifier.state().isProcessing);
    EXPECT_EQ(beforeSendTexts.size(), 1);
    EXPECT_EQ(handled.size(), 1);

    // While the handler works, the fields stay open, the send buttons are off
    // and sending does nothing.
    beforeSendDelay = 0ms;
    handlerDelay = 200ms;
    handled.clear();
    bar.inputRow()->field()->setPlainText(u"erste"_qs);
    bar.inputRow()->sendButton()->click();
    ASSERT_TRUE(notifier.state().isProcessing);
    for (ChatInputRow *row : rows) {
        EXPECT_TRUE(row->field()->isEnabled());
        EXPECT_FALSE(row->sendButton()->isEnabled());
        row->field()->setPlainText(u"zweite"_qs);
        testing::runTask(row->send());
    }
    QTest::keyClick(bar.inputRow()->field(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(testing::waitUntil([&] { return !notifier.state().isProcessing; }));
    EXPECT_EQ(handled.size(), 1);
    for (ChatInputRow *row : rows) {
        EXPECT_TRUE(row->field()->isEnabled());
        EXPECT_TRUE(row->sendButton()->isEnabled());
    }
}

TEST_F(PanelFixture, TheInputKeepsTheKeyboardWhileASendIsUnderWay)
{
    // Each input under a tile that is earlier in the focus chain, as on the
    // home page: a field that lost the focus would hand it to the tile.
    struct Case
    {
        const char *name;
        std::function<std::pair<QWidget *, ChatInputRow *>(QWidget *parent)> make;
        Qt::KeyboardModifiers sendKeys;
    };
    const QList<Case> cases = {
        {"panel",
         [&](QWidget *parent) {
             auto *panel = new ChatPanel(notifier, panelOptions(), parent);
             return std::pair<QWidget *, ChatInputRow *>{panel, panel->inputRow()};
         },
         Qt::NoModifier},
        {"action bar",
         [&](QWidget *parent) {
             auto *bar = new ChatActionBar(notifier, inputOptions(), parent);
             return std::pair<QWidget *, ChatInputRow *>{bar, bar->inputRow()};
         },
         Qt::ShiftModifier},
    };
    handlerDelay = 200ms;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        handled.clear();
        // The session's draft outlives the input of the case before.
        notifier.setDraft(notifier.state().sessionKey, QString());
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *tile = new QPushButton(u"Kachel"_qs, &window);
        int tileOpened = 0;
        QObject::connect(tile, &QPushButton::clicked, [&] { ++tileOpened; });
        column->addWidget(tile);
        const auto [input, row] = c.make(&window);
        column->addWidget(input);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        row->field()->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), row->field());

        QTest::keyClicks(QApplication::focusWidget(), u"erste"_qs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, c.sendKeys);
        ASSERT_TRUE(notifier.state().isProcessing);
        EXPECT_EQ(QApplication::focusWidget(), row->field());
        // What is typed meanwhile lands in the field; a space opens nothing.
        QTest::keyClicks(QApplication::focusWidget(), u"zweite"_qs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(testing::waitUntil([&] { return !notifier.state().isProcessing; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), row->field());
        EXPECT_EQ(tileOpened, 0);
        EXPECT_EQ(row->field()->toPlainText(), u"zweite "_qs);
        ASSERT_EQ(handled.size(), 1);
        EXPECT_EQ(handled.first().content, u"erste"_qs);
    }
}

// Pages with conversations of their own share the chat's input: what is
// typed on one page waits there while another page's conversation is shown,
// and goes nowhere else.
TEST_F(PanelFixture, ADraftBelongsToTheConversationItWasTypedIn)
{
    const QString tenant = u"strategy-studio:tenant=halvo"_qs;
    const QString coordination = u"coordination-tarvek-olund"_qs;
    notifier.switchSession(tenant);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *panel = new ChatPanel(notifier, panelOptions(), &window);
    column->addWidget(panel);
    // A workspace's own input bar on the same chat, hidden behind the panel's page.
    auto *bar = new ChatActionBar(notifier, inputOptions(), &window);
    column->addWidget(bar);
    bar->hide();
    window.resize(400, 300);
    window.show();
    QPlainTextEdit *field = panel->inputRow()->field();

    QTest::keyClicks(field, u"Entwurf zu Halvo"_qs);
    notifier.switchSession(coordination);
    EXPECT_EQ(field->toPlainText(), QString()) << "another conversation's input";
    QTest::keyClicks(field, u"Frage"_qs);
    notifier.switchSession(tenant);
    EXPECT_EQ(field->toPlainText(), u"Entwurf zu Halvo"_qs);
    EXPECT_EQ(field->textCursor().position(), field->toPlainText().size()) << "the caret after the text";
    QTest::keyClicks(field, u"!"_qs);

    notifier.switchSession(coordination);
    EXPECT_EQ(field->toPlainText(), u"Frage"_qs);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return !handled.isEmpty() && !notifier.state().isProcessing; }));
    EXPECT_EQ(field->toPlainText(), QString());
    notifier.switchSession(tenant);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return handled.size() == 2 && !notifier.state().isProcessing; }));
    EXPECT_EQ(contentsOf(handled), (QStringList{u"Frage"_qs, u"Entwurf zu Halvo!"_qs}));
    EXPECT_EQ(handledIn, (QStringList{coordination, tenant}));

    // A session switched while the send prepares (an upload): the text goes
    // where it was typed and the other session's draft stays.
    notifier.switchSession(coordination);
    QTest::keyClicks(field, u"bleibt"_qs);
    notifier.switchSession(tenant);
    whileBeforeSend = [&] { notifier.switchSession(coordination); };
    bar->show();
    panel->hide();
    QTest::keyClicks(bar->inputRow()->field(), u"Ziele"_qs);
    QTest::keyClick(bar->inputRow()->field(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(testing::waitUntil([&] { return handled.size() == 3 && !notifier.state().isProcessing; }));
    EXPECT_EQ(handled.last().content, u"Ziele"_qs);
    EXPECT_EQ(handledIn.last(), tenant);
    EXPECT_EQ(bar->inputRow()->field()->toPlainText(), u"bleibt"_qs);
    EXPECT_EQ(notifier.draft(tenant), QString());
}

TEST_F(PanelFixture, BottomPeekShowsOnlyTheInputBar)
{
    failHandler = true;
    testing::runTask(notifier.sendUserMessage(u"weg"_qs));
    ChatPanelOptions options = panelOptions();
    auto *composer = new QLabel(u"mic"_qs);
    auto *attachments = new QLabel(u"staged"_qs);
    options.input.composer = composer;
    options.input.attachmentsHeader = attachments;
    ChatPanel panel(notifier, options);
    auto *area = panel.messageList()->parentWidget();
    auto *banner = panel.findChild<QWidget *>(u"failedSendsBanner"_qs);
    auto *toggle = panel.findChild<QToolButton *>(u"togglePanelSize"_qs);
    ASSERT_NE(toggle, nullptr);

    notifier.setPanelMode(ChatPanelMode::fullscreen);
    EXPECT_TRUE(shown(area, &panel));
    EXPECT_TRUE(shown(banner, &panel));
    EXPECT_TRUE(shown(attachments, &panel));
    EXPECT_EQ(toggle->toolTip(), u"Chat reduzieren"_qs);

    toggle->click();
    EXPECT_EQ(notifier.state().panelMode, ChatPanelMode::bottomPeek);
    EXPECT_FALSE(shown(area, &panel));
    EXPECT_FALSE(shown(banner, &panel));
    EXPECT_FALSE(shown(attachments, &panel));
    EXPECT_FALSE(shown(panel.findChild<QWidget *>(u"chatBusyBar"_qs), &panel));
    EXPECT_TRUE(shown(panel.inputRow()->field(), &panel));
    EXPECT_TRUE(shown(panel.inputRow()->sendButton(), &panel));
    EXPECT_TRUE(shown(composer, &panel));
    EXPECT_EQ(toggle->toolTip(), u"Chat erweitern"_qs);

    toggle->click();
    EXPECT_EQ(notifier.state().panelMode, ChatPanelMode::fullscreen);
    EXPECT_TRUE(shown(area, &panel));

    // A message sent from the reduced panel opens the conversation.
    toggle->click();
    ASSERT_EQ(notifier.state().panelMode, ChatPanelMode::bottomPeek);
    failHandler = false;
    QTest::keyClicks(panel.inputRow()->field(), u"hallo"_qs);
    panel.inputRow()->sendButton()->click();
    EXPECT_TRUE(testing::waitUntil([&] { return notifier.state().panelMode == ChatPanelMode::fullscreen; }));
    EXPECT_TRUE(shown(area, &panel));
}

TEST_F(PanelFixture, EmptyChatInvitesOnceTheMessageAreaOpens)
{
    ChatPanel panel(notifier, panelOptions());
    panel.resize(400, 600);
    panel.show();
    // Closed (a wide shell shows it reduced before the chat first opens) and
    // reduced: the input bar alone, and nothing made for the message area.
    auto *empty = panel.findChild<QWidget *>(u"chatEmptyState"_qs);
    ASSERT_NE(empty, nullptr);
    for (ChatPanelMode mode : {ChatPanelMode::closed, ChatPanelMode::bottomPeek}) {
        notifier.setPanelMode(mode);
        EXPECT_FALSE(panel.messageList()->parentWidget()->isVisible());
        EXPECT_EQ(panel.findChild<QToolButton *>(u"togglePanelSize"_qs)->toolTip(), u"Chat erweitern"_qs);
        EXPECT_TRUE(empty->findChildren<QLabel *>().isEmpty());
    }

    notifier.setPanelMode(ChatPanelMode::fullscreen);
    QLabel *title = nullptr;
    for (QLabel *label : empty->findChildren<QLabel *>()) {
        if (label->text() == u"Beginne ein Gespräch"_qs)
            title = label;
    }
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(testing::waitUntil([&] { return title->height() > 0; }));
    // Reduced and opened again: the same content, made once.
    notifier.setPanelMode(ChatPanelMode::bottomPeek);
    notifier.setPanelMode(ChatPanelMode::fullscreen);
    EXPECT_EQ(empty->findChildren<QLabel *>().size(), 3);
}

TEST_F(PanelFixture, PanelsKeepTheChatPolledWhileAnyIsOpen)
{
    auto first = std::make_unique<ChatPanel>(notifier, panelOptions());
    auto second = std::make_unique<ChatPanel>(notifier, panelOptions());
    ChatActionBar bar(notifier, inputOptions());
    EXPECT_FALSE(notifier.isPolling());

    notifier.setPanelMode(ChatPanelMode::bottomPeek);
    EXPECT_TRUE(notifier.isPolling());
    notifier.setPanelMode(ChatPanelMode::fullscreen);
    second.reset();
    EXPECT_TRUE(notifier.isPolling());
    first.reset();
    EXPECT_FALSE(notifier.isPolling());

    ChatPanel third(notifier, panelOptions());
    EXPECT_TRUE(notifier.isPolling());
    notifier.setPanelMode(ChatPanelMode::closed);
    EXPECT_FALSE(notifier.isPolling());
}

TEST_F(PanelFixture, DictationWritesIntoTheInputUsedLast)
{
    ChatInputBridge &bridge = ChatInputBridge::instance();
    ChatPanel panel(notifier, panelOptions());
    ASSERT_TRUE(bridge.appendText(u"in das Panel"_qs));
    EXPECT_EQ(panel.inputRow()->field()->toPlainText(), u"in das Panel"_qs);

    // The bar on a chat of its own, so that the two fields hold texts of
    // their own: the inputs of one chat show its session's one draft.
    ChatNotifier other(&uiContext, clock);
    auto bar = std::make_unique<ChatActionBar>(other, inputOptions());
    ASSERT_TRUE(bridge.appendText(u"in die Leiste"_qs));
    EXPECT_EQ(bar->inputRow()->field()->toPlainText(), u"in die Leiste"_qs);

    bar.reset();
    EXPECT_FALSE(bridge.appendText(u"niemand"_qs));
    QTest::mouseClick(panel.inputRow()->field()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(bridge.appendText(u"wieder"_qs));
    EXPECT_EQ(panel.inputRow()->field()->toPlainText(), u"in das Panel wieder"_qs);
    bridge.consumeNextSubmitIsVoice();
}

TEST_F(PanelFixture, ScrollsForOwnAndNearbyMessagesAndHoldsTheViewWhenPagingBack)
{
    QList<ChatMessage> page;
    for (int i = 0; i < 30; ++i)
        page.append(agentMessage(u"n%1"_qs.arg(i), u"Antwort %1"_qs.arg(i), noon.addSecs(-600 + i)));
    QList<ChatMessage> older;
    for (int i = 0; i < 20; ++i)
        older.append(agentMessage(u"o%1"_qs.arg(i), u"Früher %1"_qs.arg(i), noon.addSecs(-1200 + i)));
    servePages(page, true, older);
    const std::unique_ptr<ChatPanel> shown = showSessionAtItsEnd();
    ASSERT_NE(shown, nullptr);
    ChatPanel &panel = *shown;
    QScrollBar *bar = panel.messageList()->verticalScrollBar();
    ASSERT_TRUE(testing::waitUntil([&] { return !panel.isScrollingToEnd(); })); // the scroll the first page started

    // An agent message while the operator reads further up leaves the view.
    bar->setValue(bar->maximum() / 2);
    const int reading = bar->value();
    notifier.addMessage(agentMessage(u"late"_qs, u"neu"_qs, noon));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(panel.isScrollingToEnd());
    EXPECT_EQ(bar->value(), reading);

    // Paging back keeps the shown messages in place, also when the newest
    // message is the operator's.
    notifier.addMessage(ChatMessage::user(u"meins"_qs, u"mine"_qs, std::nullopt, std::nullopt, clock));
    EXPECT_TRUE(testing::waitUntil([&] { return bar->value() == bar->maximum(); }));
    ASSERT_TRUE(testing::waitUntil([&] { return !panel.isScrollingToEnd(); })); // the scroll's animation ends
    bar->setValue(bar->maximum() / 3);
    const int before = bar->value();
    const int maximumBefore = bar->maximum();
    testing::runTask(panel.loadOlderHoldingView());
    EXPECT_EQ(notifier.state().messages.size(), 20 + 30 + 2);
    EXPECT_GT(bar->maximum(), maximumBefore);
    EXPECT_EQ(bar->value(), before + bar->maximum() - maximumBefore);
    const int held = bar->value();
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(panel.isScrollingToEnd());
    EXPECT_EQ(bar->value(), held);
    EXPECT_FALSE(panel.listRows().contains(panel.findChild<QWidget *>(u"loadOlderRow"_qs)));
}

// An id that comes twice, once among the messages held back: the bubbles
// keep apart, and building the older ones later moves none that is shown.
TEST_F(PanelFixture, AnIdThatRepeatsKeepsItsBubblesWhenTheOlderOnesAreBuilt)
{
    constexpr int count = 60; // the newest get their bubbles first, the first "dup" waits
    QList<ChatMessage> page;
    for (int i = 0; i < count; ++i) {
        const QString id = i == 0 || i == count - 1 ? u"dup"_qs : u"m%1"_qs.arg(i);
        page.append(agentMessage(id, u"Antwort %1"_qs.arg(i), noon.addSecs(-1000 + i)));
    }
    servePages(page, false);
    const std::unique_ptr<ChatPanel> shown = showSessionAtItsEnd();
    ASSERT_NE(shown, nullptr);
    ChatPanel &panel = *shown;
    QScrollBar *bar = panel.messageList()->verticalScrollBar();
    QWidget *newest = panel.listRows().last();

    ASSERT_TRUE(testing::waitUntil([&] {
        bar->setValue(0);
        return panel.listRows().size() == count;
    }, std::chrono::seconds(60)));
    EXPECT_EQ(panel.listRows().last(), newest);
    EXPECT_EQ(panel.listRows().indexOf(newest), count - 1);
}

TEST_F(PanelFixture, LongSessionsBuildTheNewestBubblesAndOlderOnesAsTheReaderScrollsUp)
{
    QList<ChatMessage> page;
    for (int i = 0; i < 200; ++i)
        page.append(agentMessage(u"m%1"_qs.arg(i), u"Antwort %1"_qs.arg(i), noon.addSecs(-1000 + i)));
    QList<ChatMessage> older{agentMessage(u"o0"_qs, u"Früher"_qs, noon.addSecs(-2000))};
    servePages(page, true, older);
    const std::unique_ptr<ChatPanel> shown = showSessionAtItsEnd();
    ASSERT_NE(shown, nullptr);
    ChatPanel &panel = *shown;
    QScrollBar *bar = panel.messageList()->verticalScrollBar();
    ASSERT_TRUE(testing::waitUntil([&] { return !panel.isScrollingToEnd(); }));
    ASSERT_TRUE(testing::drainEvents());
    const auto bubbles = [&] { return panel.findChildren<ChatMessageBubble *>().size(); };
    const qsizetype built = bubbles();
    EXPECT_LT(built, 60);
    EXPECT_GT(built, 10);
    auto *olderRow = panel.findChild<QWidget *>(u"loadOlderRow"_qs);
    EXPECT_FALSE(panel.listRows().contains(olderRow)); // older pages wait for the older bubbles

    // New messages keep what is built and add their own.
    notifier.addMessage(agentMessage(u"new"_qs, u"neu"_qs, noon));
    // And the list's scroll to it, animated.
    ASSERT_TRUE(testing::waitUntil([&] {
        return bubbles() == built + 1 && bar->value() == bar->maximum() && !panel.isScrollingToEnd();
    }));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(bubbles(), built + 1);

    // Near the top, older bubbles come, and the one in view stays in place.
    bar->setValue(0);
    QWidget *viewport = panel.messageList()->viewport();
    const QList<QWidget *> rowsBefore = panel.listRows();
    QWidget *topRow = rowsBefore.first();
    const int topBefore = topRow->mapTo(viewport, QPoint()).y();
    ASSERT_TRUE(testing::waitUntil([&] { return bubbles() > built + 1; }));
    EXPECT_EQ(topRow->mapTo(viewport, QPoint()).y(), topBefore);

    // Read on to the top: every message gets its bubble, in order, and then
    // the row that pages back in the history.
    ASSERT_TRUE(testing::waitUntil([&] {
        bar->setValue(0);
        return bubbles() == 201;
    }, std::chrono::seconds(120)));
    EXPECT_TRUE(testing::waitUntil([&] { return panel.listRows().contains(olderRow); }));
    const QList<QWidget *> rows = panel.listRows();
    EXPECT_EQ(rows.indexOf(olderRow), 0);
}

// Beside a page, the divider stops where the chat's input keeps room for
// the words of its hint beside the composer's buttons; where the window is
// too narrow for both, the page keeps its least width.
TEST_F(PanelFixture, TheDividerStopsWhereTheInputKeepsItsHintWhole)
{
    ChatPanelOptions options = panelOptions();
    auto *composer = new QWidget;
    composer->setFixedSize(180, 32);
    options.input.composer = composer;
    auto *content = new QLabel(u"content"_qs);
    auto *panel = new ChatPanel(notifier, options);
    SplitPaneLayout pane(content, panel, ChatPanelConfig{}, notifier);
    pane.resize(927, 600);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    notifier.setPanelMode(ChatPanelMode::bottomPeek);
    auto *field = panel->findChild<ChatTextEdit *>();
    ASSERT_NE(field, nullptr);
    auto *divider = pane.findChild<QWidget *>(u"splitDivider"_qs);
    for (const int width : {927, 1100, 1400}) {
        SCOPED_TRACE(width);
        pane.resize(width, 600);
        QCoreApplication::processEvents();
        const QPoint grip(4, 300);
        QTest::mousePress(divider, Qt::LeftButton, {}, grip);
        QTest::mouseMove(divider, divider->mapFromGlobal(divider->mapToGlobal(grip) + QPoint(900, 0)));
        QTest::mouseRelease(divider, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_GE(field->viewport()->width(), field->fontMetrics().horizontalAdvance(field->placeholderText()))
            << field->width() << " px of a chat " << panel->width() << " px wide";
    }
    pane.resize(kContentMinWidth + kSplitDividerWidth + kChatMinWidth, 600);
    QCoreApplication::processEvents();
    EXPECT_GE(content->width(), kContentMinWidth);
}

// Beside a page, full or reduced, at the widths of windows from 800 to 1400
// wide (the rail folded beside it): the input keeps room for its hint's
// words, and a wide composer stands whole in the row, on a line of its own
// above the field where the chat is narrow.
TEST_F(PanelFixture, TheInputKeepsItsHintWholeBesideThePageAtEveryWidth)
{
    ChatPanelOptions options = panelOptions();
    auto *composer = new QWidget;
    composer->setObjectName(u"composer"_qs);
    composer->setFixedSize(180, 32);
    options.input.composer = composer;
    auto *panel = new ChatPanel(notifier, options);
    SplitPaneLayout pane(new QLabel(u"content"_qs), panel, ChatPanelConfig{}, notifier);
    pane.resize(1327, 600);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    auto *field = panel->findChild<ChatTextEdit *>();
    ASSERT_NE(field, nullptr);
    QWidget *row = field->parentWidget();
    for (const ChatPanelMode mode : {ChatPanelMode::fullscreen, ChatPanelMode::bottomPeek}) {
        notifier.setPanelMode(mode);
        for (int width = 1327; width >= 727; width -= 50) {
            SCOPED_TRACE(std::to_string(width) + (mode == ChatPanelMode::fullscreen ? " full" : " reduced"));
            pane.resize(width, 600);
            // Laid out: the panel ends at the pane's edge, and the layouts
            // from the row up to the panel took their new sizes.
            ASSERT_TRUE(testing::waitUntil([&] { return panel->geometry().right() == width - 1; }))
                << "the panel does not end at the pane's edge";
            for (int level = 0; level < 4; ++level)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            EXPECT_GE(field->viewport()->width(), field->fontMetrics().horizontalAdvance(field->placeholderText()))
                << field->width() << " px of a chat " << panel->width() << " px wide";
            QList<QWidget *> controls;
            for (QWidget *control : row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (!control->isVisible())
                    continue;
                EXPECT_TRUE(row->rect().contains(control->geometry())) << control->objectName().toStdString();
                for (const QWidget *other : std::as_const(controls))
                    EXPECT_FALSE(other->geometry().intersects(control->geometry()))
                        << control->objectName().toStdString() << " over " << other->objectName().toStdString();
                controls << control;
            }
        }
    }
}
