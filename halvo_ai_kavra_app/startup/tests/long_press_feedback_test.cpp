/*
 * Drives the long-press feedback sheet against a fake coordinator service and checks what reaches
 * it: uploaded images, the request's text and its extra fields. The first three tests build the
 * sheet directly through a shared rig, which wires it to a real API service pointed at the fake
 * and counts how often the sheet asks to be closed. The last test starts the whole application,
 * holds the mouse button on its shell and follows the feedback to the confirmation message.
 * Sending is asynchronous, so each check of a result comes after the task has been run or a
 * condition waited for.
 */
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_ai_kavra_app/startup/long_press_feedback_sender.h"
#include "halvo_ai_kavra_app/startup/nav_snapshot_loader.h"
#include "halvo_feedback/longpress/global_long_press_feedback.h"
#include "halvo_feedback/longpress/long_press_feedback_sheet.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <QBuffer>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using halvo_feedback::FeedbackSheet;
using halvo_feedback::FeedbackSheetInput;
using halvo_feedback::LongPressFeedbackEnv;
using halvo_pluggable_ui::DeviceClass;

namespace {

// Encoding the same filled image gives the same bytes each time, so a test can call this again and
// look for the result inside an upload body instead of keeping the first copy.
QByteArray screenshotPng()
{
    QImage image(320, 200, QImage::Format_ARGB32);
    image.fill(QColor(0x1E, 0x88, 0xE5));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Member order matters: members are destroyed in reverse, so the window, which as parent deletes
// the sheet, goes before the API service whose raw pointer the sheet's sender was given, and the
// fakes go last.
struct SheetRig
{
    testing::FakeCoordinatorService coordinator;
    platform::FakePlatform platform;
    std::unique_ptr<KavraApiService> api;
    QWidget window;
    FeedbackSheet *sheet = nullptr;
    int closes = 0;

    SheetRig(bool withScreenshot, DeviceClass device)
    {
        coordinator.addMachine(u"talvik"_qs);
        KavraApiServiceSettings settings;
        settings.baseUrl = coordinator.baseUrl().toString();
        api = std::make_unique<KavraApiService>(settings);
        LongPressFeedbackEnv env;
        env.sender = longPressFeedbackSender(api.get());
        env.clipboard = platform.clipboard;
        FeedbackSheetInput input;
        input.route = u"/machines"_qs;
        input.sessionKey = u"default"_qs;
        // Fractions on purpose: the request is expected to carry 120 and 45, so the position is
        // cut to whole numbers. Rounding would give 121 for the first.
        input.tapPosition = {120.9, 45.2};
        if (withScreenshot)
            input.screenshot = screenshotPng();
        window.resize(900, 700);
        sheet = new FeedbackSheet(env, input, device, [this] { ++closes; }, &window);
        sheet->resize(900, 600);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    // Returns the keys in the order the JSON object yields them. The expected lists are not
    // alphabetical, so comparing with them checks the order of the fields as well as their
    // presence.
    QList<QString> extraKeys(const Json &submission) const
    {
        QList<QString> keys;
        for (auto it = submission["context"]["extra"].begin(); it != submission["context"]["extra"].end(); ++it)
            keys.append(QString::fromStdString(it.key()));
        return keys;
    }
};

// Replaces the one part of the text that changes between runs. Only times with colons match, such
// as T08:15:30.250 after a date; the file names write the time with hyphens and need their own
// patterns.
QString withoutTimestamp(QString text)
{
    static const QRegularExpression stamp(u"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"_qs);
    return text.replace(stamp, u"<time>"_qs);
}

} // namespace

TEST(LongPressFeedbackSend, ATabletSubmitUploadsBothImagesAndSendsTheRequest)
{
    SheetRig rig(true, DeviceClass::tabletLandscape);
    ASSERT_TRUE(rig.sheet->annotatable());
    // One stroke from (10,10) to (60,40) is what makes the sheet send a second, annotated image
    // beside the plain one.
    rig.sheet->annotations()->startStroke({10, 10});
    rig.sheet->annotations()->appendPoint({60, 40});
    rig.sheet->setCategory(u"question"_qs);
    // The spaces around the comment are missing from the expected text below, which shows that the
    // comment is trimmed before it is sent.
    rig.sheet->commentField()->setPlainText(u"  Wo finde ich die Logs?  "_qs);
    testing::runTask(rig.sheet->submit());

    const auto uploads = rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/exchange/upload"_qs);
    ASSERT_EQ(uploads.size(), 2);
    for (const auto &upload : uploads) {
        EXPECT_EQ(upload.query().queryItemValue(u"subpath"_qs), u"feedback-screenshots"_qs);
        EXPECT_EQ(upload.query().queryItemValue(u"overwrite"_qs), u"true"_qs);
    }
    static const QRegularExpression plainName(
        u"filename=\"longpress-feedback-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.\\d{3}\\.png\""_qs);
    static const QRegularExpression annotatedName(
        u"filename=\"longpress-feedback-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.\\d{3}-annotated\\.png\""_qs);
    // The file name stands in the part header ahead of the image data, so the first 400 bytes are
    // enough. Latin-1 turns each byte into one character, so the PNG bytes that follow cannot
    // break the conversion.
    EXPECT_TRUE(plainName.match(QString::fromLatin1(uploads[0].body.left(400))).hasMatch());
    EXPECT_TRUE(annotatedName.match(QString::fromLatin1(uploads[1].body.left(400))).hasMatch());
    EXPECT_TRUE(uploads[0].body.contains(screenshotPng()));

    ASSERT_EQ(rig.coordinator.submissions().size(), 1);
    const Json &sent = rig.coordinator.submissions()[0];
    EXPECT_EQ(sent["target"], "worker-halvo_ai_kavra_app:main");
    EXPECT_EQ(sent["source"], "text");
    EXPECT_EQ(withoutTimestamp(QString::fromStdString(sent["content"].get<std::string>())),
              u"# Question Feedback\n\n```\nFeedback from halvo_ai_kavra_app\nRoute:       /machines\n"
              "Chat session: default\nTap pos:     (120,45)\nTimestamp:   <time>\n```\n\n## Operator\n\n"
              "Wo finde ich die Logs?\n\n## Screenshot\n`/opt/projects/exchange/feedback-screenshots/upload`\n"_qs);
    EXPECT_EQ(rig.extraKeys(sent),
              (QList<QString>{u"kind"_qs, u"artifact_slug"_qs, u"feedback_category"_qs, u"route"_qs, u"session_key"_qs,
                              u"screenshot_path"_qs, u"screenshot_url"_qs, u"annotation_path"_qs, u"annotation_url"_qs,
                              u"attachments"_qs, u"tap_x"_qs, u"tap_y"_qs}));
    const Json &extra = sent["context"]["extra"];
    // The fake gives both uploads the same served path, so the attachments hold one URL twice.
    // Which image came first is settled by the file names checked above, not by these URLs.
    const std::string served = rig.coordinator.baseUrl().toString().toStdString() +
                               "/api/talvik/exchange/feedback-screenshots/upload";
    EXPECT_EQ(extra["kind"], "artifact_input");
    EXPECT_EQ(extra["feedback_category"], "question");
    EXPECT_EQ(extra["screenshot_url"], served);
    EXPECT_EQ(extra["attachments"], Json::array({served, served}));
    EXPECT_EQ(extra["tap_x"], 120);
    EXPECT_EQ(extra["tap_y"], 45);
    EXPECT_EQ(rig.closes, 1);
}

// With no image, the five screenshot, annotation and attachment keys are left out altogether
// rather than sent empty, so seven of the twelve remain. No category is chosen here, so the
// heading also shows the default, UX.
TEST(LongPressFeedbackSend, WithoutAScreenshotNothingIsUploadedOrNamed)
{
    SheetRig rig(false, DeviceClass::desktop);
    rig.sheet->commentField()->setPlainText(u"Schön!"_qs);
    testing::runTask(rig.sheet->submit());
    EXPECT_TRUE(rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/exchange/upload"_qs).isEmpty());
    ASSERT_EQ(rig.coordinator.submissions().size(), 1);
    const Json &sent = rig.coordinator.submissions()[0];
    EXPECT_TRUE(QString::fromStdString(sent["content"].get<std::string>()).startsWith(u"# UX Feedback\n"_qs));
    EXPECT_FALSE(QString::fromStdString(sent["content"].get<std::string>()).contains(u"## Screenshot"_qs));
    EXPECT_EQ(rig.extraKeys(sent), (QList<QString>{u"kind"_qs, u"artifact_slug"_qs, u"feedback_category"_qs,
                                                   u"route"_qs, u"session_key"_qs, u"tap_x"_qs, u"tap_y"_qs}));
}

TEST(LongPressFeedbackSend, AnEmptyCommentOrAFailedSendKeepsTheSheetWithItsInput)
{
    SheetRig rig(true, DeviceClass::desktop);
    rig.sheet->commentField()->setPlainText(u"   "_qs);
    testing::runTask(rig.sheet->submit());
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(rig.sheet)->text(),
              u"Bitte Feedback-Text eingeben (oder eine Kategorie reicht nicht)."_qs);
    // A comment of spaces alone counts as empty and is stopped before any traffic: even the
    // screenshot has not been uploaded.
    EXPECT_TRUE(rig.coordinator.http().requests().isEmpty());

    rig.coordinator.refuseSubmissions(1);
    rig.sheet->commentField()->setPlainText(u"Hängt"_qs);
    rig.sheet->submit();
    // Both conditions are needed: the fake counts the refusal before the sheet has dealt with the
    // answer, and the buttons and text are only worth checking once submitting has ended.
    ASSERT_TRUE(testing::waitUntil([&] { return rig.coordinator.refusedSubmissions() == 1 && !rig.sheet->isSubmitting(); }));
    EXPECT_EQ(rig.closes, 0);
    EXPECT_EQ(rig.sheet->commentField()->toPlainText(), u"Hängt"_qs);
    EXPECT_TRUE(rig.sheet->sendButton()->isEnabled());
    EXPECT_TRUE(rig.sheet->cancelButton()->isEnabled());
}

TEST(LongPressFeedbackSend, InTheRunningProgramAHoldOpensTheSheetAndSendenConfirms)
{
    testing::FakeCoordinatorService fleet;
    fleet.addMachine(u"talvik"_qs);
    platform::FakePlatform platform;
    KavraApiServiceSettings settings;
    settings.baseUrl = fleet.baseUrl().toString();
    KavraApiService api(settings);
    HalvoAppDeps deps;
    deps.snapshot = testing::runTask(loadBundledSnapshot());
    deps.clipboard = platform.clipboard;
    deps.preferences = platform.preferences;
    deps.urlOpener = platform.urlOpener;
    deps.kavraApiService = &api;
    // The application gets a raw pointer to the API service, so the service is declared earlier
    // and outlives it.
    HalvoApp root(std::move(deps));
    QMainWindow window;
    halvo_pluggable_ui::PluggableApp *app = root.build(&window);
    window.setCentralWidget(app);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto *capture = app->findChild<halvo_feedback::GlobalLongPressFeedback *>();
    ASSERT_TRUE(capture);
    EXPECT_TRUE(capture->isAncestorOf(app->shell()));
    QWidget *target = app->shell();
    const QPointF at(300, 200);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    FeedbackSheet *sheet = nullptr;
    // The button stays down while this wait runs the event loop, which lets the hold time pass.
    // The release is sent only once the sheet exists.
    ASSERT_TRUE(testing::waitUntil([&] { return (sheet = window.findChild<FeedbackSheet *>()) != nullptr; }));
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    EXPECT_TRUE(capture->isBusy());
    sheet->commentField()->setPlainText(u"Die Liste flackert."_qs);
    sheet->sendButton()->click();
    ASSERT_TRUE(testing::waitUntil([&] { return fleet.submissions().size() == 1; }));
    // The coordinator has the submission before the client has handled the reply, so the message
    // needs its own wait, and the bar may still be null on early rounds.
    ASSERT_TRUE(testing::waitUntil([&] {
        auto *bar = halvo_pluggable_ui::MessageBar::current(&window);
        return bar && bar->text() == u"✓ Feedback (ux) gesendet"_qs;
    }));
    // A single upload: the running program took a screenshot by itself, and with no strokes drawn
    // there is no annotated copy.
    EXPECT_EQ(fleet.http().requestsTo(u"POST"_qs, u"/api/talvik/exchange/upload"_qs).size(), 1);
    ASSERT_TRUE(testing::waitUntil([&] { return !capture->isBusy(); }));
    // Taking the central widget hands its ownership to the caller, hence the delete. The widget
    // tree goes while the window, the application object and the services still exist.
    delete window.takeCentralWidget();
}
