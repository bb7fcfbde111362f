/*
 * Drives a real tmux pane widget against a fake HTTP service and fake platform, and checks what it
 * sends, shows, stores and logs. A test scripts replies, builds the pane through the fixture, acts
 * on child widgets found by object name, and then compares the recorded requests with the visible
 * text. The work behind the pane is asynchronous, so most checks wait for a condition first; a
 * reply has to be scripted before the action that fetches it. The recorded requests pile up for
 * the whole test, which is why counts are either absolute from its start or taken against a
 * baseline. The last test also writes screenshots to disk.
 */
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/tmux_overlay_poller.h"
#include "kavra_admin/state/tmux_display_settings.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "kavra_admin/views/tmux_overlay_panel.h"
#include "kavra_admin/views/tmux_overlay_sheet.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "kavra_admin/views/tmux_status_line.h"
#include "kavra_admin/views/tmux_style_sheet.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "platform/fakes/fake_platform.h"
#include "platform/net/failure_words.h"
#include "platform/net/http.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using halvo_base::Json;
using namespace kavra_admin;
using namespace std::chrono_literals;
using testing::FakeHttpService;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// These paths serve both to script a reply and to look up the recorded requests, so the two cannot
// drift apart. They have to match what the client asks for, or the scripted reply is not the one
// it gets.
const QString kCapture = u"/api/m/tmux/capture"_qs;
const QString kSend = u"/api/m/tmux/send"_qs;
const QString kOverlays = u"/api/m/tmux/overlay/list"_qs;
const QString kUpload = u"/api/m/exchange/upload"_qs;

// Builds a capture answer around the given screen text. Going through the JSON writer escapes line
// breaks and quotes, so multi-line captures can be passed in as they are.
QByteArray captureJson(const QString &output)
{
    return halvo_base::dumpJson(Json{{"output", halvo_base::toStdString(output)}});
}

// For checks that something does not happen within a span, where there is no condition to wait
// for. Where something is expected, waitUntil is the better choice because it ends as soon as the
// condition holds.
void pause(std::chrono::milliseconds time)
{
    testing::letTimePass(time);
}

// Each test gets its own fixture object from GoogleTest, so requests, preferences, overlays and
// clipboard start fresh each time. A loop inside one test shares them across its passes.
class PaneFixture : public ::testing::Test
{
protected:
    // Default replies for a healthy pane: a capture, an accepted send and no overlays. Scripting
    // the same method and path again in a test replaces the reply for later requests. The capture
    // ends in two line breaks on purpose, so that the trimming can be seen.
    PaneFixture()
    {
        fleet.on(u"GET"_qs, kCapture, ScriptedReply::json(captureJson(u"$ make\nbuild ok\n\n"_qs)));
        fleet.on(u"POST"_qs, kSend, ScriptedReply::json(R"({"ok":true})"));
        fleet.on(u"GET"_qs, kOverlays, ScriptedReply::json("[]"));
    }

    TmuxPaneServices services()
    {
        // The last member stands in for the file picker. It records the asked source and calls
        // back at once with nextPick; while nextPick is empty it does not call back, as when
        // nothing was picked. nextPick is not cleared, so a further pick would return the same
        // file.
        return {client, platform.preferences, platform.clipboard, store, context,
                [this](QWidget *, TmuxUploadSource source, std::function<void(TmuxPickedFile)> done) {
                    pickedSources.append(source);
                    if (nextPick)
                        done(*nextPick);
                }};
    }

    // Builds a pane for machine m, session s and window w, hence the target "s:w" in the expected
    // requests. It returns once the first capture has ended in either text or an error, so
    // scripted replies for that load must be in place before the call.
    std::unique_ptr<TmuxPaneView> makePane(TmuxPaneOptions options = {})
    {
        auto pane = std::make_unique<TmuxPaneView>(services(), u"m"_qs, u"s"_qs, u"w"_qs, std::move(options));
        // The fleet's pages are English.
        halvo_pluggable_ui::setPageLanguage(pane.get(), language);
        pane->resize(900, 640);
        pane->show();
        // EXPECT and not ASSERT, because the fatal GoogleTest macros return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(waitUntil([&] { return pane->snapshotText().has_value() || pane->errorText().has_value(); }));
        return pane;
    }

    // Counts from the start of the test, in the order the service received them, so sends()[n] is
    // the n-th text or key that went out.
    QList<testing::RecordedRequest> sends() const { return fleet.requestsTo(u"POST"_qs, kSend); }
    qsizetype captures() const { return fleet.requestsTo(u"GET"_qs, kCapture).size(); }

    // The search goes through all descendants. Where cards or rows repeat the same object names,
    // pass the card or row as root. A missing child is reported by name, but the function still
    // returns the null pointer since EXPECT does not stop it.
    template <typename T>
    static T *child(QWidget *root, const QString &name)
    {
        T *found = root->findChild<T *>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    // Finds the status line by type alone, without an object name. Pass the pane as root; the
    // overlay sheet has its own line, reached through statusLine().
    static QString status(QWidget *root) { return root->findChild<TmuxStatusLine *>()->text(); }

    // Members are built in this order: the service must exist before the client asks for its base
    // URL below, and the log service before the reporter that uses it. Destruction runs the other
    // way round.
    FakeHttpService fleet;
    // Separate from the fleet service, so log uploads do not show up in the request counts of the
    // pane.
    FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter{logService};
    std::shared_ptr<KavraApiClient> client = std::make_shared<KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
    platform::FakePlatform platform;
    std::shared_ptr<TmuxOverlayStore> store = std::make_shared<TmuxOverlayStore>();
    std::shared_ptr<halvo_pluggable_ui::CurrentContextNotifier> context =
        std::make_shared<halvo_pluggable_ui::CurrentContextNotifier>();
    std::optional<TmuxPickedFile> nextPick;
    QList<TmuxUploadSource> pickedSources;
    // Read by makePane when it is called, so a test that wants another language changes it before
    // building the pane.
    halvo_pluggable_ui::PageLanguage language = halvo_pluggable_ui::PageLanguage::english;
};

TEST_F(PaneFixture, ShowsTheTrimmedCaptureAndPublishesThePane)
{
    // A route is set beforehand to show that the pane adds its own extras and leaves the route as
    // it was; this is checked again further down.
    context->patch(std::nullopt, u"/machines"_qs);
    auto pane = makePane();
    // The scripted capture is "$ make\nbuild ok\n\n"; the two closing line breaks are gone while
    // the one in the middle stays.
    EXPECT_EQ(pane->snapshotText(), u"$ make\nbuild ok"_qs);
    EXPECT_EQ(child<QPlainTextEdit>(pane.get(), u"snapshot"_qs)->toPlainText(), u"$ make\nbuild ok"_qs);
    EXPECT_EQ(child<QLabel>(pane.get(), u"targetLabel"_qs)->text(), u"s:w"_qs);
    EXPECT_EQ(child<QLabel>(pane.get(), u"linesLabel"_qs)->text(), u"last 200 lines"_qs);
    // Compared raw, so the encoding counts too: the colon of "s:w" travels as %3A, and the 200 is
    // the same number the label shows.
    EXPECT_EQ(fleet.requestsTo(u"GET"_qs, kCapture).first().rawQuery, u"target=s%3Aw&lines=200"_qs);

    // The first capture being there does not mean the context is published already, so this is
    // waited for separately.
    ASSERT_TRUE(waitUntil([&] { return !context->state().extra.isEmpty(); }));
    const QMap<QString, QString> expected{{u"kind"_qs, u"tmux_pane"_qs},
                                          {u"tmux_machine"_qs, u"m"_qs},
                                          {u"tmux_session"_qs, u"s"_qs},
                                          {u"tmux_window"_qs, u"w"_qs},
                                          {u"tmux_target"_qs, u"s:w"_qs}};
    EXPECT_EQ(context->state().extra, expected);
    EXPECT_EQ(context->state().route, u"/machines"_qs);

    // The poller of this pane runs; a new window replaces it.
    ASSERT_TRUE(waitUntil([&] { return pane->overlayPoller() && pane->overlayPoller()->isRunning(); }));
    // The guard turns null when Qt deletes the object. The check right after setTarget runs
    // without returning to the event loop, so the old poller has to be gone by the time setTarget
    // returns and not through a later deferred delete.
    TmuxOverlayPoller *first = pane->overlayPoller();
    QPointer<TmuxOverlayPoller> firstGuard(first);
    pane->setTarget(u"s"_qs, u"w2"_qs);
    EXPECT_TRUE(firstGuard.isNull());
    ASSERT_TRUE(waitUntil([&] { return context->state().extra.value(u"tmux_target"_qs) == u"s:w2"_qs; }));
    ASSERT_TRUE(waitUntil([&] { return pane->overlayPoller() != nullptr; }));
    // Looks at the latest poll only, because polls for window w from before the change are still
    // in the record.
    ASSERT_TRUE(waitUntil([&] {
        const auto polls = fleet.requestsTo(u"GET"_qs, kOverlays);
        return !polls.isEmpty() && polls.last().query().queryItemValue(u"window"_qs) == u"w2"_qs;
    }));
}

// What the pane's overlays are is asked only while the pane is seen: hidden
// (under another page, a pushed one, a hidden tab) its poll rests, and it
// polls again once shown.
TEST_F(PaneFixture, TheOverlayPollRestsWhileThePaneIsHidden)
{
    auto pane = makePane();
    ASSERT_TRUE(waitUntil([&] { return pane->overlayPoller() && pane->overlayPoller()->isRunning(); }));
    // The same pointer is used across hide and show: hiding pauses this poller and does not
    // replace it, unlike a change of target.
    TmuxOverlayPoller *poller = pane->overlayPoller();
    EXPECT_FALSE(poller->poll().isPaused());
    pane->hide();
    EXPECT_TRUE(poller->poll().isPaused()) << "polls while the pane is hidden";
    // Taken while the poll is paused. Showing the pane must then lead to at least one request
    // beyond this number.
    const qsizetype before = fleet.requestsTo(u"GET"_qs, kOverlays).size();
    pane->show();
    EXPECT_FALSE(poller->poll().isPaused());
    ASSERT_TRUE(waitUntil([&] { return fleet.requestsTo(u"GET"_qs, kOverlays).size() > before; }))
        << "no poll once shown again";
}

TEST_F(PaneFixture, FailedLoadShowsTheErrorAndRetryRecovers)
{
    // Two kinds of failure: an HTTP error status, and an answer with status 200 whose output is a
    // number where text is expected. Both must end in the error view, with different words.
    const struct
    {
        ScriptedReply reply;
        const char *expected;
    } failures[] = {
        // In words of the page's language: what failed and why; the answer
        // itself goes to the log.
        {ScriptedReply::text("tmux gone", 500), "An error occurred on the server."},
        {ScriptedReply::json(R"({"output":42})"), "The server sent an unexpected answer."},
    };
    for (const auto &f : failures) {
        // Scripted before the pane is built, since its first load is the one that has to fail.
        fleet.on(u"GET"_qs, kCapture, f.reply);
        auto pane = makePane();
        ASSERT_TRUE(pane->errorText()) << f.expected;
        EXPECT_TRUE(pane->errorText()->contains(QString::fromUtf8(f.expected))) << pane->errorText()->toStdString();
        EXPECT_TRUE(child<QWidget>(pane.get(), u"errorView"_qs)->isVisible());
        EXPECT_FALSE(child<QPlainTextEdit>(pane.get(), u"snapshot"_qs)->isVisible());

        // The good reply has to be in place before the click, because the retry fetches again
        // right away.
        fleet.on(u"GET"_qs, kCapture, ScriptedReply::json(captureJson(u"back"_qs)));
        QTest::mouseClick(child<QPushButton>(pane.get(), u"retryButton"_qs), Qt::LeftButton);
        // Both halves matter: the new text must arrive and the old error must be cleared, or the
        // error view would stay over the snapshot.
        ASSERT_TRUE(waitUntil([&] { return pane->snapshotText() == u"back"_qs && !pane->errorText(); }));
        EXPECT_TRUE(child<QPlainTextEdit>(pane.get(), u"snapshot"_qs)->isVisible());
        fleet.on(u"GET"_qs, kCapture, ScriptedReply::json(captureJson(u"$ make\nbuild ok\n\n"_qs)));
    }
}

// "Send" waits while its text goes out: the focus it had goes to the
// composer for the next command, never on to the next control of the
// window (the page's back arrow, which Return would then press).
TEST_F(PaneFixture, AfterASendTheFocusIsInTheComposer)
{
    auto pane = makePane();
    auto *composer = child<QPlainTextEdit>(pane.get(), u"composer"_qs);
    auto *send = child<QPushButton>(pane.get(), u"sendButton"_qs);
    // Focus widgets are reported for the active window only, so the window has to be active before
    // focus can be checked.
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    composer->setPlainText(u"ls"_qs);
    // Asks for the focus again on each round until the button really holds it; otherwise the later
    // check could pass without the focus ever having been on the button.
    ASSERT_TRUE(waitUntil([&] {
        send->setFocus(Qt::MouseFocusReason);
        return send->hasFocus();
    }));
    QTest::mouseClick(send, Qt::LeftButton);
    // Runs directly after the click, before the answer is processed, so this sees the state in
    // mid-send. The focus must have moved by now, not just when the send ends.
    ASSERT_TRUE(pane->isSending());
    EXPECT_EQ(QApplication::focusWidget(), composer);
    ASSERT_TRUE(waitUntil([&] { return !pane->isSending() && sends().size() == 1; }));
    EXPECT_EQ(QApplication::focusWidget(), composer);
}

TEST_F(PaneFixture, SendsTextAndNamedKeysToThePane)
{
    auto pane = makePane();
    auto *composer = child<QPlainTextEdit>(pane.get(), u"composer"_qs);
    auto *send = child<QPushButton>(pane.get(), u"sendButton"_qs);

    // Blanks only: nothing goes out. The text sent next, once answered, is
    // the first the service had.
    composer->setPlainText(u"  \n "_qs);
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_FALSE(pane->isSending());

    // Baseline for the check below that a successful send is followed by a fresh capture, so the
    // user sees the effect of the command.
    const qsizetype capturesBefore = captures();
    composer->setPlainText(u" ls -la \nnext"_qs);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !pane->isSending() && !sends().isEmpty(); }));
    ASSERT_EQ(sends().size(), 1) << "the blank text was sent";
    // Text goes out exactly as typed, with its leading blank and inner line break; only the test
    // for blank text looks past white space. Enter is true for text and false for the named keys
    // below.
    EXPECT_EQ(sends()[0].body, R"({"target":"s:w","command":" ls -la \nnext","enter":true})");
    EXPECT_TRUE(composer->toPlainText().isEmpty());
    EXPECT_EQ(status(pane.get()), u"Sent to s:w"_qs);
    EXPECT_GT(captures(), capturesBefore);

    QMenu *keys = child<QToolButton>(pane.get(), u"specialKeys"_qs)->menu();
    QStringList labels;
    for (QAction *a : keys->actions())
        labels << a->text();
    // The order is part of the contract here, as the tests pick actions by index: 0 is Escape, 1
    // is Enter, 2 is the digit 1.
    EXPECT_EQ(labels, (QStringList{u"ESC senden"_qs, u"Enter / Submit"_qs, u"1 senden"_qs, u"2 senden"_qs,
                                   u"3 senden"_qs, u"y senden"_qs, u"n senden"_qs}));
    keys->actions().at(2)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !pane->isSending() && sends().size() == 2; }));
    // A named key travels as the command without Enter, so the digit is pressed and nothing is
    // submitted after it.
    EXPECT_EQ(sends()[1].body, R"({"target":"s:w","command":"1","enter":false})");
    EXPECT_EQ(status(pane.get()), u"Sent 1 to s:w"_qs);

    // A failure keeps the text and says why.
    fleet.on(u"POST"_qs, kSend, ScriptedReply::text("pane closed", 409));
    // Content differs from the first text, so the composer check after the failure cannot be met
    // by something left over.
    composer->setPlainText(u"echo hi"_qs);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !pane->isSending() && sends().size() == 3; }));
    EXPECT_EQ(composer->toPlainText(), u"echo hi"_qs);
    EXPECT_TRUE(status(pane.get()).startsWith(u"Send failed. "_qs));
    EXPECT_TRUE(pane->findChild<TmuxStatusLine *>()->isError());
    // The same failing reply also meets a named key. Its message carries the key's name, Escape,
    // and not the menu label.
    keys->actions().at(0)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !pane->isSending() && sends().size() == 4; }));
    EXPECT_TRUE(status(pane.get()).startsWith(u"Send Escape failed. "_qs));

    // The attempt is logged with the text's measures, never the text.
    const auto entries = reporter.uploadedEntries();
    // Takes the first matching entry, which belongs to the first text sent above. Entries without
    // an event read as an empty string and are skipped.
    const auto attempt = std::find_if(entries.begin(), entries.end(),
                                      [](const Json &e) { return e.value("event", "") == "send_attempt"; });
    ASSERT_NE(attempt, entries.end());
    EXPECT_EQ((*attempt)["extra"]["route"], "tmux_direct");
    // The text " ls -la \nnext" has 8 characters before the line break, the break itself and 4
    // after it: 8 + 1 + 4 = 13, on 2 lines.
    EXPECT_EQ((*attempt)["extra"]["content_length"], 13);
    EXPECT_EQ((*attempt)["extra"]["content_lines"], 2);
}

TEST_F(PaneFixture, ReturnBreaksTheLineCtrlReturnSendsAndTheSentLineShowsAtOnce)
{
    // The answer is slow enough to see the text before it arrives.
    ScriptedReply slow = ScriptedReply::json(R"({"ok":true})");
    // Long enough for the checks between the key press and the answer to see the "Sending" state.
    slow.delayMs = 1500;
    fleet.on(u"POST"_qs, kSend, slow);
    auto pane = makePane();
    // Key events go straight to the composer's own class, since how it treats Return with and
    // without Ctrl is what is tested.
    auto *composer = child<TmuxComposerEdit>(pane.get(), u"composer"_qs);
    composer->setFocus();

    QTest::keyClicks(composer, u"make"_qs);
    QTest::keyClick(composer, Qt::Key_Return);
    QTest::keyClicks(composer, u"test"_qs);
    EXPECT_EQ(composer->toPlainText(), u"make\ntest"_qs);
    EXPECT_FALSE(pane->isSending());
    EXPECT_TRUE(pane->lastSentText().isEmpty());

    // The send that follows, once answered, is the first the service had.
    QTest::keyClick(composer, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(pane->isSending());
    // A text of several lines is shown by its first line and an ellipsis: "make\ntest" becomes
    // "make …". The same short form is kept when "Sending" turns into "Sent".
    EXPECT_EQ(pane->lastSentText(), u"Sending: make \u2026"_qs);
    ASSERT_TRUE(waitUntil([&] { return !pane->isSending() && !sends().isEmpty(); }));
    ASSERT_EQ(sends().size(), 1) << "Return sent the line";
    EXPECT_EQ(sends()[0].body, R"({"target":"s:w","command":"make\ntest","enter":true})");
    EXPECT_EQ(pane->lastSentText(), u"Sent: make \u2026"_qs);
    EXPECT_TRUE(composer->toPlainText().isEmpty());

    // The keypad's Enter with Ctrl sends too; a failed send takes the line away.
    fleet.on(u"POST"_qs, kSend, ScriptedReply::text("pane closed", 409));
    composer->setPlainText(u"ls"_qs);
    QTest::keyClick(composer, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] { return !pane->isSending() && sends().size() == 2; }));
    // The echo line is set when a send starts, so a failed one has to remove it again. The text
    // itself stays in the composer for another try.
    EXPECT_TRUE(pane->lastSentText().isEmpty());
    EXPECT_EQ(composer->toPlainText(), u"ls"_qs);
}

TEST_F(PaneFixture, CoordinatorRouteUsesTheHookOnly)
{
    // Declared before the pane because the hook writes to it by reference; it then outlives the
    // pane that holds the hook.
    QStringList handed;
    TmuxPaneOptions options;
    options.onSendToCoordinator = [&](QString text, QString session, QString window,
                                      std::optional<QDateTime>) -> QCoro::Task<CoordinatorSendResult> {
        handed << text << session << window;
        co_return CoordinatorSendResult::sent;
    };
    auto pane = makePane(std::move(options));
    auto *composer = child<QPlainTextEdit>(pane.get(), u"composer"_qs);
    EXPECT_TRUE(composer->placeholderText().startsWith(u"Text to send to s:w"_qs));
    // The checkbox switches the route, and the placeholder follows at once, so the user can tell
    // where the text will go.
    child<QCheckBox>(pane.get(), u"sendToCoordinator"_qs)->setChecked(true);
    EXPECT_EQ(composer->placeholderText(), u"Message for the coordinator (with current UI context)"_qs);
    composer->setPlainText(u"status?"_qs);
    QTest::mouseClick(child<QPushButton>(pane.get(), u"sendButton"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !handed.isEmpty() && !pane->isSending(); }));
    // The hook gets the session and window apart, not joined as "s:w" like the request to the
    // pane.
    EXPECT_EQ(handed, (QStringList{u"status?"_qs, u"s"_qs, u"w"_qs}));
    // Guards against a double route: a text handed to the coordinator must not be typed into the
    // pane as well.
    EXPECT_TRUE(sends().isEmpty());
    EXPECT_EQ(status(pane.get()), u"Sent to coordinator"_qs);

    // Named keys still go to the pane.
    child<QToolButton>(pane.get(), u"specialKeys"_qs)->menu()->actions().at(1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
    EXPECT_EQ(sends()[0].body, R"({"target":"s:w","command":"Enter","enter":false})");
}

// A text whose send ended without an answer may have run: the failure says
// so in the page's language and stays until the user acts on it, and the
// same text goes again only once the user confirms it (to the coordinator
// it is looked up first).
TEST_F(PaneFixture, ATextThatMayHaveArrivedGoesAgainOnlyOnceTheUserConfirms)
{
    using halvo_pluggable_ui::PageLanguage;
    // Four passes: each route in each language. The service is shared by them, while the pane, the
    // hook and its counter are new in every pass.
    for (const bool toCoordinator : {false, true}) {
        for (const PageLanguage page : {PageLanguage::english, PageLanguage::german}) {
            const bool english = page == PageLanguage::english;
            SCOPED_TRACE(std::string(toCoordinator ? "to the coordinator" : "to the pane")
                         + (english ? ", English page" : ", German page"));
            language = page;
            // Shortens the waiting limits for this pass, so that the request gives up before the
            // 3000 ms answer below arrives. It has to be in place before the send.
            const platform::ScopedDefaultBounds quick({10s, 1s, 1s, 16 * 1024 * 1024});
            int handed = 0;
            std::optional<QDateTime> lookedFrom;
            TmuxPaneOptions options;
            // The first call fails with a timeout that carries its words in both languages, so the
            // page can pick one. The second call succeeds and keeps the time it was given.
            options.onSendToCoordinator = [&](QString, QString, QString,
                                              std::optional<QDateTime> since) -> QCoro::Task<CoordinatorSendResult> {
                if (++handed == 1)
                    throw platform::WordedError("timed out", platform::Words(u"Der Server hat nicht geantwortet."_qs,
                                                                             u"The server did not answer."_qs),
                                                true);
                lookedFrom = since;
                co_return CoordinatorSendResult::sent;
            };
            // Matters for the passes that send to the pane; with the coordinator chosen, the
            // exception thrown in the hook plays this part.
            ScriptedReply late = ScriptedReply::json(R"({"ok":true})");
            late.delayMs = 3000;
            fleet.on(u"POST"_qs, kSend, late);
            auto pane = makePane(std::move(options));
            child<QCheckBox>(pane.get(), u"sendToCoordinator"_qs)->setChecked(toCoordinator);
            auto *composer = child<QPlainTextEdit>(pane.get(), u"composer"_qs);
            auto *send = child<QPushButton>(pane.get(), u"sendButton"_qs);
            auto *line = pane->findChild<TmuxStatusLine *>();
            // The service still remembers sends of earlier passes, so this pass counts from here.
            const qsizetype before = sends().size();
            composer->setPlainText(u"make deploy"_qs);
            QTest::mouseClick(send, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return !pane->isSending() && line->isError(); }, 10s));
            // Swapped in once the first send has failed, so that the confirmed one is answered in
            // time and can succeed.
            fleet.on(u"POST"_qs, kSend, ScriptedReply::json(R"({"ok":true})"));
            const QString failed = status(pane.get());
            EXPECT_TRUE(failed.startsWith(english ? u"Send failed. "_qs : u"Senden fehlgeschlagen. "_qs)) << failed.toStdString();
            EXPECT_TRUE(failed.contains(english ? u"It may have arrived"_qs : u"vielleicht trotzdem angekommen"_qs))
                << failed.toStdString();
            // Each page looks for the other language's words: the German reason on the English
            // page, and the English prefix on the German one.
            EXPECT_FALSE(failed.contains(english ? u"Der Server"_qs : u"Send failed"_qs)) << "two languages: " << failed.toStdString();
            EXPECT_TRUE(line->staysUntilClosed());
            EXPECT_EQ(composer->toPlainText(), u"make deploy"_qs);

            // Counts attempts on the chosen route: calls of the hook for the coordinator, or
            // requests recorded since the baseline for the pane.
            const auto went = [&] { return toCoordinator ? handed : int(sends().size() - before); };
            EXPECT_EQ(went(), 1);

            // Send again: nothing goes, the user is asked.
            QTest::mouseClick(send, Qt::LeftButton);
            // The second click on an unchanged text must end in a question. The count stays at 1,
            // and the status line offers the action that confirms.
            EXPECT_FALSE(pane->isSending());
            EXPECT_EQ(went(), 1) << "sent again without asking";
            ASSERT_TRUE(line->actionButton()->isVisible());
            EXPECT_EQ(line->actionButton()->text(), english ? u"Send anyway"_qs : u"Trotzdem senden"_qs);
            EXPECT_TRUE(line->staysUntilClosed());

            // Confirmed: it goes once more.
            QTest::mouseClick(line->actionButton(), Qt::LeftButton);
            // An emptied composer marks success here; after the failure above, the text was still
            // there.
            ASSERT_TRUE(waitUntil([&] { return !pane->isSending() && composer->toPlainText().isEmpty(); }, 10s));
            EXPECT_EQ(went(), 2);
            // The time tells the hook from when on to look for the earlier text. Without it, the
            // second hand-over could not be told apart from a fresh message.
            if (toCoordinator)
                EXPECT_TRUE(lookedFrom.has_value()) << "sent to the coordinator again without looking";
        }
    }
}

TEST_F(PaneFixture, UploadGoesToThePaneFolderAndOffersItsPath)
{
    // The answer leaves out the path on purpose; the pane then shows "(?)" in its place and still
    // treats the upload as done.
    fleet.on(u"POST"_qs, kUpload, ScriptedReply::json(R"({"ok":true})"));
    auto pane = makePane();
    auto *composer = child<QPlainTextEdit>(pane.get(), u"composer"_qs);

    nextPick = TmuxPickedFile{u"notes.txt"_qs, QByteArray("hello"), {}};
    pane->chooseUpload(TmuxUploadSource::File);
    ASSERT_TRUE(waitUntil([&] { return status(pane.get()).startsWith(u"Hochgeladen"_qs); }));
    EXPECT_EQ(status(pane.get()), u"Hochgeladen: (?)"_qs);
    const auto uploads = fleet.requestsTo(u"POST"_qs, kUpload);
    ASSERT_EQ(uploads.size(), 1);
    // The folder is built from machine, session and window. It is decoded first, so the check does
    // not depend on how the slashes were encoded in the URL.
    EXPECT_EQ(uploads[0].query().queryItemValue(u"subpath"_qs, QUrl::FullyDecoded), u"tmux/m/s/w"_qs);
    EXPECT_TRUE(uploads[0].body.contains("notes.txt"));
    EXPECT_TRUE(uploads[0].body.contains("hello"));

    // The status stays until used; its action puts the path at the cursor.
    pause(150ms);
    EXPECT_EQ(status(pane.get()), u"Hochgeladen: (?)"_qs);
    composer->setPlainText(u"cat"_qs);
    // Setting the text leaves the cursor at the start, so without this move the path would be
    // inserted before "cat".
    composer->moveCursor(QTextCursor::End);
    QTest::mouseClick(pane->findChild<TmuxStatusLine *>()->actionButton(), Qt::LeftButton);
    // The inserted piece is the path and one closing blank, with none added in front: "cat" and
    // "(?) " give "cat(?) ". The cursor ends after it, ready for typing on.
    EXPECT_EQ(composer->toPlainText(), u"cat(?) "_qs);
    EXPECT_EQ(composer->textCursor().position(), composer->toPlainText().size());

    fleet.on(u"POST"_qs, kUpload, ScriptedReply::json(R"({"path":"/opt/projects/exchange/tmux/m/s/w/a.png"})"));
    // The second round has a reply with a path, whose file name must then appear in the status. It
    // also shows that the chosen source is passed on to the picker.
    nextPick = TmuxPickedFile{u"a.png"_qs, QByteArray("png"), {}};
    pane->chooseUpload(TmuxUploadSource::Gallery);
    ASSERT_TRUE(waitUntil([&] { return status(pane.get()).contains(u"a.png"_qs); }));
    EXPECT_EQ(pickedSources, (QList<TmuxUploadSource>{TmuxUploadSource::File, TmuxUploadSource::Gallery}));

    // A file that cannot be read is not sent.
    nextPick = TmuxPickedFile{u"gone.txt"_qs, std::nullopt, u"/nonexistent/gone.txt"_qs};
    pane->chooseUpload(TmuxUploadSource::File);
    ASSERT_TRUE(waitUntil([&] { return status(pane.get()) == u"Could not read the file."_qs; }));
    // Still the two uploads from before: the read failed first, so no request was made for the
    // missing file.
    EXPECT_EQ(fleet.requestsTo(u"POST"_qs, kUpload).size(), 2);
}

TEST_F(PaneFixture, AutoReloadIsRestoredAndNeverOverlapsACapture)
{
    // Stored before the pane is built, because the setting is restored from the preferences at
    // that point.
    platform.preferences->setValue(TmuxDisplaySettings::kAutoReloadKey, true);
    // Each capture takes longer than two ticks.
    fleet.on(u"GET"_qs, kCapture,
             ScriptedReply{200, {{"Content-Type", "application/json"}}, captureJson(u"slow"_qs), 3500});
    // Built by hand because makePane waits for the first capture to end, and this test has to look
    // while that capture is still open.
    auto pane = std::make_unique<TmuxPaneView>(services(), u"m"_qs, u"s"_qs, u"w"_qs);
    pane->show();
    EXPECT_TRUE(pane->autoReload());
    EXPECT_TRUE(child<QCheckBox>(pane.get(), u"autoReload"_qs)->isChecked());
    EXPECT_EQ(platform.preferences->value(TmuxDisplaySettings::kAutoReloadKey), QVariant(true));
    // Ends well inside the 3500 ms of the first capture. A timer that fetched regardless would
    // have made a second request by now.
    pause(2100ms);
    EXPECT_EQ(captures(), 1);
    EXPECT_EQ(pane->loadCount(), 1);
    // Once the first capture is answered, reloading must go on: skipping a tick may not stop the
    // timer for good. The limit leaves room for the 3500 ms delay.
    ASSERT_TRUE(waitUntil([&] { return captures() == 2; }, 8s));

    child<QCheckBox>(pane.get(), u"autoReload"_qs)->setChecked(false);
    EXPECT_FALSE(pane->autoReload());
    // Switching off is saved right away, not when the pane closes.
    EXPECT_EQ(platform.preferences->value(TmuxDisplaySettings::kAutoReloadKey), QVariant(false));
}

TEST_F(PaneFixture, StyleIsRestoredClampedAndSavedFromTheSheet)
{
    // Stored for session s with a size beyond the range and without colours. The size comes back
    // as the upper limit, 28, and the missing colours take their defaults.
    platform.preferences->setValue(TmuxDisplaySettings::styleKeyForAgent(u"s"_qs), uR"({"fontSize":40})"_qs);
    auto pane = makePane();
    EXPECT_EQ(pane->style(), (TmuxDisplayStyle{28, 0xFF69F0AE, 0xFF000000}));
    auto *snapshot = child<QPlainTextEdit>(pane.get(), u"snapshot"_qs);
    EXPECT_EQ(snapshot->font().pixelSize(), 28);
    EXPECT_EQ(snapshot->palette().color(QPalette::Base), QColor(0, 0, 0));

    QTest::mouseClick(child<QToolButton>(pane.get(), u"styleButton"_qs), Qt::LeftButton);
    auto *sheet = pane->findChild<TmuxStyleSheet *>();
    ASSERT_TRUE(sheet);
    // Swatches are named by their colour in hex with the alpha first, and the one matching the
    // current style is selected when the sheet opens.
    EXPECT_TRUE(child<TmuxSwatch>(sheet, u"swatch-FF69F0AE"_qs)->isSelected());
    child<QSlider>(sheet, u"fontSizeSlider"_qs)->setValue(14);
    EXPECT_EQ(child<QLabel>(sheet, u"fontSizeValue"_qs)->text(), u"14"_qs);
    // Searched within the background row, since a swatch's name holds just its colour and not what
    // the colour is applied to.
    child<TmuxSwatch>(sheet->findChild<QWidget *>(u"backgroundSwatches"_qs), u"swatch-FF002B36"_qs)->click();
    // Only the preview follows until a save.
    EXPECT_EQ(pane->style().fontSize, 28);
    QTest::mouseClick(child<QPushButton>(sheet, u"saveForAgent"_qs), Qt::LeftButton);
    EXPECT_EQ(pane->style(), (TmuxDisplayStyle{14, 0xFF69F0AE, 0xFF002B36}));
    EXPECT_EQ(snapshot->palette().color(QPalette::Base), QColor(0x00, 0x2B, 0x36));
    // The colours are stored as plain decimal numbers: 0xFF69F0AE is 4285132974 and 0xFF002B36 is
    // 4278201142. A change of this format would affect styles that users have already saved.
    EXPECT_EQ(platform.preferences->string(TmuxDisplaySettings::styleKeyForAgent(u"s"_qs)),
              uR"({"fontSize":14.0,"fontColor":4285132974,"bgColor":4278201142})"_qs);
    // Saving for one agent must leave the shared style key alone, or other panes would change with
    // it.
    EXPECT_FALSE(platform.preferences->contains(TmuxDisplaySettings::kStyleKey));
}

// A question's menu request goes into the pane once: while it is on its way
// the menus wait, and the request asked for again types nothing more.
TEST_F(PaneFixture, AMenuRequestAskedForAgainWhileItRunsIsTypedOnce)
{
    // One slot with one question. The heading "3." gives the number, while the widgets count from
    // 0, so its card is questionCard-0.
    fleet.on(u"GET"_qs, kOverlays,
             ScriptedReply::json(R"([{"slot_id":"main","title":"Datenbank","etag":"1",
               "markdown":"## 3. Which DB to use\n- [ ] Postgres\n- [ ] Sqlite"}])"));
    auto pane = makePane();
    auto *panel = child<TmuxOverlayPanel>(pane.get(), u"overlayPanel"_qs);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    QTest::mouseClick(child<QToolButton>(panel, u"overlayOpen"_qs), Qt::LeftButton);
    TmuxOverlayInteractiveSheet *sheet = nullptr;
    // The assignment inside the condition is intended: it keeps the sheet once found. The search
    // starts at the window because the sheet need not be a child of the pane.
    ASSERT_TRUE(waitUntil([&] { return (sheet = pane->window()->findChild<TmuxOverlayInteractiveSheet *>()); }));
    auto *menuButton = child<QToolButton>(child<QWidget>(sheet, u"questionCard-0"_qs), u"questionMenu"_qs);
    QAction *clarify = menuButton->menu()->actions().at(0);

    // Keeps the send open at the service until release, so the state in between can be checked
    // without relying on timing.
    fleet.holdWhere([](const testing::RecordedRequest &r) { return r.method == u"POST"_qs && r.path == kSend; });
    clarify->trigger();
    ASSERT_TRUE(waitUntil([&] { return fleet.held().size() == 1; }));
    EXPECT_FALSE(menuButton->isEnabled());
    // Triggered on the action itself, because a click on the disabled button would have no effect.
    // This reaches the guard behind the button.
    clarify->trigger();
    const qsizetype before = fleet.requests().size();
    fleet.release();
    ASSERT_TRUE(waitUntil([&] {
        return menuButton->isEnabled() && sheet->statusLine()->text() == u"The question is being expanded — stay tuned."_qs;
    }));
    // A request made after the answer has come back through the service too.
    testing::runTask(pane->loadSnapshot());
    // Proves that the extra capture really reached the service, so a second send would have had
    // its chance to be recorded before the count below.
    ASSERT_GT(fleet.requests().size(), before);
    EXPECT_EQ(sends().size(), 1);
    sheet->close();
}

TEST_F(PaneFixture, OverlayBannersOpenTheSheetWhoseAnswersGoToThePane)
{
    // The text before the first heading becomes the preamble. The numbered heading with list items
    // is question 0, and the one without number or options is question 1, which takes a free
    // answer.
    fleet.on(u"GET"_qs, kOverlays,
             ScriptedReply::json(R"([{"slot_id":"main","title":"Datenbank","etag":"1",
               "markdown":"Bitte *wählen*, siehe [Doku](https://docs.example.org/db).\n\n## 3. Which DB to use\n- [ ] **Postgres** — relational\n- [ ] Sqlite\n\n## Anmerkungen\nFrei."}])"));
    auto pane = makePane();
    auto *panel = child<TmuxOverlayPanel>(pane.get(), u"overlayPanel"_qs);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    ASSERT_TRUE(panel->findChild<QWidget *>(u"overlay-banner-main"_qs));

    QTest::mouseClick(child<QToolButton>(panel, u"overlayOpen"_qs), Qt::LeftButton);
    TmuxOverlayInteractiveSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = pane->window()->findChild<TmuxOverlayInteractiveSheet *>()); }));
    EXPECT_EQ(child<QLabel>(sheet, u"sheetTitle"_qs)->text(), u"Datenbank"_qs);
    // Preamble, bodies and options are markdown; a tapped link is shown, not opened.
    auto *preamble = child<halvo_pluggable_ui::MarkdownView>(sheet, u"overlayPreamble"_qs);
    EXPECT_TRUE(preamble->showsMarkup());
    EXPECT_TRUE(preamble->text().contains(u"<em>wählen</em>"_qs));
    EXPECT_TRUE(child<halvo_pluggable_ui::MarkdownView>(child<QWidget>(sheet, u"option-0-0"_qs), u"optionLabel"_qs)
                    ->text()
                    .contains(u"<strong>Postgres</strong>"_qs));
    // The signal is emitted directly, so the test does not depend on where the link is drawn in
    // the rendered text.
    emit preamble->linkActivated(u"https://docs.example.org/db"_qs);
    EXPECT_EQ(sheet->statusLine()->text(), u"Link: https://docs.example.org/db"_qs);
    EXPECT_TRUE(platform.urlOpener->opened.isEmpty());

    // An option with emphasis goes out without it, and so is not shown as chosen.
    QWidget *postgres = child<QWidget>(sheet, u"option-0-0"_qs);
    QTest::mouseClick(postgres, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1 && !sheet->isSending(0); }));
    // The command is the question's number, a colon and the option's name: from "**Postgres** —
    // relational" the marks and the explanation after the dash are dropped, which leaves "3:
    // Postgres".
    EXPECT_EQ(sends()[0].body, R"({"target":"s:w","command":"3: Postgres","enter":true})");
    EXPECT_EQ(sheet->statusLine()->text(), u"↪ Question 3: Postgres"_qs);
    EXPECT_EQ(sheet->lastAnswer(0), u"Postgres"_qs);
    EXPECT_FALSE(postgres->property("chosen").toBool());

    QWidget *sqlite = child<QWidget>(sheet, u"option-0-1"_qs);
    QTest::mouseClick(sqlite, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 2 && !sheet->isSending(0); }));
    // This option has no emphasis, so the sent answer equals its text and it is marked as chosen.
    EXPECT_TRUE(sqlite->property("chosen").toBool());
    EXPECT_EQ(child<QLabel>(child<QWidget>(sheet, u"questionCard-0"_qs), u"sentAnswer"_qs)->text(),
              u"Gesendet: Sqlite"_qs);

    // A question without number: the free answer alone, marks stripped; blanks send nothing.
    auto *field = child<QLineEdit>(child<QWidget>(sheet, u"questionCard-1"_qs), u"freeAnswer"_qs);
    // The answer sent next, once answered, is the third the service had.
    field->setText(u"   "_qs);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(sheet->isSending(1));
    // Blanks at the ends and the backticks are removed on sending, so the pane gets "mit cache".
    // The field keeps what was typed, as the check further down shows.
    field->setText(u" mit `cache` "_qs);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sends().size() >= 3 && !sheet->isSending(1); }));
    ASSERT_EQ(sends().size(), 3) << "the blank answer was sent";
    EXPECT_EQ(sends()[2].body, R"({"target":"s:w","command":"mit cache","enter":true})");
    EXPECT_EQ(sheet->statusLine()->text(), u"↪ mit cache"_qs);
    EXPECT_EQ(field->text(), u" mit `cache` "_qs);

    // The menu's requests are typed in as one line.
    child<QToolButton>(child<QWidget>(sheet, u"questionCard-0"_qs), u"questionMenu"_qs)->menu()->actions().at(1)
        ->trigger();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 4; }));
    // Parsed first and compared as text, with the expected wording taken from the function that
    // builds it, so a change of wording does not break this test.
    const Json nextSteps = Json::parse(sends()[3].body.toStdString());
    EXPECT_EQ(halvo_base::toQString(nextSteps["command"]), overlayNextStepsRequest(u"main"_qs, sheet->parsed().questions[0]));
    ASSERT_TRUE(waitUntil([&] { return sheet->statusLine()->text() == u"Preparing the next-steps RFV…"_qs; }));

    // A failed answer says so and keeps the last answer.
    fleet.on(u"POST"_qs, kSend, ScriptedReply::text("nope", 500));
    QTest::mouseClick(child<QWidget>(sheet, u"option-0-0"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 5 && !sheet->isSending(0); }));
    EXPECT_TRUE(sheet->statusLine()->text().startsWith(u"Send failed: "_qs));
    // The last successful answer to question 0 was Sqlite. The failed Postgres must not replace
    // it, and neither the free answer to question 1 nor the menu request has touched it.
    EXPECT_EQ(sheet->lastAnswer(0), u"Sqlite"_qs);
    sheet->close();

    // Dismissed, the panel takes no room until the etag changes.
    QTest::mouseClick(child<QToolButton>(panel, u"overlayDismiss"_qs), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    // Same slot, but etag "2" where "1" was dismissed: a dismissal holds for one version of the
    // content. The store is filled directly, so the panel has to react at once without a poll.
    store->syncPaneSlots(panel->paneKey(), {TmuxOverlayContent{u"Neu"_qs, {}, u"2"_qs, u"main"_qs}});
    EXPECT_TRUE(panel->isVisible());
}

// Renders the pane, the style sheet and an overlay sheet into PNG files. The images are not
// compared with anything; the test fails if one cannot be produced or saved.
TEST_F(PaneFixture, OffscreenPaneScreenshot)
{
    // A terminal screen with typical width and content. The appended rows of 60 box-drawing
    // characters frame a prompt, which shows in the picture whether such lines join up.
    const QString capture = uR"(agent@talvik:~/projects/halvo$ ctest --test-dir build -j3
Test project /home/agent/projects/halvo/build
    Start 1: halvo_base_tests
1/4 Test #1: halvo_base_tests .................   Passed    0.21 sec
    Start 2: kavra_admin_tests
2/4 Test #2: kavra_admin_tests ................   Passed    1.84 sec
    Start 3: kavra_admin_view_tests
3/4 Test #3: kavra_admin_view_tests ...........   Passed    6.02 sec
    Start 4: halvo_pluggable_ui_shell_tests
4/4 Test #4: halvo_pluggable_ui_shell_tests ...   Passed    3.15 sec

100% tests passed, 0 tests failed out of 4
agent@talvik:~/projects/halvo$ git status --short
 M kavra_admin/views/tmux_pane_view.cpp
?? kavra_admin/tests/tmux_pane_view_test.cpp
)"_qs + QString(60, QChar(0x2500)) + u"\n> \n"_qs + QString(60, QChar(0x2500)) + u"\n  ? for shortcuts\n"_qs;
    fleet.on(u"GET"_qs, kCapture, ScriptedReply::json(captureJson(capture)));
    // Two slots, so the picture shows several banners. The wait below looks for the second one,
    // which is the last in the list.
    fleet.on(u"GET"_qs, kOverlays,
             ScriptedReply::json(R"([{"slot_id":"main","title":"Welche Datenbank soll der Dienst nutzen?","etag":"1",
               "markdown":"## 1. DB\n- [ ] Postgres"},{"slot_id":"deploy","title":"Deploy freigeben","etag":"1"}])"));
    TmuxPaneOptions options;
    options.onSendToCoordinator = [](QString, QString, QString,
                                     std::optional<QDateTime>) -> QCoro::Task<CoordinatorSendResult> {
        co_return CoordinatorSendResult::sent;
    };
    auto pane = makePane(std::move(options));
    pane->resize(900, 640);
    ASSERT_TRUE(waitUntil([&] { return pane->findChild<QWidget *>(u"overlay-banner-deploy"_qs) != nullptr; }));
    child<QPlainTextEdit>(pane.get(), u"composer"_qs)->setPlainText(u"git diff --stat"_qs);
    // Lets pending layout and paint work finish before the grab, so the picture does not catch a
    // half-updated widget.
    ASSERT_TRUE(testing::drainEvents());

    // The folder comes from a macro set at build time. It has to be a string literal, as
    // QStringLiteral accepts nothing else.
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(pane->grab().save(folder + u"/tmux-pane.png"_qs));

    QTest::mouseClick(child<QToolButton>(pane.get(), u"styleButton"_qs), Qt::LeftButton);
    auto *styleSheet = pane->findChild<TmuxStyleSheet *>();
    ASSERT_TRUE(styleSheet);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(styleSheet->grab().save(folder + u"/tmux-style-sheet.png"_qs));
    styleSheet->close();

    fleet.on(u"GET"_qs, kOverlays,
             ScriptedReply::json(R"([{"slot_id":"main","title":"Datenbank","etag":"2",
               "markdown":"Der Dienst braucht einen Speicher.\n\n## 1. Which DB to use\nWir erwarten wenig Last.\n- [ ] Postgres — relational, bewährt\n- [ ] Sqlite - eingebettet, klein\n\n## Anmerkungen\nWas sonst noch wichtig ist."}])"));
    // Fetches once now and waits for the result, so the store holds the new question without
    // waiting for the next regular poll.
    testing::runTask(pane->overlayPoller()->fetchOnce());
    auto *panel = child<TmuxOverlayPanel>(pane.get(), u"overlayPanel"_qs);
    // The new reply lists a single slot, main, so the first entry is the one wanted. Each entry is
    // a pair whose second half is the content.
    TmuxOverlayContent content = store->activeSlotsForPane(panel->paneKey()).first().second;
    auto *sheet = panel->openSheet(content);
    sheet->resize(720, 640);
    // Answered first so that the picture shows a sent answer too. This relies on the fixture's
    // default reply, which accepts the send; the last answer is set after that.
    QTest::mouseClick(child<QWidget>(sheet, u"option-0-0"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->lastAnswer(0).has_value(); }));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(sheet->grab().save(folder + u"/tmux-overlay-sheet.png"_qs));
}

} // namespace
