#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_feedback/services/feedback_uploader.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/views/feedback_comment_dialog.h"
#include "halvo_feedback/views/halvo_feedback_overlay.h"
#include "halvo_feedback/longpress/global_long_press_feedback.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"

#include <QFontInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_feedback::FeedbackCommentDialog;
using halvo_feedback::HalvoFeedbackOverlay;
using testing::jsonReply;

namespace {

FeedbackCommentDialog *openCommentDialog(QWidget &window)
{
    FeedbackCommentDialog *found = nullptr;
    testing::waitUntil([&] {
        for (auto *dialog : window.findChildren<FeedbackCommentDialog *>()) {
            if (dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

} // namespace

// The application of a signed-in user in a shown window, its feedback
// service a loopback server.
class FeedbackPlacement : public ::testing::Test
{
protected:
    FeedbackPlacement()
    {
        service.on(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs, jsonReply({{"token", "fb"}}));
        service.on(u"POST"_qs, u"/api/reports"_qs, jsonReply({{"id", "r1"}}, 201));
        service.on(u"POST"_qs, u"/api/screenshots"_qs, jsonReply({{"id", "s"}}, 201));
        auto session = std::make_shared<HalvoAuthSession>(platform.keyStore);
        session->signIn({u"u1"_qs, u"ada@example.org"_qs, std::nullopt}, u"session-token"_qs);
        HalvoAppDeps deps;
        deps.clipboard = platform.clipboard;
        deps.fontPrefs = &fontPrefs;
        deps.session = session;
        deps.feedbackUrl = service.baseUrl().toString();
        root = std::make_unique<HalvoApp>(std::move(deps));
        app = root->build(&window);
        window.setCentralWidget(app);
        window.resize(1000, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    testing::FakeHttpService service;
    platform::FakePlatform platform;
    FontPrefsService fontPrefs;
    std::unique_ptr<HalvoApp> root;
    QMainWindow window;
    halvo_pluggable_ui::PluggableApp *app = nullptr;
};

TEST_F(FeedbackPlacement, OverlayWrapsPagesAndChatAndOutlivesARebuild)
{

    auto *overlay = app->findChild<HalvoFeedbackOverlay *>();
    ASSERT_TRUE(overlay);
    // The shell with its pages and chat panel is inside what screenshots show.
    EXPECT_TRUE(overlay->captureBoundary()->isAncestorOf(app->shell()));

    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    FeedbackCommentDialog *comment = openCommentDialog(window);
    ASSERT_TRUE(comment);
    EXPECT_EQ(service.requestsTo(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs)[0].header("Authorization"),
              QByteArray("Bearer session-token"));
    EXPECT_EQ(service.requestsTo(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs)[0].body,
              QByteArray(R"({"app_id":"halvo-ai-kavra"})"));
    comment->findChild<QPushButton *>(u"feedbackSaveMore"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return root->feedbackState()->session().screenshotCount() == 1; }));

    // A change of theme builds the views again: a new overlay, the same state.
    QPointer<HalvoFeedbackOverlay> first(overlay);
    app->theme().setPortalColorScheme(1);
    QApplication::processEvents();
    auto *rebuilt = app->findChild<HalvoFeedbackOverlay *>();
    ASSERT_TRUE(rebuilt);
    app->theme().setPortalColorScheme(2);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    rebuilt = app->findChild<HalvoFeedbackOverlay *>();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(&rebuilt->state(), root->feedbackState());
    EXPECT_TRUE(rebuilt->feedbackButton()->isVisible());
    EXPECT_TRUE(rebuilt->reviewButton()->isVisible());
    EXPECT_EQ(app->findChildren<HalvoFeedbackOverlay *>().size(), 1);

    // Still one trigger per shortcut, into the same report.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    comment = openCommentDialog(window);
    ASSERT_TRUE(comment);
    comment->findChild<QPushButton *>(u"feedbackSaveMore"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return root->feedbackState()->session().screenshotCount() == 2; }));
    EXPECT_EQ(service.requestsTo(u"POST"_qs, u"/api/reports"_qs).size(), 1);
    EXPECT_EQ(service.requestsTo(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs).size(), 1);
}

// A page pushed over the shell (a detail, a settings page, the terminal) is
// inside the wrapper as much as the shell's own pages: the shortcut, the
// text scale, the long-press capture and the screenshots reach it.
TEST_F(FeedbackPlacement, APushedPageHasTheShortcutTheTextScaleAndTheLongPress)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *field = new QLineEdit(page);
    column->addWidget(field);
    halvo_pluggable_ui::pushPage(app->shell(), page);
    ASSERT_EQ(app->rootNavigator().currentWidget(), page);
    EXPECT_FALSE(app->shell()->isVisible());

    auto *overlay = app->findChild<HalvoFeedbackOverlay *>();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->captureBoundary()->isAncestorOf(page));
    auto *capture = app->findChild<halvo_feedback::GlobalLongPressFeedback *>();
    ASSERT_TRUE(capture);
    EXPECT_TRUE(capture->isAncestorOf(page));

    const qreal before = QFontInfo(field->font()).pointSizeF();
    testing::runTask(fontPrefs.setTextScale(1.5));
    EXPECT_NEAR(QFontInfo(field->font()).pointSizeF(), before * 1.5, 0.6);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(openCommentDialog(window));
}
