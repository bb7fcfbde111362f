/*
 * Drives the whole application in a real window and checks where the feedback overlay sits and
 * what it reaches. The fixture signs a user in, points the feedback address at a loopback server
 * with canned replies, builds the application and shows it. The tests then press Ctrl+Shift+F,
 * press the comment dialog's save button and read the result from the feedback state and the
 * server's request log. The placement checks compare the floating controls' rectangles with those
 * of clickable widgets and list rows, in overlay coordinates. Much of the work finishes
 * asynchronously, so steps wait or drain events before they look.
 */
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_feedback/services/feedback_uploader.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/views/feedback_comment_dialog.h"
#include "halvo_feedback/views/halvo_feedback_overlay.h"
#include "halvo_feedback/longpress/global_long_press_feedback.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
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

// Polls, because the dialog appears some time after the key press. Hidden dialogs that are still
// children of the window are passed over, so a second call does not return one that was closed
// earlier. The result is null when the wait gives up, so callers assert on it before they use it.
FeedbackCommentDialog *openCommentDialog(QWidget &window)
{
    FeedbackCommentDialog *found = nullptr;
    const bool shown = testing::waitUntil([&] {
        for (auto *dialog : window.findChildren<FeedbackCommentDialog *>()) {
            if (dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return shown ? found : nullptr;
}

// Whether a click on `widget` does something: a button, a field, a
// drop-down, a tab bar, a slider, text that can be typed into, or a widget
// that shows the pointing hand (tiles, clickable rows made of widgets).
bool takesAClick(const QWidget *widget)
{
    if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QTabBar *>(widget) || qobject_cast<const QAbstractSlider *>(widget))
        return true;
    // A read-only text view is plain content and returns false here, without reaching the cursor
    // test below.
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    // cursor() falls back to the parent's cursor when a widget has none of its own. Without the
    // WA_SetCursor test, every label inside a clickable tile would be counted as well as the tile.
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

// What a floating control at `place` (in the overlay's coordinates) lies
// on: every shown widget under the overlay that takes a click and every
// shown row of a list, named.
QStringList coveredBy(const HalvoFeedbackOverlay *overlay, const QRect &place)
{
    QStringList covered;
    const auto name = [](const QWidget *widget) {
        QString text = widget->objectName();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && !button->text().isEmpty())
            text += u" \""_qs + button->text() + u"\""_qs;
        return QString::fromLatin1(widget->metaObject()->className()) + u" "_qs + text;
    };
    for (const QWidget *widget : overlay->captureBoundary()->findChildren<QWidget *>()) {
        // findChildren also descends into dialogs, which are children but windows of their own.
        // Their coordinates cannot be mapped to the overlay with mapTo, so only widgets of the
        // overlay's own window go on.
        if (!widget->isVisible() || !widget->window()->isVisible() || widget->window() != overlay->window())
            continue;
        // The visible region leaves out what ancestors clip away, such as a button scrolled out of
        // view. Its bounding box is in the widget's own coordinates, hence the mapTo below.
        const QRect shown = widget->visibleRegion().boundingRect();
        if (shown.isEmpty())
            continue;
        // Rectangles that merely touch do not intersect: one 10 wide at x = 0 covers pixels 0 to
        // 9, so a neighbour starting at x = 10 is clear of it.
        if (takesAClick(widget) && QRect(widget->mapTo(overlay, shown.topLeft()), shown.size()).intersects(place))
            covered.append(name(widget));
        // Rows of an item view are painted, not widgets, so the test above cannot see them. They
        // are taken from the model instead: the rows directly under the root index, each by the
        // rectangle of its column 0.
        const auto *list = qobject_cast<const QAbstractItemView *>(widget);
        if (!list || !list->model())
            continue;
        const QWidget *viewport = list->viewport();
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            // visualRect is relative to the viewport and may lie partly or wholly outside it.
            // Clipping leaves the part on screen, and a row scrolled away becomes empty and is
            // skipped.
            const QRect rect = list->visualRect(list->model()->index(row, 0, list->rootIndex()))
                                   .intersected(viewport->rect());
            if (!rect.isEmpty() && QRect(viewport->mapTo(overlay, rect.topLeft()), rect.size()).intersects(place))
                covered.append(name(widget) + u" row "_qs + QString::number(row));
        }
    }
    return covered;
}

// Every floating control shown, with what it lies on.
void expectCoversNothing(const HalvoFeedbackOverlay *overlay, const std::string &where)
{
    // Hidden controls are skipped without a failure, so a caller that needs a certain control
    // checked has to make sure first that it is visible.
    for (const QWidget *control : {overlay->triggerDot(), overlay->feedbackButton(), overlay->reviewButton()}) {
        if (!control->isVisible())
            continue;
        // geometry() is relative to the control's parent. It serves as overlay coordinates as long
        // as the controls are direct children of the overlay.
        const QRect place = control->geometry();
        EXPECT_TRUE(overlay->rect().contains(place)) << where << ": " << control->objectName().toStdString();
        const QStringList covered = coveredBy(overlay, place);
        EXPECT_TRUE(covered.isEmpty()) << where << ": " << control->objectName().toStdString() << " lies on "
                                       << covered.join(u", "_qs).toStdString();
    }
}

} // namespace

// The application of a signed-in user in a shown window, its feedback
// service a loopback server.
class FeedbackPlacement : public ::testing::Test
{
protected:
    FeedbackPlacement()
    {
        // The replies are registered before the application exists, so its first request already
        // finds an answer.
        service.on(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs, jsonReply({{"token", "fb"}}));
        service.on(u"POST"_qs, u"/api/reports"_qs, jsonReply({{"id", "r1"}}, 201));
        service.on(u"POST"_qs, u"/api/screenshots"_qs, jsonReply({{"id", "s"}}, 201));
        auto session = std::make_shared<HalvoAuthSession>(platform.keyStore);
        // Signing in comes before build(), so the views are built for a user who is already there.
        // The token given here is the one the first test expects in the Authorization header.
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
        // EXPECT rather than ASSERT, since a fatal assertion contains a return that a constructor
        // does not allow. The wait matters because visibility and geometry are read from the shown
        // window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Members are destroyed in reverse order: the window goes first and takes the view tree with
    // it, then root, then the font preferences root was given by address, and the platform and
    // server last. `app` is only a pointer into the window's tree.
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
    // Two changes in a row, so the views are rebuilt from rebuilt ones too. `overlay` must not be
    // used from here on; the QPointer turns null once its object is gone.
    app->theme().setPortalColorScheme(1);
    QApplication::processEvents();
    auto *rebuilt = app->findChild<HalvoFeedbackOverlay *>();
    ASSERT_TRUE(rebuilt);
    app->theme().setPortalColorScheme(2);
    QApplication::processEvents();
    // processEvents() does not carry out deleteLater(), so the deferred deletions are sent by
    // hand. Without this the old overlay could still be alive at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // Looked up again, because the second change may have deleted the overlay found after the
    // first.
    rebuilt = app->findChild<HalvoFeedbackOverlay *>();
    ASSERT_TRUE(rebuilt);
    // Compares addresses: the state belongs to root, not to the views, which is why the kept
    // screenshot and both buttons below are still there after the rebuild.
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
    // Two screenshots, yet one report and one token exchange: the second save reused what the
    // first had set up.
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
    // With the shell hidden, whatever reaches the page below comes from the wrapper around both.
    EXPECT_FALSE(app->shell()->isVisible());

    auto *overlay = app->findChild<HalvoFeedbackOverlay *>();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->captureBoundary()->isAncestorOf(page));
    auto *capture = app->findChild<halvo_feedback::GlobalLongPressFeedback *>();
    ASSERT_TRUE(capture);
    EXPECT_TRUE(capture->isAncestorOf(page));

    // QFontInfo gives the size really in use, not the one asked for. From 10 points a scale of 1.5
    // should give 15, and 14.4 to 15.6 passes, while an unchanged 10 fails.
    const qreal before = QFontInfo(field->font()).pointSizeF();
    testing::runTask(fontPrefs.setTextScale(1.5));
    EXPECT_NEAR(QFontInfo(field->font()).pointSizeF(), before * 1.5, 0.6);

    // The keys go to a focused text field, so the shortcut has to work while the user is typing.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(openCommentDialog(window));
}

// The dot, the feedback button and "Review (n)" stand in the room the bar
// keeps for them, the same on every page, and lie on nothing that takes a
// click: at both sizes, with the rail collapsed and expanded, with the chat
// open, and on a page pushed over the shell.
TEST_F(FeedbackPlacement, TheFloatingControlsStandOnTheBarAndCoverNothingThatTakesAClick)
{
    auto *overlay = app->findChild<HalvoFeedbackOverlay *>();
    ASSERT_TRUE(overlay);
    app->providers().read(halvo_pluggable_ui::chatProvider).setPanelMode(halvo_pluggable_ui::ChatPanelMode::fullscreen);
    // The build has to define this macro as a string literal. mkpath also succeeds when the folder
    // is already there.
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList routes = {u"/"_qs, u"/toolbox"_qs, u"/swiss-qr-scanner"_qs, u"/settings"_qs};

    // Every page at rest (the dot), then in feedback mode with a kept
    // screenshot (the button and "Review (1)").
    for (const bool feedbackMode : {false, true}) {
        // The mode is switched on once and stays on, so the pass at rest has to come first. The
        // pushed page at the end still runs in feedback mode.
        if (feedbackMode) {
            QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
            FeedbackCommentDialog *comment = openCommentDialog(window);
            ASSERT_TRUE(comment);
            comment->findChild<QPushButton *>(u"feedbackSaveMore"_qs)->click();
            ASSERT_TRUE(
                testing::waitUntil([&] { return root->feedbackState()->session().screenshotCount() == 1; }));
            // The review button is waited for because expectCoversNothing would silently skip it
            // while hidden.
            ASSERT_TRUE(testing::waitUntil([&] { return overlay->reviewButton()->isVisible(); }));
        }
        for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
            window.resize(size);
            for (const bool railExtended : {false, true}) {
                if (auto *toggle = app->findChild<QAbstractButton *>(u"railToggle"_qs)) {
                    auto *shell = app->shell();
                    // The rail keeps its state from the round before, so it is clicked only when
                    // it differs. After 800x600 ends expanded, for instance, 1280x800 starts with
                    // a click to collapse it.
                    if (shell->railExtended() != railExtended)
                        toggle->click();
                }
                // Reset for each size and rail state: the place must be the same across the four
                // routes, but may differ between sizes.
                QPoint first;
                for (const QString &route : routes) {
                    app->router().go(route);
                    QApplication::processEvents();
                    ASSERT_TRUE(testing::drainEvents());
                    const std::string where = (route + u" at "_qs + QString::number(size.width()) + u"x"_qs
                                               + QString::number(size.height()) + (railExtended ? u", rail expanded"_qs
                                                                                             : u", rail collapsed"_qs)
                                               + (feedbackMode ? u", feedback mode"_qs : u""_qs))
                                                  .toStdString();
                    expectCoversNothing(overlay, where);
                    const QWidget *trigger = feedbackMode ? overlay->feedbackButton() : overlay->triggerDot();
                    ASSERT_TRUE(trigger->isVisible()) << where;
                    if (first.isNull())
                        first = trigger->geometry().center();
                    EXPECT_EQ(trigger->geometry().center(), first) << where << ": the place moved";
                    // One picture per mode and size, four in all, such as
                    // feedback_controls_rest_800.png. The name does not hold the rail state, so an
                    // expanded round would overwrite the collapsed one.
                    if (route == u"/toolbox" && !railExtended)
                        EXPECT_TRUE(window.grab().save(folder + u"/feedback_controls_"_qs
                                                       + (feedbackMode ? u"mode_"_qs : u"rest_"_qs)
                                                       + QString::number(size.width()) + u".png"_qs));
                }
            }
        }
    }

    // A page pushed over the shell: a list of buttons under its bar, and an
    // action on the bar beside the controls' room (a goal's "+").
    auto *page = new QWidget;
    halvo_pluggable_ui::PageBar *pageBar = halvo_pluggable_ui::setUpPage(page, u"Details"_qs);
    pageBar->setStyleSheet(u"QFrame { background: #3B5BA9; } QLabel { color: white; }"_qs);
    pageBar->addAction(halvo_pluggable_ui::makeIconButton(u"barAdd"_qs, MaterialIcon("add_circle_outline"),
                                                          u"Hinzufügen"_qs, {}, 22, pageBar));
    // Twelve rows of at least 40 pixels take up 480 or more below the bar, so a control that
    // slipped down off the bar would be likely to land on a button.
    for (int i = 0; i < 12; ++i) {
        auto *row = new QPushButton(u"Eintrag %1"_qs.arg(i), page);
        row->setMinimumHeight(40);
        page->layout()->addWidget(row);
    }
    halvo_pluggable_ui::pushPage(app->shell(), page);
    ASSERT_TRUE(testing::drainEvents());
    for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1280, 800), QSize(1366, 768)}) {
        window.resize(size);
        ASSERT_TRUE(testing::drainEvents());
        expectCoversNothing(overlay, "a pushed page at " + std::to_string(size.width()));
        const QWidget *bar = page->findChild<QWidget *>(u"pageBar"_qs);
        ASSERT_TRUE(bar);
        // The bar is mapped to the overlay because its own position is relative to the page. Only
        // the button's centre has to lie on the bar; overlaps are caught by the check above.
        EXPECT_TRUE(QRect(bar->mapTo(overlay, QPoint(0, 0)), bar->size())
                        .contains(overlay->feedbackButton()->geometry().center()));
    }
}
