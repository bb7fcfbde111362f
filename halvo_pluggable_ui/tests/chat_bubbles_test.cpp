/*
 * Drives the chat bubbles as live Qt widgets and checks captions, geometry, receipts and what
 * reaches the notifier's hooks. A message built with JSON metadata goes into a bubble; a click or
 * typed text then travels through the notifier to hooks that append to lists in the fixture.
 * Delivery comes by way of coroutines and the event loop, so the tests wait with waitUntil before
 * they read those lists. The notifier then holds the changed message, and a test passes it back
 * with setMessage before checking the bubble's new state. Layout checks use a helper that waits
 * for the heights to settle first.
 */
#include "halvo_pluggable_ui/chat/agent_target.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/chat/chat_action_bubble.h"
#include "halvo_pluggable_ui/views/chat/chat_awareness_bubble.h"
#include "halvo_pluggable_ui/views/chat/chat_message_bubble.h"
#include "halvo_pluggable_ui/views/chat/chat_rfv_bubble.h"
#include "halvo_pluggable_ui/views/chat/collapsible_bubble_content.h"
#include "halvo_pluggable_ui/views/chat/delivery_receipt.h"
#include "halvo_pluggable_ui/views/chat/question_fields.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include "platform/fakes/fake_platform.h"
#include "testing/layout_probe.h"
#include "testing/run_task.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

// 14 December 2020 is a Monday, which the expected "Mo 14.12. 09:05" relies on. Local time keeps
// that text the same in whatever zone the test runs.
const QDateTime monday(QDate(2020, 12, 14), QTime(9, 5), Qt::LocalTime);

// Messages made here share the id m1 and the same timestamp. The id is the one current() looks up
// by default and the one the recorded triggers and answers must carry.
ChatMessage message(ChatBubbleKind kind, const QString &content, Json metadata, bool isUser = false)
{
    ChatMessage m;
    m.id = u"m1"_qs;
    m.content = content;
    m.isUser = isUser;
    m.timestamp = monday;
    m.kind = kind;
    // A null Json leaves the message's default metadata in place, so passing Json() means that no
    // metadata was given.
    if (!metadata.is_null())
        m.metadata = std::move(metadata);
    return m;
}

// Gives the first button with exactly this text, or null. Qt reports a widget as visible only once
// it and its ancestors are shown, so a bubble must be shown before it is searched; the same check
// lets tests prove that a button has gone.
QPushButton *buttonLabelled(QWidget *root, const QString &text)
{
    for (auto *button : root->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

// A notifier whose hooks record what the bubbles hand on.
class BubbleFixture : public ::testing::Test
{
protected:
    // The hooks capture this, so they write straight into the fixture's lists. They contain no
    // co_await: once started, a hook records its argument and finishes in one go.
    BubbleFixture()
        : notifier(&uiContext, clock)
    {
        ChatHooks hooks;
        hooks.actionTriggerHandler = [this](ActionTrigger trigger) -> QCoro::Task<void> {
            triggers.append(trigger);
            // This statement makes the lambda a coroutine; without it the body could not produce
            // the Task named as its return type.
            co_return;
        };
        hooks.rfvSubmitHandler = [this](RfvAnswer answer) -> QCoro::Task<void> {
            answers.append(answer);
            co_return;
        };
        notifier.setHooks(hooks);
    }

    // The bubble's message as the notifier now holds it.
    ChatMessage current(const QString &id = u"m1"_qs) const
    {
        for (const ChatMessage &m : notifier.state().messages) {
            if (m.id == id)
                return m;
        }
        // An unknown id yields a default message rather than an error, so a wrong lookup shows up
        // only in the expectations that follow.
        return {};
    }

    // Starts ten seconds after the messages' timestamp, below the 30 seconds after which an
    // undelivered message counts as overdue. The clock and uiContext stand before notifier because
    // members are built in this order and the notifier's constructor is handed both.
    halvo_base::ManualClock clock{monday.addSecs(10)};
    UIContextNotifier uiContext;
    ChatNotifier notifier;
    QList<ActionTrigger> triggers;
    QList<RfvAnswer> answers;
};

} // namespace

TEST_F(BubbleFixture, TextBubbleCaptionsNameSenderTimeAndOrigin)
{
    struct Case
    {
        bool isUser;
        Json metadata;
        Json context;
        QString caption;
    };
    // The third row has a route that does have a label, yet expects no "via": the origin is shown
    // for the user's own messages only. The last row is a user message whose route has no label,
    // so its caption ends after the sender.
    const QList<Case> cases = {
        {false, Json{{"sender", "coordination-main"}, {"model", "m"}}, Json(), u"Mo 14.12. 09:05 — Concierge · m"_qs},
        {false, Json{{"sender", "worker-alpha"}}, Json(), u"Mo 14.12. 09:05 — alpha"_qs},
        {false, Json(), Json{{"route", "/todos"}}, u"Mo 14.12. 09:05 — Agent"_qs},
        {true, Json{{"sender", "operator"}}, Json{{"route", "/active-workstreams"}},
         u"Mo 14.12. 09:05 — Du · via Active Workstreams"_qs},
        {true, Json(), Json{{"currentRoute", "/screen-agent"}}, u"Mo 14.12. 09:05 — Du"_qs},
    };
    for (const Case &c : cases) {
        ChatMessage m = message(ChatBubbleKind::message, u"Hallo"_qs, c.metadata, c.isUser);
        // Rows with a null context keep the message's default one, as with metadata above.
        if (!c.context.is_null())
            m.context = c.context;
        ChatMessageBubble bubble(m, {.notifier = &notifier, .clock = &clock});
        EXPECT_EQ(bubble.caption(), c.caption);
    }

    // Whitespace alone, line breaks included, counts as no text. One attachment is enough to make
    // an otherwise blank message non-empty, and it must then appear as a file chip.
    ChatMessageBubble blank(message(ChatBubbleKind::message, u" \n "_qs, Json()), {.clock = &clock});
    EXPECT_TRUE(blank.isEmptyText());
    ChatMessageBubble withFile(
        message(ChatBubbleKind::message, u" "_qs, Json{{"attachments", Json::array({"https://x.example/a.pdf"})}}),
        {.clock = &clock});
    EXPECT_FALSE(withFile.isEmptyText());
    EXPECT_NE(withFile.findChild<QWidget *>(u"fileChip"_qs), nullptr);
}

// A text bubble laid out in a chat column of `width`, as the chat's list
// gives it the column, with its text rendered.
struct BubbleInColumn
{
    // The order matters: the column gets its width before it is shown, the text must be rendered
    // before its height means anything, and only then are the heights awaited. Measuring earlier
    // could catch sizes that belong to another width.
    BubbleInColumn(const ChatMessage &m, ChatBubbleServices services, int width)
    {
        auto *column = new QVBoxLayout(&holder);
        column->setContentsMargins(0, 0, 0, 0);
        // No delete is needed: addWidget makes the bubble a child of holder, which destroys it
        // along with itself.
        bubble = new ChatMessageBubble(m, std::move(services));
        column->addWidget(bubble);
        // The stretch takes up what is left of the 900 px, so the bubble can settle at the height
        // its width asks for instead of being pulled to the column's full height.
        column->addStretch(1);
        holder.resize(width, 900);
        holder.show();
        auto *view = bubble->findChild<MarkdownView *>();
        // A bubble without a MarkdownView has nothing to render and passes at once.
        EXPECT_TRUE(!view || testing::waitUntil([&] { return view->isRendered(); }));
        // Each layer lays itself out anew on an event of its own.
        EXPECT_TRUE(testing::waitUntil([&] {
            QCoreApplication::processEvents();
            return bubble->height() == bubble->heightForWidth(bubble->width())
                   && box()->height() == box()->heightForWidth(box()->width());
        }));
    }
    // The constructor uses the result without a null check, so a bubble placed here needs a child
    // named bubbleBox.
    QWidget *box() const { return bubble->findChild<QWidget *>(u"bubbleBox"_qs); }
    // The texts shown under the bubble's text, as drawn.
    QStringList footerTexts() const
    {
        QStringList texts;
        for (QLabel *label : bubble->findChildren<QLabel *>()) {
            // The MarkdownView check keeps the message body out, so that only the lines around it
            // are collected. Hidden and empty labels are skipped because the user sees nothing of
            // them.
            if (label->isVisible() && !qobject_cast<MarkdownView *>(label) && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }

    // Owns the bubble through Qt's parent link; the pointer below is borrowed and must not be used
    // after holder is gone.
    QWidget holder;
    ChatMessageBubble *bubble = nullptr;
};

// The line under a bubble keeps its time whole at every width of the chat
// column (a time cut by a digit reads wrong); where time, sender and marks
// do not fit on one line it wraps, and the sender, cut, keeps at least its
// first four letters.
TEST_F(BubbleFixture, TheFootersTimeStaysWholeAndTheSenderKeepsItsFirstLetters)
{
    struct Sender
    {
        bool isUser;
        Json metadata;
        Json context;
        QString sender; // as the footer names it
    };
    // The first sender has an origin behind a short name; the second is a name too long for the
    // narrow columns, shown without its "worker-" prefix and followed by the model.
    const QList<Sender> senders = {
        {true, Json{{"sender", "operator"}}, Json{{"route", "/active-workstreams"}}, u"Du · via Active Workstreams"_qs},
        {false, Json{{"sender", "worker-research-assistant-for-quarterly-reports"}, {"model", "sonnet-extended"}},
         Json(), u"research-assistant-for-quarterly-reports · sonnet-extended"_qs},
    };
    const QString stamp = u"Mo 14.12. 09:05"_qs;
    // 186 px: the chat at its least width, less its list's margins and scroll bar.
    for (const int width : {186, 224, 300, 460, 700}) {
        for (const Sender &c : senders) {
            SCOPED_TRACE(width);
            SCOPED_TRACE(c.sender.toStdString());
            ChatMessage m = message(ChatBubbleKind::message, u"Hallo"_qs, c.metadata, c.isUser);
            if (!c.context.is_null())
                m.context = c.context;
            BubbleInColumn shown(m, {.notifier = &notifier, .clock = &clock}, width);
            const QStringList texts = shown.footerTexts();
            // Searched with contains, since the time may share its label with other text. What
            // counts is that the stamp stands unbroken within one label.
            const auto time = std::find_if(texts.cbegin(), texts.cend(),
                                           [&](const QString &text) { return text.contains(stamp); });
            ASSERT_NE(time, texts.cend()) << texts.join(u" | "_qs).toStdString();
            // For "Du · via Active Workstreams" the four characters are "Du ·", for the long name
            // "rese". A label passes if it holds the whole sender, or if it starts the name and
            // ends in an ellipsis.
            const auto sender = std::find_if(texts.cbegin(), texts.cend(), [&](const QString &text) {
                return text.contains(c.sender.left(4)) && (text.contains(c.sender) || text.endsWith(u'…'));
            });
            EXPECT_NE(sender, texts.cend()) << texts.join(u" | "_qs).toStdString();
            // These two look at the whole column, so they also catch cut texts or colliding
            // controls outside the footer.
            EXPECT_EQ(testing::cutTexts(&shown.holder), QStringList());
            EXPECT_EQ(testing::overlappingControls(&shown.holder), QStringList());
            // Box and labels sit at different depths of the widget tree. Mapping both into the
            // holder's coordinates makes their rectangles comparable.
            const QRect box(shown.box()->mapTo(&shown.holder, QPoint(0, 0)), shown.box()->size());
            EXPECT_TRUE(shown.holder.rect().contains(box));
            for (QLabel *label : shown.box()->findChildren<QLabel *>()) {
                if (label->isVisible())
                    EXPECT_TRUE(box.contains(QRect(label->mapTo(&shown.holder, QPoint(0, 0)), label->size())))
                        << label->text().toStdString();
            }
        }
    }
}

// Where the bubble has room beside the time or on a line of its own, an
// agent's reply names its sender whole, so that a user can tell which agent
// answered; only a column too narrow for the name cuts it.
TEST_F(BubbleFixture, AReplyNamesItsSenderWholeWhereTheBubbleHasRoom)
{
    const QStringList senders = {u"coordinator-eu-west"_qs, u"worker-alpha"_qs, u"orlek-builder"_qs};
    // "Ok." needs hardly any width by itself, so here the caption cannot rely on the text to make
    // the bubble wide enough for the name.
    for (const QString &text : {u"Ok."_qs, u"Die Auswertung ist fertig: drei Berichte sind neu."_qs}) {
        for (const QString &sender : senders) {
            // Starts at 300 px because narrower columns may cut the name; the footer test covers
            // those with 186 and 224 px.
            for (const int width : {300, 460, 700}) {
                SCOPED_TRACE(width);
                SCOPED_TRACE(sender.toStdString());
                BubbleInColumn shown(message(ChatBubbleKind::message, text, Json{{"sender", sender.toStdString()}}),
                                     {.notifier = &notifier, .clock = &clock}, width);
                auto *caption = shown.bubble->findChild<ElidedLabel *>(u"caption"_qs);
                ASSERT_NE(caption, nullptr);
                // Comparing the drawn text with the label's own full text means no expected name
                // has to be spelled out; an elided name makes the two differ. On failure the
                // widths are printed.
                EXPECT_EQ(caption->text(), caption->fullText()) << caption->width() << " px of "
                                                                << shown.box()->width();
            }
        }
    }
}

// A bubble grows with its chat column up to the readable measure: a
// one-sentence answer stands on one line in a 700 px column, a long one
// stops at the measure in a wide column, a short one stays small.
TEST_F(BubbleFixture, ABubbleGrowsWithItsColumnUpToTheReadableMeasure)
{
    const QString sentence = u"Die Auswertung ist fertig: drei Berichte sind neu, zwei warten auf Freigabe."_qs;
    QString paragraph;
    // Six copies of the sentence make a text that has to wrap even in the 1400 px column.
    for (int i = 0; i < 6; ++i)
        paragraph += sentence + u' ';
    struct Case
    {
        const char *name;
        QString text;
        int column;
        int least; // the bubble at least this wide
        int most;  // and at most
        bool oneLine;
    };
    // The bounds are in pixels. In the 1400 px column the long answer must end within the last 24
    // px below kReadableWidth; in the 224 px column it may take at most 224 - 40 = 184 px. "Ok."
    // has no lower bound but must stay within half of its 700 px column.
    const Case cases[] = {
        {"one sentence in a 700 px column", sentence, 700, 400, 700, true},
        {"a long answer in a wide column", paragraph, 1400, kReadableWidth - 24, kReadableWidth, false},
        {"a long answer in the chat's least column", paragraph, 224, 100, 224 - 40, false},
        {"a short answer in a 700 px column", u"Ok."_qs, 700, 0, 350, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BubbleInColumn shown(message(ChatBubbleKind::message, c.text, Json()), {.clock = &clock}, c.column);
        const QWidget *box = shown.box();
        EXPECT_GE(box->width(), c.least);
        EXPECT_LE(box->width(), c.most);
        auto *view = shown.bubble->findChild<MarkdownView *>();
        ASSERT_TRUE(view);
        // Two wrapped lines need at least twice the line spacing, so a height below that means one
        // line while still allowing for some padding.
        if (c.oneLine)
            EXPECT_LT(view->height(), 2 * view->fontMetrics().lineSpacing());
    }
}

TEST_F(BubbleFixture, UndeliveredOperatorMessageTurnsIntoAWarning)
{
    // 29.8 seconds after sending, 200 ms short of the limit. The clock is set before the bubble is
    // built so that its receipt starts out as Waiting.
    clock.set(monday.addMSecs(29'800));
    ChatMessageBubble bubble(message(ChatBubbleKind::message, u"Hallo"_qs, Json(), true), {.clock = &clock});
    ASSERT_NE(bubble.receipt(), nullptr);
    EXPECT_EQ(bubble.receipt()->state(), DeliveryReceiptState::Waiting);
    // 29,800 + 200 = 30,000 ms, exactly the limit, which already counts as overdue. Nothing is
    // called on the bubble here: it has to notice the time by itself, hence the wait.
    clock.advanceMsecs(200);
    ASSERT_TRUE(testing::waitUntil([&] { return bubble.receipt()->state() == DeliveryReceiptState::Overdue; }));
    EXPECT_EQ(bubble.receipt()->toolTip(), u"Noch nicht zugestellt");

    // Delivery wins over age: the stamp lies 40 seconds after sending, past the limit, and the
    // warning still gives way to Delivered.
    ChatMessage delivered = message(ChatBubbleKind::message, u"Hallo"_qs, Json(), true);
    delivered.deliveredAt = monday.addSecs(40);
    bubble.setMessage(delivered);
    EXPECT_EQ(bubble.receipt()->state(), DeliveryReceiptState::Delivered);

    ChatMessage failed = message(ChatBubbleKind::message, u"Hallo"_qs, Json(), true);
    failed.status = MessageStatus::failed;
    ChatMessageBubble failedBubble(failed, {.clock = &clock});
    // An unshown widget is never visible, so without this call the check on the hidden receipt
    // would prove nothing and the one on the icon would fail.
    failedBubble.show();
    EXPECT_FALSE(failedBubble.receipt()->isVisible());
    EXPECT_TRUE(failedBubble.findChild<QWidget *>(u"failedIcon"_qs)->isVisible());
}

TEST_F(BubbleFixture, LongTextsFoldAndTheCopyButtonCopiesTheWholeText)
{
    QStringList lines;
    // 21 lines are one more than the folded bubble shows, the smallest text that folds by line
    // count.
    for (int i = 1; i <= 21; ++i)
        lines.append(u"Zeile %1"_qs.arg(i));
    platform::FakeClipboard clipboard;
    ChatMessageBubble bubble(message(ChatBubbleKind::message, lines.join(u'\n'), Json()),
                             {.clipboard = &clipboard, .clock = &clock});
    auto *body = bubble.findChild<CollapsibleBubbleContent *>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->shownText(), lines.mid(0, 20).join(u'\n'));
    auto *toggle = body->findChild<QToolButton *>(u"collapsibleToggle"_qs);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), u"Vollständig anzeigen");

    // Clicked while the text is still folded, so finding "Zeile 21" on the clipboard proves that
    // the copy is not taken from the shown text.
    bubble.findChild<QToolButton *>(u"copyMessage"_qs)->click();
    EXPECT_EQ(clipboard.text(), lines.join(u'\n'));
    // The copy is confirmed in the window's message bar, which goes by itself.
    MessageBar *bar = MessageBar::current(&bubble);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), u"In Zwischenablage kopiert");
    // A QPointer turns null when its object is destroyed, so the wait ends with the bar's deletion
    // and not merely its hiding. A plain pointer would be left dangling.
    QPointer<MessageBar> gone(bar);
    EXPECT_TRUE(testing::waitUntil([&] { return gone.isNull(); }, std::chrono::seconds(3)));
}

TEST_F(BubbleFixture, ActionEntriesTriggerTheHookWithPayloadAndActionId)
{
    const ChatMessage offer = message(ChatBubbleKind::action, u"Zugriff gewähren?"_qs, Json{
        {"action_kind", "grant"},
        {"actions", Json::array({Json{{"label", "Ja"}, {"kind", "approve"}, {"id", 7}, {"payload", {{"scope", "all"}}}},
                                 Json{{"label", "Nein"}}})}});
    // The notifier has to hold the message, because current() reads the changed version back from
    // there.
    notifier.addMessage(offer);
    ChatMessageBubble bubble(offer, {.notifier = &notifier, .clock = &clock});
    bubble.show();
    QPushButton *yes = buttonLabelled(&bubble, u"Ja"_qs);
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(buttonLabelled(&bubble, u"Nein"_qs), nullptr);
    yes->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !triggers.isEmpty(); }));
    EXPECT_EQ(triggers[0].actionKind, u"approve");
    EXPECT_EQ(triggers[0].messageId, u"m1");
    // The entry's id 7 joins its payload as action_id: {"scope": "all"} becomes {"scope": "all",
    // "action_id": 7}.
    EXPECT_EQ(triggers[0].payload, (Json{{"scope", "all"}, {"action_id", 7}}));
    // The bubble runs at once.
    bubble.setMessage(current());
    // The cast is unchecked and holds only because the message is of the action kind.
    EXPECT_EQ(static_cast<ChatActionBubble *>(bubble.kindView())->model().stateClass, ActionStateClass::Running);
    EXPECT_EQ(buttonLabelled(&bubble, u"Ja"_qs), nullptr);

    // With no retry_label the button reads "retry: " plus the pending label. A retry sends the
    // message's own action_kind and payload, with no action_id since no entry was chosen.
    ChatMessageBubble failed(message(ChatBubbleKind::action, u"Freigeben"_qs,
                                     Json{{"action_kind", "grant"}, {"state", "failed"}, {"pending_label", "Freigeben"},
                                          {"payload", {{"secret", "db"}}}}),
                             {.notifier = &notifier, .clock = &clock});
    failed.show();
    QPushButton *retry = buttonLabelled(&failed, u"retry: Freigeben"_qs);
    ASSERT_NE(retry, nullptr);
    retry->click();
    // The first click's trigger is still in the list, so the retry is the second one.
    ASSERT_TRUE(testing::waitUntil([&] { return triggers.size() == 2; }));
    EXPECT_EQ(triggers[1].actionKind, u"grant");
    EXPECT_EQ(triggers[1].payload, (Json{{"secret", "db"}}));
}

TEST_F(BubbleFixture, AlternativeActionsWrapInANarrowColumn)
{
    Json actions = Json::array();
    for (const char *label : {"Freigeben", "Ablehnen", "Später erinnern", "Details anzeigen"})
        actions.push_back(Json{{"label", label}, {"kind", "k"}});
    ChatActionBubble bubble(message(ChatBubbleKind::action, u"Was tun?"_qs, Json{{"actions", actions}}), &notifier);
    bubble.resize(300, 600);
    bubble.show();
    // Lets the layout place the buttons; their positions mean nothing before that.
    QCoreApplication::processEvents();
    const QRect column(0, 0, 300, 600);
    QList<QPushButton *> buttons = bubble.findChildren<QPushButton *>(u"actionButton"_qs);
    ASSERT_EQ(buttons.size(), 4);
    // Buttons of one row share their top edge, so the number of different tops is the number of
    // rows. At least two are asked for rather than an exact number, which would depend on the
    // font.
    QSet<int> rows;
    for (QPushButton *button : buttons) {
        const QRect inBubble(button->mapTo(&bubble, QPoint(0, 0)), button->size());
        EXPECT_TRUE(column.contains(inBubble)) << button->text().toStdString();
        rows.insert(inBubble.top());
    }
    EXPECT_GE(rows.size(), 2);
}

TEST_F(BubbleFixture, AnsweredQuestionsShowWhatWasChosen)
{
    // Neither option has a code, so the answer must name the choice by its position: "Beta", at
    // index 1, is sent as "opt1".
    const Json uncoded = Json::array({Json{{"label", "Alpha"}}, Json{{"label", "Beta"}}});
    const ChatMessage question = message(ChatBubbleKind::rfv, u"Welche?"_qs, Json{{"options", uncoded}});
    notifier.addMessage(question);
    ChatRfvBubble bubble(question, &notifier);
    bubble.show();
    QTest::mouseClick(bubble.findChildren<FieldOptionTile *>()[1], Qt::LeftButton, {}, QPoint(4, 4));
    bubble.findChild<QPushButton *>(u"submitButton"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers[0].selected, QStringList{u"opt1"_qs});
    bubble.setMessage(current());
    QCoreApplication::processEvents(); // the rebuilt content shows from the event loop
    QList<FieldOptionTile *> tiles;
    for (FieldOptionTile *tile : bubble.findChildren<FieldOptionTile *>()) {
        // Tiles that the rebuilt bubble no longer shows are left out, so the indexes below refer
        // to the current options.
        if (tile->isVisibleTo(&bubble))
            tiles.append(tile);
    }
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_FALSE(tiles[0]->isSelected());
    EXPECT_TRUE(tiles[1]->isSelected());

    // An answer text of another type still answers the question, in the
    // bubble and in the list of open questions alike.
    const ChatMessage numeric = message(ChatBubbleKind::rfv, u"Wie viele?"_qs, Json{{"answer_text", 5}});
    ChatRfvBubble answered(numeric, &notifier);
    EXPECT_TRUE(answered.question().locked());
    EXPECT_EQ(answered.question().answerText, u"5"_qs);
    EXPECT_FALSE(isUnansweredRfv(numeric));
    // Null counts as no answer, whereas the number 5 above closes the question.
    EXPECT_TRUE(isUnansweredRfv(message(ChatBubbleKind::rfv, u"?"_qs, Json{{"answer_text", nullptr}})));
}

TEST_F(BubbleFixture, QuestionsAnswerThroughTheNotifier)
{
    const Json options = Json::array({Json{{"code", "a"}, {"label", "Alpha"}}, Json{{"code", "b"}, {"label", "Beta"}}});
    // answer plays the user's part on the shown bubble; the members after it are what the recorded
    // answer must hold. A nullopt means that the field must be unset, which is not the same as
    // empty.
    struct Case
    {
        const char *name;
        Json metadata;
        std::function<void(ChatRfvBubble &)> answer;
        QString inputType;
        QStringList selected;
        std::optional<QString> text;
        std::optional<QString> answerKind;
        std::optional<Json> fieldResponse;
    };
    // Returns a function instead of tapping, since the bubble it acts on is built only in the loop
    // below. The index is captured by value because the parameter is gone by then.
    auto tapOption = [](int index) {
        return [index](ChatRfvBubble &bubble) {
            auto tiles = bubble.findChildren<FieldOptionTile *>();
            QTest::mouseClick(tiles[index], Qt::LeftButton, {}, QPoint(4, 4));
        };
    };
    auto type = [](const QString &text, int which = 0) {
        return [text, which](ChatRfvBubble &bubble) {
            auto fields = bubble.findChildren<FreeTextInputField *>();
            fields[which]->setText(text);
        };
    };
    // In the form row only the name is typed. The optional tags field is still sent, as an empty
    // array, but adds no line to the labels.
    const QList<Case> cases = {
        {"single", Json{{"options", options}}, tapOption(1), u"single"_qs, {u"b"_qs}, std::nullopt, u"single"_qs,
         std::nullopt},
        {"multi",
         Json{{"options", options}, {"multi", true}},
         [&](ChatRfvBubble &b) {
             // Tapped b first and then a, while the expected selection is a, b: the answer follows
             // the order of the options, not of the taps.
             tapOption(1)(b);
             tapOption(0)(b);
         },
         u"multi"_qs, {u"a"_qs, u"b"_qs}, std::nullopt, u"multi"_qs, std::nullopt},
        {"own text wins", Json{{"options", options}},
         [&](ChatRfvBubble &b) {
             // The typed text displaces the tapped option: the selection comes out empty and the
             // text is trimmed from " eigene " to "eigene".
             tapOption(0)(b);
             type(u" eigene "_qs)(b);
         },
         u"single"_qs, {}, u"eigene"_qs, u"free_text"_qs, std::nullopt},
        {"text", Json{{"input_type", "text"}}, type(u"Antwort"_qs), u"text"_qs, {}, u"Antwort"_qs, u"text"_qs,
         std::nullopt},
        {"form",
         Json{{"fields", Json::array({Json{{"key", "name"}, {"type", "text"}, {"label", "Name"}},
                                      Json{{"key", "tags"}, {"type", "multi"}, {"required", false}, {"options", options}}})}},
         type(u"Ada"_qs), u"form"_qs, {}, std::nullopt, std::nullopt,
         Json{{"fields", {{"name", "Ada"}, {"tags", Json::array()}}}, {"labels", {"Name: Ada"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads answers[0], so the answer of the case before must be gone.
        answers.clear();
        const ChatMessage question = message(ChatBubbleKind::rfv, u"Welche?"_qs, c.metadata);
        notifier.addMessage(question);
        ChatRfvBubble bubble(question, &notifier);
        bubble.show();
        QPushButton *send = bubble.findChild<QPushButton *>(u"submitButton"_qs);
        ASSERT_NE(send, nullptr);
        EXPECT_FALSE(send->isEnabled());
        c.answer(bubble);
        // A click on a disabled button does nothing, so stopping here avoids a pointless wait for
        // an answer.
        ASSERT_TRUE(send->isEnabled());
        send->click();
        ASSERT_TRUE(testing::waitUntil([&] { return !answers.isEmpty(); }));
        const RfvAnswer &a = answers[0];
        EXPECT_EQ(a.messageId, u"m1");
        EXPECT_EQ(a.inputType, c.inputType);
        EXPECT_EQ(a.selected, c.selected);
        EXPECT_EQ(a.text, c.text);
        EXPECT_EQ(a.answerKind, c.answerKind);
        EXPECT_EQ(a.fieldResponse, c.fieldResponse);

        bubble.setMessage(current());
        EXPECT_TRUE(bubble.question().locked());
        EXPECT_NE(bubble.findChild<QWidget *>(u"answeredFooter"_qs), nullptr);
        EXPECT_EQ(buttonLabelled(&bubble, u"Senden"_qs), nullptr);
        // The cases reuse the id m1 and current() returns the first match, so the next question
        // goes into a session of its own, named after this case.
        notifier.switchSession(QString::fromLatin1(c.name));
    }
}

TEST_F(BubbleFixture, AwarenessBubblesOpenTheirWorker)
{
    QList<std::pair<QString, QString>> opened;
    // Records message id and worker name, so the final comparison shows both who was opened and
    // how often.
    OpenWorkerCallback open = [&](const ChatMessage &m, const QString &worker) { opened.append({m.id, worker}); };
    ChatAwarenessBubble named(message(ChatBubbleKind::awareness, u"alpha sieht zu"_qs, Json{{"target_worker", " alpha "}}),
                              open);
    EXPECT_TRUE(named.isTappable());
    named.activate();
    // A name of spaces only is trimmed to nothing and leaves the bubble inert; activate() is
    // called all the same to show that it has no effect.
    ChatAwarenessBubble blank(message(ChatBubbleKind::awareness, u"x"_qs, Json{{"target_worker", "  "}}), open);
    blank.activate();
    ChatAwarenessBubble noCallback(message(ChatBubbleKind::awareness, u"x"_qs, Json{{"target_worker", "beta"}}), {});
    noCallback.activate();
    EXPECT_FALSE(blank.isTappable());
    EXPECT_FALSE(noCallback.isTappable());
    // A single entry, with " alpha " trimmed, also proves that the other two calls to activate()
    // opened nothing.
    EXPECT_EQ(opened, (QList<std::pair<QString, QString>>{{u"m1"_qs, u"alpha"_qs}}));
}
