#include "halvo_feedback/services/feedback_uploader.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/state/otp_auth.h"
#include "halvo_feedback/views/annotation_canvas.h"
#include "halvo_feedback/views/feedback_comment_dialog.h"
#include "halvo_feedback/views/feedback_login_dialog.h"
#include "halvo_feedback/views/halvo_feedback_overlay.h"
#include "halvo_feedback/views/review_screen.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "testing/closing_ways.h"
#include "testing/fake_http_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"
#include "testing/settled_by.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

using halvo_base::Json;
using namespace halvo_feedback;
using testing::jsonReply;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// The application under the overlay: records the keys that reach it.
class KeyRecorder final : public QWidget
{
public:
    explicit KeyRecorder(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"appContent"_qs);
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(0xE3, 0xF2, 0xFD));
        setPalette(palette);
        auto *column = new QVBoxLayout(this);
        auto *title = new QLabel(u"Machines"_qs, this);
        QFont font = title->font();
        font.setPointSize(20);
        title->setFont(font);
        column->addWidget(title);
        column->addWidget(new QLabel(u"talvik — 3 agents running\nparvel — idle"_qs, this));
        column->addStretch(1);
    }
    QList<QKeyCombination> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The modifier keys' own presses are not counted.
        if (event->key() == Qt::Key_F)
            keys.append(event->keyCombination());
    }
};

struct LogEntry
{
    QString source, event, message;
    Json extra;
};

struct OverlayRig
{
    testing::FakeHttpService service;
    QWidget window;
    KeyRecorder *content = nullptr;
    HalvoFeedbackOverlay *overlay = nullptr;
    std::optional<QString> appToken;
    QList<LogEntry> logs;

    explicit OverlayRig(QSize size = {1280, 800})
    {
        HalvoFeedbackConfig config;
        config.serviceUrl = service.baseUrl().toString();
        config.appId = u"halvo-ai-kavra"_qs;
        config.halvoAuthTokenProvider = [this] { return appToken; };
        config.log = [this](const QString &source, const QString &event, const QString &message, const Json &extra) {
            logs.append({source, event, message, extra});
        };
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        content = new KeyRecorder(nullptr);
        overlay = new HalvoFeedbackOverlay(config, content, nullptr, &window);
        overlay->setViewportSize([this] { return QSizeF(window.size()); });
        column->addWidget(overlay);
        window.resize(size);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        content->setFocus();
    }
    ~OverlayRig()
    {
        for (QDialog *dialog : window.findChildren<QDialog *>())
            delete dialog;
    }

    template <typename T>
    T *open() const
    {
        for (T *candidate : window.findChildren<T *>()) {
            if (candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }
    template <typename T>
    T *waitFor() const
    {
        T *found = nullptr;
        return waitUntil([&] { return (found = open<T>()) != nullptr; }) ? found : nullptr;
    }
    void scriptSignedIn()
    {
        appToken = u"app-session-token"_qs;
        service.on(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs, jsonReply({{"token", "fb-token"}}));
        service.on(u"POST"_qs, u"/api/reports"_qs, jsonReply({{"id", "rep-1"}}, 201));
        service.on(u"POST"_qs, u"/api/screenshots"_qs, jsonReply({{"id", "shot"}}, 201));
        service.on(u"PATCH"_qs, u"/api/reports/rep-1"_qs, ScriptedReply::empty(200));
    }
    void press(QWidget *target, Qt::KeyboardModifiers modifiers, Qt::Key key = Qt::Key_F)
    {
        QTest::keyClick(target, key, modifiers);
        ASSERT_TRUE(testing::drainEvents());
    }
    void click(QWidget *parent, const QString &name)
    {
        auto *button = parent->findChild<QAbstractButton *>(name);
        ASSERT_TRUE(button) << name.toStdString();
        // As a user clicks it (what a dialog's button closes is the user's).
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Triggers feedback, sends the comment and answers the review that opens
    // (null where none does).
    ReviewScreen *openReview()
    {
        overlay->onFeedbackTrigger();
        auto *comment = waitFor<FeedbackCommentDialog>();
        if (!comment)
            return nullptr;
        click(comment, u"feedbackSend"_qs);
        return waitUntil([&] { return overlay->reviewScreen() != nullptr; }) ? overlay->reviewScreen() : nullptr;
    }
    QList<Json> uploads() const
    {
        QList<Json> out;
        for (const auto &request : service.requestsTo(u"POST"_qs, u"/api/screenshots"_qs))
            out.append(halvo_base::parseJson(request.body).value_or(Json()));
        return out;
    }
    // The picture of the widget; an open review is drawn once its
    // screenshots have arrived from their decode.
    void save(QWidget *widget, const QString &name)
    {
        if (ReviewScreen *review = overlay ? overlay->reviewScreen() : nullptr)
            ASSERT_TRUE(waitUntil([&] { return review->picturesDecoded(); }));
        const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(widget->grab().save(folder + u"/"_qs + name + u".png"_qs));
    }
    // The window with its open dialogs drawn over it, as the user sees it.
    void saveScene(const QString &name)
    {
        QImage scene = window.grab().toImage();
        QPainter painter(&scene);
        for (QDialog *dialog : window.findChildren<QDialog *>()) {
            if (!dialog->isVisible())
                continue;
            const QPoint at = dialog->geometry().topLeft() - window.geometry().topLeft();
            painter.fillRect(scene.rect(), QColor(0, 0, 0, 60));
            painter.drawPixmap(at.x() < 0 || at.y() < 0 ? QPoint((scene.width() - dialog->width()) / 2,
                                                                (scene.height() - dialog->height()) / 2)
                                                        : at,
                               dialog->grab());
        }
        painter.end();
        const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(scene.save(folder + u"/"_qs + name + u".png"_qs));
    }
};

int triggers(const OverlayRig &rig)
{
    int count = 0;
    for (const LogEntry &entry : rig.logs)
        count += entry.event == u"no_halvo_auth_token"_qs;
    return count;
}

} // namespace

TEST(FeedbackOverlay, OnlyControlShiftFTriggersAndIsConsumed)
{
    OverlayRig rig;
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        bool triggers;
    } cases[] = {
        {Qt::ShiftModifier, false},
        {Qt::ControlModifier, false},
        {Qt::MetaModifier | Qt::ShiftModifier, false},
        {Qt::AltModifier | Qt::ShiftModifier, false},
        {Qt::ControlModifier | Qt::ShiftModifier, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.modifiers));
        rig.content->keys.clear();
        const int before = triggers(rig);
        rig.press(rig.content, c.modifiers);
        EXPECT_EQ(triggers(rig) - before, c.triggers ? 1 : 0);
        // Consumed exactly when it triggers; everything else reaches the application.
        EXPECT_EQ(rig.content->keys.size(), c.triggers ? 0 : 1);
    }
    // The login dialog is open now: the shortcut is still consumed and does nothing.
    auto *dialog = rig.waitFor<FeedbackLoginDialog>();
    ASSERT_TRUE(dialog);
    rig.saveScene(u"feedback-login-1280x800"_qs);
    EXPECT_TRUE(rig.overlay->state().dialogOpen);
    EXPECT_FALSE(rig.overlay->triggerDot()->isVisible());
    EXPECT_FALSE(rig.overlay->feedbackButton()->isVisible());
    rig.press(dialog->emailInput(), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(triggers(rig), 1);
    // The shortcut override is taken too, so no shortcut of the application fires.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    override.ignore();
    QApplication::sendEvent(dialog->emailInput(), &override);
    EXPECT_TRUE(override.isAccepted());
    EXPECT_EQ(dialog->emailInput()->text(), QString());
    EXPECT_EQ(rig.window.findChildren<FeedbackLoginDialog *>().size(), 1);
    // Escape is "Cancel": the dialog goes and the feedback button is back.
    rig.press(dialog->emailInput(), Qt::NoModifier, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !rig.open<FeedbackLoginDialog>(); }));
    EXPECT_FALSE(rig.overlay->state().dialogOpen);
    EXPECT_TRUE(rig.overlay->feedbackButton()->isVisible());
    // The dialog goes at once: a code asked for would have gone out before
    // this draft is answered, which is all the service has seen then.
    ASSERT_TRUE(testing::settledBy(rig.overlay->state().client().createDraftReport()));
    ASSERT_EQ(rig.service.requests().size(), 1);
    EXPECT_EQ(rig.service.requests().at(0).path, u"/api/reports"_qs);
    EXPECT_EQ(rig.logs[0].source, u"halvo_feedback.auth"_qs);
    EXPECT_EQ(rig.logs[0].message, u"halvoAuthTokenProvider returned null/empty — OTP dialog shown"_qs);
}

TEST(FeedbackOverlay, SignedInUserGoesStraightToTheCommentDialog)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    ScriptedReply slowExchange = jsonReply({{"token", "fb-token"}});
    slowExchange.delayMs = 200;
    rig.service.on(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs, slowExchange);
    EXPECT_TRUE(rig.overlay->triggerDot()->isVisible());
    rig.press(rig.content, Qt::ControlModifier | Qt::ShiftModifier);
    // A second trigger while the exchange runs is not queued.
    rig.overlay->onFeedbackTrigger();
    auto *comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(rig.window.findChildren<FeedbackCommentDialog *>().size(), 1);
    EXPECT_EQ(rig.service.requestsTo(u"POST"_qs, u"/api/reports"_qs).size(), 1);
    ASSERT_TRUE(comment);
    EXPECT_EQ(rig.window.findChildren<FeedbackLoginDialog *>().size(), 0);
    const auto exchange = rig.service.requestsTo(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs);
    ASSERT_EQ(exchange.size(), 1);
    EXPECT_EQ(exchange[0].header("Authorization"), QByteArray("Bearer app-session-token"));
    ASSERT_EQ(rig.logs.size(), 2);
    EXPECT_EQ(rig.logs[0].event, u"try_halvo_auth_start"_qs);
    EXPECT_EQ(rig.logs[0].message, u"attempting halvo-auth → feedback session exchange"_qs);
    EXPECT_EQ(rig.logs[0].extra, (Json{{"token_len", 17}}));
    EXPECT_EQ(rig.logs[1].event, u"try_halvo_auth_ok"_qs);
    for (const LogEntry &entry : rig.logs)
        EXPECT_FALSE(QString::fromStdString(entry.extra.dump()).contains(u"app-session"_qs));
    // The screenshot is the application at 1.5 pixels per point.
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(comment->png()));
    EXPECT_EQ(shot.size(), QSize(1920, 1200));
    rig.saveScene(u"feedback-comment-1280x800"_qs);

    // "Discard" (here by Escape, which asks first: the screenshot is the
    // user's) sends nothing.
    rig.press(comment->commentInput(), Qt::NoModifier, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; }));
    EXPECT_TRUE(rig.open<FeedbackCommentDialog>());
    // In the dialog's language.
    EXPECT_EQ(testing::dropQuestion()->findChild<QPushButton *>(u"dropInputStay"_qs)->text(), u"Stay");
    ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
    ASSERT_TRUE(waitUntil([&] { return !rig.open<FeedbackCommentDialog>(); }));
    EXPECT_TRUE(rig.overlay->feedbackButton()->isVisible());
    EXPECT_FALSE(rig.overlay->reviewButton()->isVisible());
    // The next comment, sent and answered, is the first screenshot the
    // service had: the discarded one went nowhere.
    ASSERT_TRUE(rig.openReview());
    ASSERT_TRUE(waitUntil([&] { return !rig.uploads().isEmpty(); }));
    EXPECT_EQ(rig.uploads().size(), 1) << "the discarded screenshot was sent";
}

TEST(FeedbackOverlay, OneTimeCodeDialogFollowsTheSignInStates)
{
    OverlayRig rig(QSize(800, 600));
    rig.service.onSequence(u"POST"_qs, u"/api/auth/request-code"_qs,
                           {ScriptedReply::empty(500), ScriptedReply::empty(200)});
    rig.service.onSequence(u"POST"_qs, u"/api/auth/verify-code"_qs,
                           {ScriptedReply::json(R"({"detail":"no"})", 401), jsonReply({{"token", "fb"}})});
    rig.service.on(u"POST"_qs, u"/api/reports"_qs, jsonReply({{"id", "rep-1"}}, 201));
    rig.appToken = QString(); // an empty token counts as none
    rig.overlay->onFeedbackTrigger();
    auto *dialog = rig.waitFor<FeedbackLoginDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(rig.service.requests().isEmpty());
    auto visibleButtons = [&] {
        QStringList names;
        for (auto *button : dialog->findChildren<QPushButton *>()) {
            if (button->isVisibleTo(dialog))
                names.append(button->text());
        }
        return names;
    };
    auto errorText = [&] {
        auto *error = dialog->findChild<QLabel *>(u"feedbackLoginError"_qs);
        return error->isVisibleTo(dialog) ? error->text() : QString();
    };
    EXPECT_EQ(visibleButtons(), (QStringList{u"Cancel"_qs, u"Send Code"_qs}));
    EXPECT_TRUE(dialog->emailInput()->isVisibleTo(dialog));
    rig.saveScene(u"feedback-login-800x600"_qs);

    // Blanks only: nothing is sent. The address sent next, once answered,
    // is the first request the server had.
    dialog->emailInput()->setText(u"   "_qs);
    rig.click(dialog, u"feedbackSendCode"_qs);

    dialog->emailInput()->setText(u" ada@example.org "_qs);
    rig.click(dialog, u"feedbackSendCode"_qs);
    EXPECT_TRUE(dialog->findChild<QWidget *>(u"feedbackEmailProgress"_qs)->isVisibleTo(dialog));
    ASSERT_TRUE(waitUntil([&] { return !errorText().isEmpty(); }));
    ASSERT_EQ(rig.service.requests().size(), 1) << "the blank address was sent";
    EXPECT_TRUE(rig.service.requests().first().body.contains("ada@example.org"));
    EXPECT_EQ(errorText(), u"Failed to send code. Check your email."_qs);
    EXPECT_EQ(visibleButtons(), (QStringList{u"Cancel"_qs, u"Send Code"_qs}));
    rig.click(dialog, u"feedbackSendCode"_qs);
    ASSERT_TRUE(waitUntil([&] { return dialog->codeInput()->isVisibleTo(dialog); }));
    EXPECT_EQ(dialog->findChild<QLabel *>(u"feedbackCodeSentTo"_qs)->text(), u"Code sent to ada@example.org"_qs);
    EXPECT_EQ(visibleButtons(), (QStringList{u"Cancel"_qs, u"Verify"_qs}));
    EXPECT_EQ(errorText(), QString());
    QTest::keyClicks(dialog->codeInput(), u"12345678"_qs);
    EXPECT_EQ(dialog->codeInput()->text(), u"123456"_qs);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"feedbackCodeCounter"_qs)->text(), u"6/6"_qs);
    rig.saveScene(u"feedback-login-code-800x600"_qs);

    // A wrong code: back to the e-mail step, address kept, error in red.
    rig.click(dialog, u"feedbackVerify"_qs);
    ASSERT_TRUE(waitUntil([&] { return !errorText().isEmpty(); }));
    EXPECT_EQ(errorText(), u"Invalid or expired code."_qs);
    EXPECT_TRUE(dialog->emailInput()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->emailInput()->text(), u" ada@example.org "_qs);
    EXPECT_EQ(visibleButtons(), (QStringList{u"Cancel"_qs, u"Send Code"_qs}));
    rig.click(dialog, u"feedbackSendCode"_qs);
    ASSERT_TRUE(waitUntil([&] { return dialog->codeInput()->isVisibleTo(dialog); }));
    rig.click(dialog, u"feedbackVerify"_qs);
    ASSERT_TRUE(waitUntil([&] { return !rig.open<FeedbackLoginDialog>(); }));
    const auto verify = rig.service.requestsTo(u"POST"_qs, u"/api/auth/verify-code"_qs);
    EXPECT_EQ(verify.last().body,
              QByteArray(R"({"email":"ada@example.org","code":"123456","app_id":"halvo-ai-kavra"})"));
    // 300 ms later the capture starts by itself (a coarse timer may fire
    // 5 % early).
    ASSERT_TRUE(rig.waitFor<FeedbackCommentDialog>());
    const auto reports = rig.service.requestsTo(u"POST"_qs, u"/api/reports"_qs);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports[0].header("Authorization"), QByteArray("Bearer fb"));
    EXPECT_GE(reports[0].receivedAtMs - verify.last().receivedAtMs, 285);
}

TEST(FeedbackOverlay, StaleSignInLeadsThroughTheLoginDialogAgain)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    rig.service.onSequence(u"POST"_qs, u"/api/reports"_qs,
                           {jsonReply({{"id", "rep-1"}}, 201), ScriptedReply::json(R"({"error":"expired"})", 401)});
    rig.overlay->onFeedbackTrigger();
    auto *comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    rig.click(comment, u"feedbackSend"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() != nullptr; }));
    rig.click(rig.overlay->reviewScreen(), u"reviewDiscard"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() == nullptr; }));
    EXPECT_EQ(rig.overlay->state().session().state(), SessionState::idle);
    EXPECT_TRUE(rig.overlay->feedbackButton()->isVisible());
    EXPECT_EQ(rig.overlay->feedbackButton()->property("count"), 0);

    // The next trigger needs a new report, which the service refuses.
    rig.overlay->onFeedbackTrigger();
    ASSERT_TRUE(rig.waitFor<FeedbackLoginDialog>());
    EXPECT_FALSE(rig.overlay->state().auth().isAuthenticated());
    EXPECT_FALSE(rig.overlay->state().client().hasToken());
}

// The review's close (×) drops the kept screenshots, their comments and the
// general feedback only once the user says so: with typed text or with a
// screenshot alone it asks, "Bleiben" keeps everything, "Verwerfen" drops it.
TEST(FeedbackOverlay, TheReviewsCloseAsksBeforeTheFeedbackGoes)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    ReviewScreen *review = rig.openReview();
    ASSERT_TRUE(review);
    ASSERT_TRUE(rig.overlay->state().session().hasScreenshots());
    for (const QString &typed : {u"Liste springt"_qs, QString()}) {
        SCOPED_TRACE(typed.isEmpty() ? "a screenshot kept" : "general feedback typed");
        review->generalInput()->clear();
        QTest::keyClicks(review->generalInput(), typed);
        rig.click(review, u"reviewClose"_qs);
        ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; })) << "closed without asking";
        ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
        EXPECT_EQ(rig.overlay->reviewScreen(), review);
        EXPECT_EQ(review->generalInput()->toPlainText(), typed);
        EXPECT_TRUE(rig.overlay->state().session().hasScreenshots());
    }
    rig.click(review, u"reviewClose"_qs);
    ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
    EXPECT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() == nullptr; }));
    EXPECT_FALSE(rig.overlay->state().session().hasScreenshots());
}

// "Discard" says what it drops: the review goes at once with what was typed
// into it, no second question, and nothing typed goes unsaid.
TEST(FeedbackOverlay, TheReviewsDiscardDropsItsTextWithoutASecondQuestion)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    testing::TypedDropWatch drops;
    QPointer<ReviewScreen> review = rig.openReview();
    ASSERT_TRUE(review);
    QTest::keyClicks(review->generalInput(), u"Liste springt"_qs);
    rig.click(review, u"reviewDiscard"_qs);
    EXPECT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() == nullptr; }));
    EXPECT_EQ(testing::dropQuestion(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(review);
    EXPECT_EQ(drops.dropped(), QStringList());
}

TEST(FeedbackOverlay, CaptureUploadReviewAndSubmit)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    ScriptedReply slowSubmit = ScriptedReply::empty(200);
    slowSubmit.delayMs = 300;
    rig.service.onSequence(u"PATCH"_qs, u"/api/reports/rep-1"_qs, {ScriptedReply::empty(500), slowSubmit});
    rig.save(rig.overlay, u"feedback-dot-1280x800"_qs);

    // First screenshot: "Save & Capture More" with an empty comment.
    rig.overlay->onFeedbackTrigger();
    auto *comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    rig.click(comment, u"feedbackSaveMore"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->state().session().screenshotCount() == 1; }));
    EXPECT_TRUE(rig.overlay->reviewButton()->isVisible());
    EXPECT_EQ(static_cast<QPushButton *>(rig.overlay->reviewButton())->text(), u"Review (1)"_qs);
    EXPECT_EQ(rig.overlay->feedbackButton()->property("count"), 1);
    EXPECT_FALSE(rig.overlay->triggerDot()->isVisible());
    const QRect review = rig.overlay->reviewButton()->geometry();
    EXPECT_EQ(rig.overlay->width() - review.right() - 1, 24);
    EXPECT_EQ(rig.overlay->height() - review.bottom() - 1, 24);
    rig.save(rig.overlay, u"feedback-mode-1280x800"_qs);

    // Second: annotated, then "Send", which opens the review.
    rig.overlay->onFeedbackTrigger();
    comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    const QByteArray captured = comment->png();
    QTest::keyClicks(comment->commentInput(), u"  Button cut off  "_qs);
    rig.click(comment, u"feedbackAnnotate"_qs);
    AnnotationCanvas *page = comment->annotationPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->isDecoded(); }));
    page->drawingArea()->repaint();
    const QPointF offset = page->displayOffset();
    page->dragStart(offset + QPointF(100, 100));
    for (int i = 1; i <= 20; ++i)
        page->dragUpdate(offset + QPointF(100 + i * 12, 100 + i * 6));
    page->dragEnd();
    rig.saveScene(u"feedback-annotation-1280x800"_qs);
    page->finishAnnotating();
    ASSERT_TRUE(waitUntil([&] { return comment->png() != captured; }));
    rig.click(comment, u"feedbackSend"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() != nullptr; }));
    ReviewScreen *screen = rig.overlay->reviewScreen();
    const auto uploads = rig.uploads();
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0]["sequence_index"], 0);
    EXPECT_EQ(uploads[0]["comment"], "");
    EXPECT_EQ(uploads[1]["sequence_index"], 1);
    EXPECT_EQ(uploads[1]["comment"], "Button cut off");
    EXPECT_EQ(uploads[1]["report_id"], "rep-1");
    // The annotated bytes went up, as standard base64.
    EXPECT_EQ(QByteArray::fromStdString(uploads[1]["image_base64"].get<std::string>()),
              rig.overlay->state().session().screenshots()[1].png.toBase64());
    EXPECT_NE(rig.overlay->state().session().screenshots()[1].png, captured);

    // The review: title, page dots and the comment label follow the pages.
    EXPECT_FALSE(rig.overlay->reviewButton()->isVisible());
    EXPECT_EQ(screen->findChild<QLabel *>(u"reviewTitle"_qs)->text(), u"Review Feedback (2)"_qs);
    auto *dots = screen->findChild<QWidget *>(u"reviewPageDots"_qs);
    EXPECT_TRUE(dots->isVisible());
    EXPECT_EQ(dots->property("count"), 2);
    auto *label = screen->findChild<QLabel *>(u"reviewCommentLabel"_qs);
    EXPECT_EQ(label->text(), u"Comment for screenshot 1"_qs);
    screen->setCurrentIndex(1);
    EXPECT_EQ(label->text(), u"Comment for screenshot 2"_qs);
    EXPECT_EQ(screen->commentInput(1)->toPlainText(), u"Button cut off"_qs);
    rig.save(rig.overlay, u"feedback-review-1280x800"_qs);
    // Edited on the review: the session's copy only.
    screen->commentInput(1)->setPlainText(u"edited here"_qs);
    EXPECT_EQ(rig.overlay->state().session().screenshots()[1].comment, u"edited here"_qs);

    // A failed submission keeps the screen with everything entered.
    rig.click(screen, u"reviewSubmit"_qs);
    ASSERT_TRUE(waitUntil([&] { return !screen->isSubmitting(); }));
    auto *bar = halvo_pluggable_ui::MessageBar::current(rig.overlay);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), u"Failed to submit report"_qs);
    EXPECT_EQ(rig.overlay->reviewScreen(), screen);
    const auto first = rig.service.requestsTo(u"PATCH"_qs, u"/api/reports/rep-1"_qs);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].body, QByteArray(R"({"viewport_width":1280,"viewport_height":800})"));

    // Again with a general comment: buttons disabled while it runs, the close control not.
    screen->generalInput()->setPlainText(u"Overall fine"_qs);
    rig.click(screen, u"reviewSubmit"_qs);
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"reviewDiscard"_qs)->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"reviewSubmit"_qs)->isEnabled());
    EXPECT_EQ(screen->findChild<QPushButton *>(u"reviewSubmit"_qs)->text(), QString());
    EXPECT_TRUE(screen->findChild<QToolButton *>(u"reviewClose"_qs)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() == nullptr; }));
    const auto second = rig.service.requestsTo(u"PATCH"_qs, u"/api/reports/rep-1"_qs);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[1].body,
              QByteArray(R"({"global_comment":"Overall fine","viewport_width":1280,"viewport_height":800})"));
    bar = halvo_pluggable_ui::MessageBar::current(rig.overlay);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), u"Feedback submitted! Thank you."_qs);
    EXPECT_TRUE(rig.overlay->triggerDot()->isVisible());
    EXPECT_FALSE(rig.overlay->feedbackButton()->isVisible());
    EXPECT_EQ(rig.overlay->state().session().state(), SessionState::idle);
    for (const auto &request : rig.service.requests())
        EXPECT_FALSE(request.body.contains("edited here"));
}

// The review lies over the page: its ground and its text fields are
// opaque, so the page under them never shows through, whatever colour it is.
TEST(FeedbackOverlay, NothingOfThePageShowsThroughTheReview)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    rig.content->setAutoFillBackground(true);
    ReviewScreen *review = rig.openReview();
    ASSERT_TRUE(review);
    auto *general = review->findChild<QPlainTextEdit *>(u"reviewGeneralInput"_qs);
    ASSERT_TRUE(general);
    QCoreApplication::processEvents();
    // Points on the review's ground and inside its field, in window pixels.
    const QList<QPoint> points{review->mapTo(&rig.window, QPoint(4, review->height() / 2)),
                               general->mapTo(&rig.window, QPoint(general->width() / 2, general->height() - 6)),
                               general->mapTo(&rig.window, QPoint(general->width() - 12, general->height() / 2))};
    const auto sample = [&](const QColor &page) {
        QPalette palette = rig.content->palette();
        palette.setColor(QPalette::Window, page);
        rig.content->setPalette(palette);
        rig.content->update();
        QCoreApplication::processEvents();
        const QImage image = rig.window.grab().toImage();
        QList<QRgb> pixels;
        for (const QPoint &point : points)
            pixels << image.pixel(point * image.devicePixelRatio());
        return pixels;
    };
    const QList<QRgb> overRed = sample(Qt::red);
    const QList<QRgb> overGreen = sample(Qt::green);
    for (int i = 0; i < points.size(); ++i)
        EXPECT_EQ(QColor(overRed.at(i)).name(), QColor(overGreen.at(i)).name()) << "point " << i;
    rig.save(&rig.window, u"feedback-review-opaque-1280x800"_qs);
}

// The review's fields and buttons keep a readable width on a wide window,
// and fill a small one; the window shrinking back leaves them whole.
TEST(FeedbackOverlay, TheReviewFormKeepsAReadableWidth)
{
    OverlayRig rig(QSize(1920, 1080));
    rig.scriptSignedIn();
    ReviewScreen *review = rig.openReview();
    ASSERT_TRUE(review);
    const QStringList parts{u"reviewGeneralInput"_qs, u"reviewCommentInput0"_qs, u"reviewDiscard"_qs,
                            u"reviewSubmit"_qs};
    for (const QSize size : {QSize(1920, 1080), QSize(1000, 768), QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        rig.window.resize(size);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QRect room = review->rect().adjusted(16, 0, -16, 0);
        const int measure = std::min(room.width(), halvo_pluggable_ui::kReadableWidth);
        for (const QString &name : parts) {
            auto *part = review->findChild<QWidget *>(name);
            ASSERT_TRUE(part) << name.toStdString();
            const QRect at(part->mapTo(review, QPoint(0, 0)), part->size());
            EXPECT_TRUE(room.contains(at)) << name.toStdString();
            EXPECT_LE(at.width(), measure) << name.toStdString();
        }
        // The general field takes the measure; the buttons share it.
        EXPECT_GE(review->findChild<QWidget *>(u"reviewGeneralInput"_qs)->width(), measure - 1);
        EXPECT_LE(review->findChild<QWidget *>(u"reviewSubmit"_qs)->width(), measure / 2);
        rig.save(&rig.window, u"feedback-review-%1x%2"_qs.arg(size.width()).arg(size.height()));
    }
}

TEST(FeedbackOverlay, ReviewRoundsTheViewportAndLongPressLeavesFeedbackMode)
{
    OverlayRig rig(QSize(800, 600));
    rig.scriptSignedIn();
    rig.overlay->setViewportSize([] { return QSizeF(640.5, 480.4); });
    rig.overlay->onFeedbackTrigger();
    auto *comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    rig.saveScene(u"feedback-comment-800x600"_qs);
    rig.click(comment, u"feedbackAnnotate"_qs);
    AnnotationCanvas *page = comment->annotationPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->isDecoded(); }));
    page->drawingArea()->repaint();
    page->dragStart(page->displayOffset() + QPointF(300, 40));
    for (int i = 1; i <= 12; ++i)
        page->dragUpdate(page->displayOffset() + QPointF(300 + 30 * std::sin(i / 2.0), 40 + i * 8));
    page->dragEnd();
    rig.saveScene(u"feedback-annotation-800x600"_qs);
    const QByteArray before = comment->png();
    page->cancel(); // "Cancel" after drawing keeps the dialog's bytes
    EXPECT_EQ(comment->png(), before);
    rig.click(comment, u"feedbackSaveMore"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->reviewButton()->isVisible(); }));

    // A long press on the feedback button: dot back, session kept.
    QWidget *button = rig.overlay->feedbackButton();
    EXPECT_EQ(button->geometry().topLeft() + QPoint(4, 8), QPoint(16, 100));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(24, 28));
    // Held until the long press has taken the overlay back to its dot.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->triggerDot()->isVisible(); }));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(24, 28));
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(rig.overlay->reviewButton()->isVisible());
    EXPECT_TRUE(rig.overlay->triggerDot()->isVisible());
    EXPECT_EQ(rig.overlay->state().session().screenshotCount(), 1);
    const QRect dot = rig.overlay->triggerDot()->geometry();
    EXPECT_EQ(dot.size(), QSize(44, 44));
    EXPECT_EQ(dot.top(), 50);
    EXPECT_EQ(dot.center().x(), 800 / 2 - 1);
    rig.save(rig.overlay, u"feedback-dot-800x600"_qs);

    // A tap on the dot: the same report goes on.
    QTest::mouseClick(rig.overlay->triggerDot(), Qt::LeftButton, {}, QPoint(22, 22));
    comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    rig.click(comment, u"feedbackSend"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() != nullptr; }));
    EXPECT_EQ(rig.service.requestsTo(u"POST"_qs, u"/api/reports"_qs).size(), 1);
    EXPECT_EQ(rig.uploads().last()["sequence_index"], 1);
    rig.save(rig.overlay, u"feedback-review-800x600"_qs);
    rig.click(rig.overlay->reviewScreen(), u"reviewSubmit"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() == nullptr; }));
    EXPECT_EQ(rig.service.requestsTo(u"PATCH"_qs, u"/api/reports/rep-1"_qs)[0].body,
              QByteArray(R"({"viewport_width":641,"viewport_height":480})"));
}

TEST(FeedbackOverlay, FailuresEndInARedMessage)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    rig.service.on(u"POST"_qs, u"/api/screenshots"_qs, ScriptedReply::empty(500));
    rig.overlay->onFeedbackTrigger();
    auto *comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    rig.click(comment, u"feedbackSend"_qs);
    ASSERT_TRUE(waitUntil([&] { return halvo_pluggable_ui::MessageBar::current(rig.overlay) != nullptr; }));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(rig.overlay)->text(), u"Failed to upload screenshot"_qs);
    EXPECT_EQ(rig.overlay->reviewScreen(), nullptr);
    EXPECT_EQ(rig.overlay->state().session().screenshotCount(), 0);

    // A refused exchange: silently to the login dialog.
    OverlayRig other;
    other.service.on(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs, ScriptedReply::empty(401));
    other.appToken = u"app"_qs;
    other.overlay->onFeedbackTrigger();
    ASSERT_TRUE(other.waitFor<FeedbackLoginDialog>());
    EXPECT_EQ(other.logs.last().event, u"try_halvo_auth_failed"_qs);
    EXPECT_EQ(other.logs.last().message, u"exchange failed — falling back to OTP dialog"_qs);
    EXPECT_TRUE(other.logs.last().extra.is_null());
}

TEST(FeedbackOverlay, ABuiltAgainOverlayKeepsItsState)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    rig.overlay->onFeedbackTrigger();
    auto *comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    rig.click(comment, u"feedbackSaveMore"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->state().session().screenshotCount() == 1; }));
    auto state = rig.overlay->sharedState();
    delete rig.overlay;
    HalvoFeedbackConfig same;
    auto *again = new HalvoFeedbackOverlay(same, new QWidget, nullptr, &rig.window, state);
    again->resize(rig.window.size());
    again->show();
    EXPECT_TRUE(again->feedbackButton()->isVisible());
    EXPECT_EQ(again->feedbackButton()->property("count"), 1);
    EXPECT_TRUE(again->state().auth().isAuthenticated());
    EXPECT_EQ(again->state().config().serviceUrl, rig.service.baseUrl().toString());
    // The next capture joins the same report with the next index.
    again->onFeedbackTrigger();
    comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    rig.click(comment, u"feedbackSaveMore"_qs);
    ASSERT_TRUE(waitUntil([&] { return again->state().session().screenshotCount() == 2; }));
    EXPECT_EQ(rig.uploads().last()["sequence_index"], 1);
    EXPECT_EQ(rig.service.requestsTo(u"POST"_qs, u"/api/reports"_qs).size(), 1);
    rig.overlay = again;
}

// Feedback collected and not yet sent is the user's work wherever the review
// is: while "Review (n)" shows, the program's end asks about it in English
// and names it; a review built again (a new theme) shows the general
// feedback typed into it, still the user's; discarded, nothing is left.
TEST(FeedbackOverlay, CollectedFeedbackIsTheUsersWorkAndOutlivesARebuiltReview)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    auto *work = new halvo_pluggable_ui::UnsavedWork(&rig.window);
    rig.overlay->onFeedbackTrigger();
    auto *comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    rig.click(comment, u"feedbackSaveMore"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->state().session().screenshotCount() == 1; }));
    ASSERT_TRUE(work->find(u"feedback:review"_qs)) << "collected feedback is nobody's work";
    halvo_pluggable_ui::quitAfterAsking(&rig.window);
    ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; })) << "ended without asking";
    EXPECT_EQ(testing::dropQuestion()->findChild<QLabel *>(u"dropInputText"_qs)->text(),
              u"What you typed on “Review Feedback (1)” will be lost."_qs);
    ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
    ASSERT_TRUE(rig.window.isVisible());

    rig.overlay->openReview();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() != nullptr; }));
    QTest::keyClicks(rig.overlay->reviewScreen()->generalInput(), u"Liste springt"_qs);
    auto state = rig.overlay->sharedState();
    delete rig.overlay;
    rig.overlay = new HalvoFeedbackOverlay(HalvoFeedbackConfig{}, new QWidget, nullptr, &rig.window, state);
    rig.overlay->resize(rig.window.size());
    rig.overlay->show();
    ReviewScreen *review = rig.overlay->reviewScreen();
    ASSERT_TRUE(review);
    EXPECT_EQ(review->generalInput()->toPlainText(), u"Liste springt"_qs) << "the general feedback went";
    EXPECT_TRUE(halvo_pluggable_ui::isTyped(review->generalInput()));

    // Its own close asks in its language.
    rig.click(review, u"reviewClose"_qs);
    ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; }));
    EXPECT_EQ(testing::dropQuestion()->windowTitle(), u"Discard what you typed?"_qs);
    ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
    EXPECT_TRUE(waitUntil([&] { return rig.overlay->reviewScreen() == nullptr; }));
    EXPECT_TRUE(work->isEmpty());
}

// The dot, the feedback button and "Review (n)" sit where they cover no
// control of the page: on their own places while those are free, elsewhere
// when a page puts a control there, also one that comes after they were
// placed. A control the user dragged one onto stays covered.
// The dot reads the same whatever it lies on: a page bar in the accent's
// own orange, a light page, a dark one.
TEST(FeedbackOverlay, TheDotLooksTheSameOnEveryGround)
{
    OverlayRig rig;
    QWidget *dot = rig.overlay->triggerDot();
    ASSERT_TRUE(waitUntil([&] { return dot->isVisible(); }));
    const QPoint centre = dot->geometry().center();
    // Inside the ring, beside the icon.
    const QPoint sample = centre + QPoint(-10, 0);
    QStringList seen;
    for (const QColor ground : {QColor(0xF8, 0xF9, 0xFF), QColor(0xE8, 0x5D, 0x0C), QColor(0x1B, 0x1B, 0x1F)}) {
        SCOPED_TRACE(ground.name().toStdString());
        rig.content->setAutoFillBackground(true);
        QPalette palette = rig.content->palette();
        palette.setColor(QPalette::Window, ground);
        rig.content->setPalette(palette);
        QApplication::processEvents();
        ASSERT_EQ(dot->geometry().center(), centre);
        const QImage picture = rig.window.grab().toImage();
        ASSERT_EQ(picture.pixelColor(0, picture.height() - 1), ground) << "the ground is not painted";
        seen << picture.pixelColor(sample).name();
    }
    EXPECT_EQ(seen[1].toStdString(), seen[0].toStdString());
    EXPECT_EQ(seen[2].toStdString(), seen[0].toStdString());
}

TEST(FeedbackOverlay, FloatingControlsCoverNoControlOfThePage)
{
    OverlayRig rig;
    rig.scriptSignedIn();
    rig.overlay->onFeedbackTrigger();
    auto *comment = rig.waitFor<FeedbackCommentDialog>();
    ASSERT_TRUE(comment);
    rig.click(comment, u"feedbackSaveMore"_qs);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->reviewButton()->isVisible(); }));
    // Feedback mode with one screenshot: the button and "Review (1)"; the
    // dot comes back when feedback mode ends.
    const QList<QWidget *> floating{rig.overlay->feedbackButton(), rig.overlay->reviewButton()};
    const QRect buttonHome = rig.overlay->feedbackButton()->geometry();
    const QRect reviewHome = rig.overlay->reviewButton()->geometry();

    struct Case
    {
        const char *name;
        QRect control; // in the page's coordinates
    };
    const Case cases[] = {
        {"a rail entry under the feedback button", QRect(0, 92, 72, 60)},
        {"a send button under the review button", reviewHome.adjusted(-30, -10, 10, 10)},
        {"a tab bar across the top and the side", QRect(0, 80, 1280, 48)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *control = new QPushButton(u"Control"_qs, rig.content);
        control->setGeometry(c.control);
        control->show();
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *widget : floating) {
                if (widget->geometry().intersects(c.control))
                    return false;
            }
            return true;
        }));
        EXPECT_FALSE(rig.overlay->feedbackButton()->geometry().intersects(rig.overlay->reviewButton()->geometry()));
        delete control;
        // The page without it: back on their own places.
        ASSERT_TRUE(waitUntil([&] {
            return rig.overlay->feedbackButton()->geometry() == buttonHome
                   && rig.overlay->reviewButton()->geometry() == reviewHome;
        }));
    }

    // The dot: its place at the top centre holds a search field.
    const int centre = rig.overlay->width() / 2;
    auto *search = new QLineEdit(rig.content);
    search->setGeometry(centre - 150, 40, 300, 40);
    search->show();
    QWidget *button = rig.overlay->feedbackButton();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(24, 28));
    // Held until the long press has taken the overlay back to its dot.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->triggerDot()->isVisible(); }));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(24, 28));
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->triggerDot()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !rig.overlay->triggerDot()->geometry().intersects(search->geometry()); }));

    // Dragged onto the field by the user, the dot stays there.
    QWidget *dot = rig.overlay->triggerDot();
    const QPoint grip(22, 22);
    const QPointF startGlobal = dot->mapToGlobal(QPointF(grip));
    QTest::mousePress(dot, Qt::LeftButton, {}, grip);
    const QPoint target = search->geometry().center() - dot->pos() - grip;
    for (int i = 1; i <= 4; ++i) {
        const QPointF global = startGlobal + QPointF(target) * i / 4.0;
        QMouseEvent move(QEvent::MouseMove, dot->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(dot, &move);
    }
    QTest::mouseRelease(dot, Qt::LeftButton, {}, dot->mapFromGlobal(startGlobal + QPointF(target)).toPoint());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(dot->geometry().intersects(search->geometry()));
}
