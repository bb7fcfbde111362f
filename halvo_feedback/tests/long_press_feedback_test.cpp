#include "halvo_feedback/longpress/global_long_press_feedback.h"
#include "halvo_feedback/longpress/long_press_feedback_sheet.h"
#include "halvo_feedback/longpress/web_view_capture_registry.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/long_press_claim.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/split_pane_layout.h"
#include "platform/fakes/fake_platform.h"
#include "testing/page_state.h"
#include "testing/closing_ways.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QDialog>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace halvo_feedback;
using testing::waitUntil;

namespace {

void sendMouse(QWidget *widget, QEvent::Type type, QPointF local, Qt::MouseButtons buttons = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QByteArray pngOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A capture view over a small application whose inner widget takes the
// presses; the sheet is replaced by a recorder that stays open until told.
struct HoldRig
{
    QWidget window;
    QWidget *content = new QWidget;
    QWidget *inner = nullptr;
    GlobalLongPressFeedback *capture = nullptr;
    QList<FeedbackSheetInput> opened;
    int haptics = 0;
    bool keepSheetOpen = false;
    QTimer closeSheet;
    std::optional<QString> route;

    HoldRig()
    {
        inner = new QPushButton(u"Press me"_qs, content);
        inner->setGeometry(20, 20, 200, 100);
        LongPressFeedbackEnv env;
        env.contextRoute = [this] { return route; };
        env.sessionKey = [] { return u"plugin:demo"_qs; };
        capture = new GlobalLongPressFeedback(content, std::move(env), &window);
        capture->setSheetOpener([this](FeedbackSheetInput input) -> QCoro::Task<void> {
            opened.append(input);
            if (keepSheetOpen)
                co_await qCoro(&closeSheet, &QTimer::timeout);
        });
        QObject::connect(capture, &GlobalLongPressFeedback::hapticFeedback, [this] { ++haptics; });
        closeSheet.setSingleShot(true);
        window.resize(400, 300);
        capture->setGeometry(0, 0, 400, 300);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    bool waitForSheets(int count, int ms = 2000)
    {
        return waitUntil([&] { return opened.size() >= count; }, std::chrono::milliseconds(ms));
    }
};

} // namespace

TEST(LongPressHold, HeldStillForTheHoldTimeOpensTheSheetAtThePressAndAnEarlyReleaseDoesNot)
{
    HoldRig rig;
    // Released before the hold time: nothing.
    sendMouse(rig.inner, QEvent::MouseButtonPress, {30, 40});
    ASSERT_TRUE(testing::drainEvents());
    ASSERT_TRUE(rig.capture->isHoldPending());
    sendMouse(rig.inner, QEvent::MouseButtonRelease, {30, 40}, Qt::NoButton);
    // No hold left that could open a sheet later.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(rig.capture->isHoldPending());
    EXPECT_TRUE(rig.opened.isEmpty());
    EXPECT_EQ(rig.haptics, 0);

    QElapsedTimer held;
    held.start();
    sendMouse(rig.inner, QEvent::MouseButtonPress, {30.5, 40});
    ASSERT_TRUE(rig.waitForSheets(1));
    EXPECT_GE(held.elapsed(), 600);
    EXPECT_EQ(rig.haptics, 1);
    // Window coordinates of the press; no route known.
    EXPECT_EQ(rig.opened[0].tapPosition, QPointF(50.5, 60));
    EXPECT_EQ(rig.opened[0].route, u"(unknown)"_qs);
    EXPECT_EQ(rig.opened[0].sessionKey, u"plugin:demo"_qs);
    ASSERT_TRUE(rig.opened[0].screenshot.has_value());
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(*rig.opened[0].screenshot, "PNG"));
    EXPECT_EQ(shot.size(), QSize(800, 600)); // pixel ratio 2.0
    ASSERT_TRUE(waitUntil([&] { return !rig.capture->isBusy(); }));
}

TEST(LongPressHold, MovesUpToTheToleranceKeepTheHoldAndFartherCancelIt)
{
    struct Case
    {
        QPointF move;
        bool keeps;
    };
    const Case cases[] = {{{14, 0}, true}, {{-14, 0}, true}, {{9.8, 9.8}, true}, {{0, -14}, true}, {{14.01, 0}, false},
                          {{10, 10}, false}};
    HoldRig rig;
    for (const Case &c : cases) {
        const QPointF down(100, 60);
        sendMouse(rig.inner, QEvent::MouseButtonPress, down);
        sendMouse(rig.inner, QEvent::MouseMove, down + c.move);
        EXPECT_EQ(rig.capture->isHoldPending(), c.keeps) << c.move.x() << "," << c.move.y();
        sendMouse(rig.inner, QEvent::MouseButtonRelease, down + c.move, Qt::NoButton);
        EXPECT_FALSE(rig.capture->isHoldPending());
    }
    // Moves after a cancel do nothing until the next press.
    sendMouse(rig.inner, QEvent::MouseButtonPress, {100, 60});
    sendMouse(rig.inner, QEvent::MouseMove, {150, 60});
    sendMouse(rig.inner, QEvent::MouseMove, {100, 60});
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(rig.capture->isHoldPending());
    EXPECT_TRUE(rig.opened.isEmpty());
}

// A press that opens a drop-down or a menu is released over the popup, a
// window of its own; a press that brings a context menu is taken by it. None
// of them may leave the hold running, or the sheet opens by itself.
TEST(LongPressHold, AReleaseAnywhereAContextMenuOrAPopupEndsTheHold)
{
    struct Case
    {
        const char *name;
        std::function<void(HoldRig &, QWidget &elsewhere, QMenu &menu)> end;
    };
    const Case cases[] = {
        {"release over another window",
         [](HoldRig &, QWidget &elsewhere, QMenu &) {
             sendMouse(&elsewhere, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
         }},
        {"context menu",
         [](HoldRig &rig, QWidget &, QMenu &) {
             QContextMenuEvent event(QContextMenuEvent::Mouse, {30, 40}, rig.inner->mapToGlobal(QPoint(30, 40)));
             QApplication::sendEvent(rig.inner, &event);
         }},
        {"popup shown",
         [](HoldRig &rig, QWidget &, QMenu &menu) { menu.popup(rig.inner->mapToGlobal(QPoint(30, 40))); }},
        // A click that raises the question before typed text is dropped (the
        // rail, beside a sheet): the release goes to the question.
        {"question asked",
         [](HoldRig &rig, QWidget &, QMenu &) {
             halvo_pluggable_ui::askBeforeDropping(rig.content, halvo_pluggable_ui::DroppedWork::typed, [] {});
             ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; }));
         }},
    };
    HoldRig rig;
    for (const Case &c : cases) {
        QWidget elsewhere;
        elsewhere.resize(50, 50);
        elsewhere.show();
        QMenu menu;
        menu.addAction(u"Eintrag"_qs);
        sendMouse(rig.inner, QEvent::MouseButtonPress, {30, 40});
        ASSERT_TRUE(rig.capture->isHoldPending()) << c.name;
        c.end(rig, elsewhere, menu);
        EXPECT_FALSE(rig.capture->isHoldPending()) << c.name;
        menu.hide();
        if (QWidget *question = testing::dropQuestion())
            static_cast<QDialog *>(question)->reject();
    }
    // No hold left that could open a sheet by itself.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(rig.capture->isHoldPending());
    EXPECT_TRUE(rig.opened.isEmpty());
    EXPECT_EQ(rig.haptics, 0);
}

TEST(LongPressHold, AClaimedPressNeverOpensTheSheetAndTheClaimTravelsOn)
{
    HoldRig rig;
    int windowClaims = 0;
    struct Counter : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == halvo_pluggable_ui::LongPressClaimedNotification::eventType())
                ++*count;
            return false;
        }
    } counter;
    counter.count = &windowClaims;
    rig.window.installEventFilter(&counter);

    sendMouse(rig.inner, QEvent::MouseButtonPress, {50, 50});
    ASSERT_TRUE(testing::drainEvents());
    ASSERT_TRUE(rig.capture->isHoldPending());
    halvo_pluggable_ui::LongPressClaimedNotification::dispatch(rig.inner);
    EXPECT_FALSE(rig.capture->isHoldPending());
    EXPECT_EQ(windowClaims, 1);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(rig.capture->isHoldPending());
    EXPECT_TRUE(rig.opened.isEmpty());
}

TEST(LongPressHold, ASecondPressRestartsTheHoldFromItsOwnPosition)
{
    HoldRig rig;
    QElapsedTimer sinceSecond;
    sendMouse(rig.inner, QEvent::MouseButtonPress, {10, 10});
    // A tenth of a second between the presses: the first press's hold would
    // end before the second's, which is measured from below.
    QTest::qWait(100);
    ASSERT_TRUE(rig.capture->isHoldPending());
    sinceSecond.start();
    sendMouse(rig.inner, QEvent::MouseButtonPress, {150, 80});
    ASSERT_TRUE(rig.waitForSheets(1));
    EXPECT_GE(sinceSecond.elapsed(), 600);
    EXPECT_EQ(rig.opened[0].tapPosition, QPointF(170, 100));
}

TEST(LongPressHold, AHoldWhileTheSheetIsOpenGivesOnlyAHapticPulse)
{
    HoldRig rig;
    rig.keepSheetOpen = true;
    rig.route = u"/machines"_qs;
    sendMouse(rig.inner, QEvent::MouseButtonPress, {50, 50});
    ASSERT_TRUE(rig.waitForSheets(1));
    EXPECT_EQ(rig.opened[0].route, u"/machines"_qs);
    sendMouse(rig.inner, QEvent::MouseButtonRelease, {50, 50}, Qt::NoButton);
    EXPECT_TRUE(rig.capture->isBusy());

    sendMouse(rig.inner, QEvent::MouseButtonPress, {60, 50});
    ASSERT_TRUE(waitUntil([&] { return rig.haptics == 2; }));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(rig.opened.size(), 1);
    sendMouse(rig.inner, QEvent::MouseButtonRelease, {60, 50}, Qt::NoButton);

    rig.closeSheet.start(0);
    ASSERT_TRUE(waitUntil([&] { return !rig.capture->isBusy(); }));
    rig.keepSheetOpen = false;
    sendMouse(rig.inner, QEvent::MouseButtonPress, {60, 50});
    EXPECT_TRUE(rig.waitForSheets(2));
}

TEST(WebViewCaptureRegistry, OnlyTheAttachedControllerDetaches)
{
    auto &registry = WebViewCaptureRegistry::instance();
    QWidget boxA, boxB;
    boxA.resize(10, 10);
    boxB.resize(10, 10);
    QObject first, second;
    registry.attach(&first, &boxA, [] () -> QCoro::Task<QByteArray> { co_return QByteArray("a"); });
    registry.attach(&second, &boxB, [] () -> QCoro::Task<QByteArray> { co_return QByteArray("b"); });
    registry.detach(&first);
    EXPECT_EQ(registry.controller(), &second);
    EXPECT_EQ(registry.renderBox(), &boxB);
    EXPECT_EQ(testing::runTask(registry.screenshot()), QByteArray("b"));
    registry.detach(&second);
    EXPECT_EQ(registry.controller(), nullptr);
    EXPECT_FALSE(registry.hasActive());
    EXPECT_EQ(testing::runTask(registry.screenshot()), std::nullopt);

    // A box without a size yet is not active.
    QWidget empty;
    empty.resize(0, 0);
    registry.attach(&first, &empty, [] () -> QCoro::Task<QByteArray> { co_return QByteArray("a"); });
    EXPECT_FALSE(registry.hasActive());
    registry.detach(&first);
}

TEST(WebViewCaptureRegistry, TheCaptureCoversExactlyTheWebViewsPlace)
{
    HoldRig rig;
    auto *box = new QWidget(rig.content);
    box->setGeometry(31, 17, 40, 25);
    box->show();
    QObject controller;
    QByteArray page = pngOf({13, 7}, Qt::red); // any resolution, stretched over the box
    WebViewCaptureRegistry::instance().attach(&controller, box, [&page]() -> QCoro::Task<QByteArray> { co_return page; });
    auto shotOf = [&] {
        std::optional<QByteArray> png = testing::runTask(rig.capture->captureScreenshot());
        QImage image;
        if (png)
            image.loadFromData(*png, "PNG");
        return image;
    };
    QImage image = shotOf();
    ASSERT_EQ(image.size(), QSize(800, 600));
    const QRect place(62, 34, 80, 50);
    for (QPoint inside : {place.topLeft(), place.bottomRight(), place.center()})
        EXPECT_EQ(image.pixelColor(inside), QColor(Qt::red)) << inside.x() << "," << inside.y();
    for (QPoint outside : {place.topLeft() - QPoint(1, 0), place.topLeft() - QPoint(0, 1),
                           place.bottomRight() + QPoint(1, 0), place.bottomRight() + QPoint(0, 1)})
        EXPECT_NE(image.pixelColor(outside), QColor(Qt::red)) << outside.x() << "," << outside.y();

    // An empty or unreadable page screenshot leaves the plain image.
    for (const QByteArray &bad : {QByteArray(), QByteArray("not a png")}) {
        page = bad;
        image = shotOf();
        ASSERT_EQ(image.size(), QSize(800, 600));
        EXPECT_NE(image.pixelColor(place.center()), QColor(Qt::red));
    }
    WebViewCaptureRegistry::instance().detach(&controller);
}

// A view attached while shown: the last shown wins, hiding or deleting it
// detaches it, and its own grab is the page screenshot.
TEST(WebViewCaptureRegistry, AViewIsAttachedWhileItIsShown)
{
    auto &registry = WebViewCaptureRegistry::instance();
    QWidget host;
    host.resize(200, 100);
    auto *first = new QWidget(&host);
    first->setGeometry(0, 0, 60, 40);
    first->setAutoFillBackground(true);
    QPalette palette = first->palette();
    palette.setColor(QPalette::Window, Qt::blue);
    first->setPalette(palette);
    auto *second = new QWidget(&host);
    second->setGeometry(100, 0, 50, 30);
    attachWebViewWhileShown(first);
    EXPECT_EQ(registry.controller(), nullptr); // not shown yet
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(registry.controller(), first);
    std::optional<QByteArray> png = testing::runTask(registry.screenshot());
    ASSERT_TRUE(png.has_value());
    QImage page;
    ASSERT_TRUE(page.loadFromData(*png, "PNG"));
    EXPECT_EQ(page.size(), QSize(60, 40) * page.devicePixelRatio());
    EXPECT_EQ(page.pixelColor(5, 5), QColor(Qt::blue));

    attachWebViewWhileShown(second); // already shown: attached at once, the last wins
    EXPECT_EQ(registry.controller(), second);
    first->hide();
    EXPECT_EQ(registry.controller(), second); // only the attached one detaches
    second->hide();
    EXPECT_EQ(registry.controller(), nullptr);
    first->show();
    EXPECT_EQ(registry.controller(), first);
    delete first;
    EXPECT_FALSE(registry.hasActive());
    attachWebViewWhileShown(nullptr);
}

// --- the sheet ----------------------------------------------------------------

namespace {

FeedbackSheetInput sampleInput(bool withScreenshot)
{
    FeedbackSheetInput input;
    input.route = u"/machines/talvik"_qs;
    input.sessionKey = u"plugin:velmora.fleet/machines"_qs;
    input.tapPosition = {120.9, 45.2};
    if (withScreenshot) {
        QImage image(1280, 800, QImage::Format_ARGB32);
        image.fill(QColor(0xEC, 0xEF, 0xF4));
        QPainter painter(&image);
        painter.fillRect(0, 0, 220, 800, QColor(0x37, 0x47, 0x4F));
        painter.fillRect(260, 40, 980, 120, QColor(0x1E, 0x88, 0xE5));
        painter.fillRect(260, 200, 470, 300, Qt::white);
        painter.fillRect(770, 200, 470, 300, Qt::white);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        input.screenshot = bytes;
    }
    return input;
}

} // namespace

TEST(LongPressSheet, ContextBlockAndHeadings)
{
    FeedbackSheetInput input = sampleInput(false);
    const QDateTime at(QDate(2026, 3, 4), QTime(9, 5, 7, 42));
    EXPECT_EQ(feedbackContextBlock(input, at), u"Feedback from halvo_ai_kavra_app\n"
                                               "Route:       /machines/talvik\n"
                                               "Chat session: plugin:velmora.fleet/machines\n"
                                               "Tap pos:     (120,45)\n"
                                               "Timestamp:   2026-03-04T09:05:07.042"_qs);
    input.tapPosition = {-3.7, 0.9};
    input.uiContext.selectedEntity = halvo_pluggable_ui::SelectedEntity{u"machine"_qs, u"talvik"_qs, {}};
    EXPECT_TRUE(feedbackContextBlock(input, at).contains(u"Tap pos:     (-3,0)\nEntity:      machine · talvik\n"_qs));

    const std::pair<const char *, const char *> kinds[] = {
        {"ux", "UX"}, {"bug", "Bug"}, {"feature", "Feature"}, {"question", "Question"}, {"praise", "Praise"}, {"", "UX"}};
    for (auto [id, label] : kinds)
        EXPECT_EQ(feedbackKindLabel(QString::fromLatin1(id)), QString::fromLatin1(label));
}

// What the paste button puts in is the user's, as if typed: closing the
// sheet asks before it is dropped; the program's text is not.
TEST(LongPressSheet, PasteAddsTheClipboardTextOnItsOwnLine)
{
    platform::FakePlatform platform;
    LongPressFeedbackEnv env;
    env.clipboard = platform.clipboard;
    FeedbackSheet sheet(env, sampleInput(false), halvo_pluggable_ui::DeviceClass::desktop, [] {});
    struct Case
    {
        QString before, clipboard, after;
    };
    const Case cases[] = {{u""_qs, u"Fehler"_qs, u"Fehler"_qs},
                          {u"Zeile"_qs, u"Fehler"_qs, u"Zeile\nFehler"_qs},
                          {u"Zeile"_qs, u""_qs, u"Zeile"_qs}};
    auto *paste = sheet.findChild<QToolButton *>(u"pasteButton"_qs);
    ASSERT_TRUE(paste);
    for (const Case &c : cases) {
        sheet.commentField()->setPlainText(c.before);
        platform.clipboard->setText(c.clipboard);
        paste->click();
        EXPECT_EQ(sheet.commentField()->toPlainText(), c.after);
        EXPECT_EQ(halvo_pluggable_ui::holdsTypedInput(&sheet), !c.clipboard.isEmpty());
        if (!c.clipboard.isEmpty()) {
            EXPECT_EQ(sheet.commentField()->textCursor().position(), c.after.size());
        }
    }
}

TEST(LongPressSheet, AnnotationStrokesUndoAndClear)
{
    ScreenshotAnnotationController controller;
    AnnotatableScreenshot view(sampleInput(true).screenshot.value(), &controller, 220);
    view.resize(500, 260);
    view.show();
    EXPECT_FALSE(view.undoButton()->isEnabled());
    EXPECT_FALSE(view.clearButton()->isEnabled());
    controller.appendPoint({1, 1}); // no stroke yet: nothing
    EXPECT_FALSE(controller.hasStrokes());
    for (int i = 0; i < 3; ++i) {
        controller.startStroke({10.0 + i, 10});
        controller.appendPoint({40.0 + i, 30});
    }
    controller.setPenColor(ScreenshotAnnotationController::palette()[1]);
    EXPECT_EQ(controller.strokes().last().color, QColor::fromRgba(0xFFE53935));
    EXPECT_TRUE(view.undoButton()->isEnabled());
    controller.undo();
    EXPECT_EQ(controller.strokes().size(), 2);
    std::optional<QByteArray> png = controller.exportPng();
    ASSERT_TRUE(png.has_value());
    QImage exported;
    ASSERT_TRUE(exported.loadFromData(*png, "PNG"));
    EXPECT_EQ(exported.size(), view.drawingArea()->size() * 2);
    controller.clear();
    EXPECT_FALSE(view.clearButton()->isEnabled());
}

TEST(LongPressSheet, Screenshots)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Shot
    {
        QSize size;
        halvo_pluggable_ui::DeviceClass device;
        const char *name;
    };
    const Shot shots[] = {{{1280, 800}, halvo_pluggable_ui::DeviceClass::desktop, "longpress_sheet_1280x800"},
                          {{800, 600}, halvo_pluggable_ui::DeviceClass::desktop, "longpress_sheet_800x600"},
                          {{1024, 768}, halvo_pluggable_ui::DeviceClass::tabletLandscape, "longpress_sheet_tablet"}};
    for (const Shot &shot : shots) {
        QWidget window;
        window.resize(shot.size);
        auto *layout = new QVBoxLayout(&window);
        auto *navigator = new halvo_pluggable_ui::RootNavigator;
        auto *page = new QLabel(u"Machines\n\ntalvik — 3 agents running\nparvel — idle"_qs);
        page->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        page->setMargin(24);
        navigator->addWidget(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // The key is filled by the application; here the navigator is found
        // through a sheet opened directly.
        LongPressFeedbackEnv env;
        bool closed = false;
        auto *content = new FeedbackSheet(env, sampleInput(true), shot.device, [&closed] { closed = true; });
        halvo_pluggable_ui::BottomSheet::Size size;
        size.max = 0.85;
        size.fitContent = true;
        size.dragHandle = false;
        auto *sheet = halvo_pluggable_ui::BottomSheet::open(&window, content, size, feedbackSheetStyle());
        content->commentField()->setPlainText(u"Der Status von parvel aktualisiert sich nicht."_qs);
        content->setCategory(u"bug"_qs);
        if (content->annotations()) {
            content->annotations()->startStroke({60, 40});
            content->annotations()->appendPoint({140, 90});
            content->annotations()->appendPoint({200, 60});
        }
        // The slide-in has ended, as many frames as it takes.
        ASSERT_TRUE(testing::waitUntil([&] { return !testing::animating(&window); }));
        EXPECT_LE(sheet->panel()->height(), int(shot.size.height() * 0.85) + 1);
        // The sheet grows with what arrives later (the screenshot's preview)
        // until the comment field and "Senden" show without scrolling.
        if (auto *preview = content->findChild<QLabel *>(u"screenshotPreview"_qs)) {
            ASSERT_TRUE(testing::waitUntil([&] { return !preview->pixmap().isNull(); }));
        }
        // Whole in the scroll area's view and in the window.
        const auto wholeInView = [&](const QWidget *part) {
            const QWidget *viewport = part->parentWidget()->parentWidget();
            const QRect at(part->mapTo(viewport, QPoint(0, 0)), part->size());
            return viewport->rect().contains(at)
                   && window.rect().contains(QRect(part->mapTo(&window, QPoint(0, 0)), part->size()));
        };
        EXPECT_TRUE(testing::waitUntil(
            [&] { return wholeInView(content->commentField()) && wholeInView(content->sendButton()); },
            std::chrono::milliseconds(3000)))
            << shot.name << ": the sheet is " << sheet->panel()->height() << " high";
        EXPECT_TRUE(window.grab().save(folder + u"/"_qs + QString::fromLatin1(shot.name) + u".png"_qs));
        sheet->close();
    }
}

TEST(LongPressSheet, WithoutANavigatorNothingIsShown)
{
    LongPressFeedbackEnv env;
    env.navigatorKey = std::make_shared<halvo_pluggable_ui::NavigatorKey>();
    testing::runTask(showFeedbackBottomSheet(env, sampleInput(false)));
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible() && widget->findChild<FeedbackSheet *>());
}

// A press that moves past the tolerance is no long press wherever it lands:
// on the divider between a page and the chat (which moves under the
// pointer, and whose pane lays itself out anew on each step), on a scroll
// bar's handle, on a slider's handle, on plain content or on a control
// that loses the pointer as its pane lays it out again. The input comes
// through the window, as from the window system, so that Qt routes it to
// the pressed widget as it does for a user.
TEST(LongPressHold, APressThatMovedNeverCountsAsALongPress)
{
    halvo_pluggable_ui::UIContextNotifier uiContext;
    halvo_pluggable_ui::ChatNotifier chat(&uiContext);
    chat.openChatPeek();
    QWidget window;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *slider = new QSlider(Qt::Horizontal, content);
    slider->setObjectName(u"slider"_qs);
    slider->setRange(0, 1000);
    column->addWidget(slider);
    auto *scroll = new QScrollBar(Qt::Horizontal, content);
    scroll->setObjectName(u"scrollBar"_qs);
    scroll->setRange(0, 1000);
    column->addWidget(scroll);
    auto *plain = new QWidget(content);
    plain->setObjectName(u"plain"_qs);
    plain->setMinimumHeight(200);
    column->addWidget(plain);
    // A control that its pane hides and shows again as it lays itself out
    // on a move: the pressed widget loses the pointer.
    class Relaid : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void mouseMoveEvent(QMouseEvent *) override
        {
            hide();
            show();
        }
    };
    auto *relaid = new Relaid(content);
    relaid->setObjectName(u"relaid"_qs);
    relaid->setMinimumHeight(100);
    column->addWidget(relaid);
    auto *chatPanel = new QLabel(u"chat"_qs);
    auto *split = new halvo_pluggable_ui::SplitPaneLayout(content, chatPanel, {}, chat);
    auto *capture = new GlobalLongPressFeedback(split, {}, &window);
    int sheets = 0;
    capture->setSheetOpener([&sheets](FeedbackSheetInput) -> QCoro::Task<void> {
        ++sheets;
        co_return;
    });
    window.resize(1000, 600);
    capture->setGeometry(0, 0, 1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *divider = split->findChild<QWidget *>(u"splitDivider"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return divider && divider->isVisible(); }));

    struct Case
    {
        const char *name;
        QPoint step; // of each of the moves
        bool dragsOnly; // a divider, a scroll bar, a slider: never a long press
    };
    const Case cases[] = {{"splitDivider", {-5, 0}, true}, {"scrollBar", {5, 0}, true}, {"slider", {5, 0}, true},
                          {"plain", {0, 5}, false},         {"relaid", {5, 0}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *target = window.findChild<QWidget *>(QString::fromLatin1(c.name));
        ASSERT_TRUE(target);
        QPoint local = target->rect().center();
        if (auto *bar = qobject_cast<QScrollBar *>(target))
            local = QPoint(bar->height() + 4, bar->height() / 2); // on the handle at the start
        if (auto *handle = qobject_cast<QSlider *>(target))
            local = QPoint(4, handle->height() / 2);
        QPoint at = target->mapTo(&window, local);
        const QPoint down = at;
        const int startX = target->x();
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, at);
        // A press on what is dragged is taken for a drag from its start,
        // however slowly it moves (or not at all).
        ASSERT_EQ(capture->isHoldPending(), !c.dragsOnly);
        for (int i = 0; i < 5; ++i) {
            at += c.step;
            QTest::mouseMove(window.windowHandle(), at);
        }
        EXPECT_FALSE(capture->isHoldPending()) << "moved " << (at - down).manhattanLength() << " px";
        // The divider followed the pointer all the way.
        if (target == divider)
            EXPECT_LE(target->x(), startX - 20);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(capture->isHoldPending());
    }
    // Held still on the divider past the hold time: still no sheet.
    const QPoint onDivider = divider->mapTo(&window, divider->rect().center());
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, onDivider);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(capture->isHoldPending());
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, onDivider);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(sheets, 0);
}

// A press that became a long press clicks nothing when it is released: the
// sheet opened for it, and what stood under the pointer (a row, a tile, a
// button) does not open over it. A short press still clicks.
TEST(LongPressHold, AReleaseAfterALongPressClicksNothing)
{
    HoldRig rig;
    auto *button = static_cast<QPushButton *>(rig.inner);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mousePress(rig.window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&rig.window, QPoint(30, 40)));
    ASSERT_TRUE(rig.waitForSheets(1));
    QTest::mouseRelease(rig.window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&rig.window, QPoint(30, 40)));
    QApplication::processEvents();
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(button->isDown());
    ASSERT_TRUE(waitUntil([&] { return !rig.capture->isBusy(); }));
    QTest::mouseClick(rig.window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&rig.window, QPoint(30, 40)));
    EXPECT_EQ(clicked.count(), 1);
}
