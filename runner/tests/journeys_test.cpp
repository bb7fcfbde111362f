// What a user does with the client, signed in to the stand-in services, with
// input that goes through the X server (XTest): the server routes presses to
// popups and grabs and moves the focus as it does for a user, which events
// sent straight to a widget skip. The client runs in this process, so the
// journeys read the widgets' state; each leaves its screenshots in
// screenshots/journeys/. The stand-in services start once for all journeys
// (deriving the demo vault's key takes long under the sanitizers); each
// journey starts a client of its own. The client runs on the Linux platform
// layer, as the program does, with preferences of its own per journey and a
// key store of a profile of its own on a private session bus (dbus-run-session,
// see runner/CMakeLists.txt): without a Secret Service there, the client takes
// its documented way without a key store.
#include "runner/tests/x_display.h"

#include "grants_admin/views/pending_grants_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/artifact_detail_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/goal_add_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/goal_detail_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/goals_root_screen.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/voice/views/chat_voice_composer.h"
#include "halvo_ai_kavra_app/voice/views/pending_text_items_screen.h"
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_feedback/longpress/global_long_press_feedback.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/state/otp_auth.h"
#include "halvo_feedback/views/feedback_comment_dialog.h"
#include "halvo_feedback/views/halvo_feedback_overlay.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/plugins/navigation_item.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/split_body.h"
#include "kavra_admin/views/machines_screen.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pwd_manager/views/vault_list.h"
#include "log_admin/state/log_connection_manager.h"
#include "platform/fakes/fake_platform.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/settings_preferences.h"
#include "platform/net/http.h"
#include "testing/shell_walk.h"
#include "testing/closing_ways.h"
#include "testing/detail_pages.h"
#include "testing/page_state.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_services.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScreen>
#include <QStyleOptionSlider>
#include <QStyle>
#include <QMouseEvent>
#include <QCursor>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QElapsedTimer>
#include <QStyleHints>
#include <QTest>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace halvo_ai_kavra_app;
using halvo_pluggable_ui::PluggableApp;
using testing::laidOut;
using testing::waitUntil;

namespace {

constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kEscape = 0xff1b;
constexpr xcb_keysym_t kShift = 0xffe1;
constexpr xcb_keysym_t kControl = 0xffe3;

QString shotFolder()
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR "/journeys");
    QDir().mkpath(folder);
    return folder;
}

QString fileName(QString name)
{
    static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_qs);
    return name.replace(unsafe, u"_"_qs);
}

// What the display shows in the area.
QImage screenImage(runner_test::XDisplay &display, QRect area)
{
    const QByteArray pixels = display.grab(area);
    if (pixels.isEmpty())
        return {};
    return QImage(reinterpret_cast<const uchar *>(pixels.constData()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

// Key presses and clicks through the X server of a display.
class Input
{
public:
    explicit Input(runner_test::XDisplay &x)
        : m_x(x)
    {
    }

    // Points are the client's, in pixels of its layout; the X server's are
    // the screen's device pixels, which differ at a scale (QT_SCALE_FACTOR).
    void moveTo(QPoint global) { m_x.movePointer(onScreen(global)); }
    // A click as a user makes one: a click at the place of the one before
    // comes after the double-click interval (the gap between two presses
    // is the input here), or the program takes it for the second press of
    // a double click, which does not reach what the first one closed or
    // moved.
    void click(QPoint global, int button = 1)
    {
        const int reach = std::max(QGuiApplication::styleHints()->mouseDoubleClickDistance(),
                                   QGuiApplication::styleHints()->startDragDistance());
        const qint64 gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
        if (m_lastClick.isValid() && (global - m_lastClickAt).manhattanLength() <= reach
            && m_lastClick.elapsed() < gap)
            QTest::qWait(int(gap - m_lastClick.elapsed()));
        m_x.movePointer(onScreen(global));
        m_x.pressButton(button);
        m_x.releaseButton(button);
        m_lastClick.start();
        m_lastClickAt = global;
    }
    // Presses the key of `symbol` with the modifiers held, adding Shift
    // where the keyboard map needs it.
    bool key(xcb_keysym_t symbol, const QList<xcb_keysym_t> &modifiers = {})
    {
        QList<xcb_keycode_t> held;
        for (xcb_keysym_t modifier : modifiers) {
            const auto code = m_x.keyFor(modifier);
            if (!code)
                return false;
            m_x.pressKey(code->first);
            held.prepend(code->first);
        }
        const auto code = m_x.keyFor(symbol);
        const auto shift = m_x.keyFor(kShift);
        if (!code || !shift)
            return false;
        const bool addShift = code->second && !modifiers.contains(kShift);
        if (addShift)
            m_x.pressKey(shift->first);
        m_x.pressKey(code->first);
        m_x.releaseKey(code->first);
        if (addShift)
            m_x.releaseKey(shift->first);
        for (xcb_keycode_t modifier : held)
            m_x.releaseKey(modifier);
        return true;
    }
    // Types Latin-1 text, key by key.
    bool type(const QString &text)
    {
        for (QChar c : text) {
            if (!key(xcb_keysym_t(c.unicode())))
                return false;
        }
        return true;
    }

private:
    static QPoint onScreen(QPoint global)
    {
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        return (QPointF(global) * ratio).toPoint();
    }

    runner_test::XDisplay &m_x;
    QElapsedTimer m_lastClick;
    QPoint m_lastClickAt;
};

// Hands every event the application delivers to `seen`, while it exists.
class EventWatch final : public QObject
{
public:
    explicit EventWatch(std::function<void(QEvent *)> seen)
        : m_seen(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_seen(event);
        return false;
    }

private:
    std::function<void(QEvent *)> m_seen;
};

// The stand-in services of every journey: started once, as they take long.
testing::StandInServices *standInServices = nullptr;

// The client started against the stand-in services in a window of 1280 x
// 800 on the X server, and the server's input.
class Journey : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The journeys never reach a user's own key store: on a session bus
        // with a Secret Service they would.
        if (QDBusConnection::sessionBus().isConnected()) {
            const auto owner = QDBusConnection::sessionBus().interface()->isServiceRegistered(
                u"org.freedesktop.secrets"_qs);
            ASSERT_FALSE(owner.isValid() && owner.value())
                << "a Secret Service on the session bus: run the journeys on a private one (dbus-run-session)";
        }
        // The demo vault's keys derived at the client's floor, as the other
        // hosts of the stand-in do: the derivations dominate a start and an
        // unlock under the sanitizers.
        if (!standInServices)
            standInServices = new testing::StandInServices(
                100, nullptr, int(halvo_pwd_manager::KeyDerivationFloor::kMinIterations));
    }
    static void TearDownTestSuite()
    {
        delete standInServices;
        standInServices = nullptr;
    }

    Journey()
        : standIn(*standInServices)
        , input(x)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "no X display (the test runs under xvfb-run)";
        ASSERT_TRUE(x.hasXTest()) << "the X server has no XTest extension";
        installationPath = dir.filePath(u"installation.ini"_qs);
        ASSERT_TRUE(standIn.writeInstallation(installationPath));
        startup = std::make_unique<AppStartup>(window, linuxPlatform(), AppStartup::Options{installationPath, {}});
        window.move(0, 0);
        window.resize(1280, 800);
        window.show();
        halvo_log::runDetached(startup->run());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Without a window manager the keyboard follows the pointer.
        input.moveTo(window.geometry().center());
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The program's platform layer, its key store under a profile of the
    // journeys and its preferences in the journey's folder. The web engine
    // stays out (no module named): web previews name their address.
    platform::PlatformServices linuxPlatform()
    {
        platform::LinuxPlatformOptions options;
        options.keyStoreService = u"halvo-ai-kavra-journeys"_qs;
        options.pdfModule = u"libhalvo_documents.so"_qs;
        platform::PlatformServices services = platform::linuxPlatformServices(options);
        services.preferences = std::make_shared<platform::SettingsPreferences>(dir.filePath(u"preferences.ini"_qs));
        // Speech-dispatcher's client spins without end listing its voices
        // where no speech server answers (the driving mode's page makes its
        // engine on the UI thread when it is built): the journeys speak
        // through the fake until the engine is made off the UI thread.
        services.textToSpeech = std::make_shared<platform::FakeTextToSpeech>();
        return services;
    }

    void TearDown() override
    {
        // Whatever a journey left open closes with the client.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != &window && top->isVisible())
                top->close();
        }
        startup.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <typename T>
    T *shown(const QString &name = {}) const
    {
        return testing::shownIn<T>(window, name);
    }

    // A shown top-level widget of that type (dialogs, popups), if any.
    template <typename T>
    static T *shownTop()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *widget = qobject_cast<T *>(top); widget && widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    void click(QWidget *widget, std::optional<QPoint> local = std::nullopt, int button = 1)
    {
        ASSERT_TRUE(widget);
        input.click(widget->mapToGlobal(local.value_or(widget->rect().center())), button);
    }
    void key(xcb_keysym_t symbol, const QList<xcb_keysym_t> &modifiers = {})
    {
        ASSERT_TRUE(input.key(symbol, modifiers)) << "no key for " << symbol;
    }
    // Clicks into the field and types; done once the field shows the text.
    // The field is clicked where it is drawn: a form just shown (the
    // sign-in after a sign-out) may not be laid out yet on a busy machine,
    // and a click at where it stood before lands beside it; nor may a sheet
    // that still rises (its field moves under the click).
    bool typeInto(QWidget *field, const QString &text, const std::function<QString()> &shownText)
    {
        if (!field)
            return false;
        if (!waitUntil([&] { return !testing::animating(field->window()); }))
            return false;
        const quint64 mark = paints.mark();
        field->update();
        if (!waitUntil([&] { return field->isVisible() && paints.paintedAfter(field, mark); }))
            return false;
        click(field);
        if (!waitUntil([&] { return field->hasFocus(); }))
            return false;
        return input.type(text) && waitUntil([&] { return shownText().endsWith(text); });
    }
    bool typeInto(QLineEdit *field, const QString &text)
    {
        return typeInto(field, text, [field] { return field->text(); });
    }

    // The window as it looks now, and at 800 x 600 too when asked.
    void shot(const QString &name, bool smallToo = false)
    {
        QApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return laidOut(&window); }, std::chrono::seconds(3))) << name.toStdString()
                                                                                           << " not laid out";
        const QString size = u"_%1x%2.png"_qs.arg(window.width()).arg(window.height());
        EXPECT_TRUE(window.grab().save(shotFolder() + u'/' + name + size));
        if (smallToo) {
            const quint64 mark = paints.mark();
            window.resize(800, 600);
            EXPECT_TRUE(
                waitUntil([&] { return window.size() == QSize(800, 600) && paints.paintedAfter(&window, mark); }))
                << name.toStdString() << " not painted at 800 x 600";
            EXPECT_TRUE(window.grab().save(shotFolder() + u'/' + name + u"_800x600.png"_qs));
            window.resize(1280, 800);
            EXPECT_TRUE(waitUntil([&] { return window.size() == QSize(1280, 800); })) << "not back at 1280 x 800";
        }
    }

    // Signs in with the account, typed into the form.
    void signIn(const QString &email, const QString &password)
    {
        ASSERT_TRUE(waitUntil([&] { return startup->gate() && startup->gate()->stage() == GateStage::passwordForm; }));
        QLineEdit *emailField = nullptr;
        QLineEdit *passwordField = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            emailField = shown<QLineEdit>(u"authEmail"_qs);
            passwordField = shown<QLineEdit>(u"authPassword"_qs);
            return emailField && passwordField;
        })) << "no sign-in form shown";
        ASSERT_TRUE(typeInto(emailField, email));
        ASSERT_TRUE(typeInto(passwordField, password));
        click(shown<QPushButton>(u"authSubmit"_qs));
        ASSERT_TRUE(waitUntil([&] { return startup->gate()->stage() == GateStage::authenticated && shell(); }));
        ASSERT_TRUE(waitUntil([&] { return shown<QPlainTextEdit>(u"chatInput"_qs) != nullptr; }));
    }
    void signIn() { signIn(testing::StandInServices::demoEmail(), standIn.demoPassword()); }

    PluggableApp *shell() const { return startup->shell(); }

    // Every entry of the shell's navigation, as the demo user sees it.
    QList<halvo_pluggable_ui::NavigationItem> entries() const { return testing::navigationEntries(*shell()); }
    QString routeOf(const QString &id) const { return testing::routeOfEntry(*shell(), id); }

    // The rail's entry of the item, brought into view as a user would: its
    // group opened, the rail scrolled by the wheel.
    QAbstractButton *railEntry(const halvo_pluggable_ui::NavigationItem &item)
    {
        auto *rail = shown<QWidget>(u"shellNavigationRail"_qs);
        if (!rail)
            return nullptr;
        const auto entry = [&] { return rail->findChild<QAbstractButton *>(u"navItem:"_qs + item.id); };
        if (!entry() && item.group) {
            for (auto *header : rail->findChildren<QAbstractButton *>()) {
                if (header->objectName().startsWith(u"navGroup:"_qs) && header->isVisible()
                    && header->property("expanded") == false)
                    click(header);
            }
            if (!waitUntil([&] { return entry() != nullptr; }))
                return nullptr;
        }
        QAbstractButton *button = entry();
        if (!button)
            return nullptr;
        auto *scroller = rail->findChild<QScrollArea *>();
        const auto inView = [&] {
            QAbstractButton *now = entry();
            if (!now || !now->isVisible())
                return false;
            const QRect area(now->mapTo(scroller->viewport(), QPoint(0, 0)), now->size());
            return scroller->viewport()->rect().contains(area);
        };
        for (int turn = 0; turn < 60 && scroller && !inView(); ++turn) {
            const QPoint at = entry()->mapTo(scroller->viewport(), QPoint(0, 0));
            input.moveTo(scroller->viewport()->mapToGlobal(scroller->viewport()->rect().center()));
            const int wheel = at.y() < 0 ? 4 : 5;
            const int before = scroller->verticalScrollBar()->value();
            x.pressButton(wheel);
            x.releaseButton(wheel);
            // A wheel that moves nothing more leaves the entry where it is.
            if (!waitUntil([&] { return scroller->verticalScrollBar()->value() != before; }, std::chrono::seconds(2)))
                break;
        }
        return inView() ? entry() : nullptr;
    }

    // Opens the demo vault from the vaults' page: its card, then its master
    // password typed into the sign-in form.
    void unlockDemoVault()
    {
        halvo_pwd_manager::VaultConnectionManager *vaults = startup->vaultConnections();
        ASSERT_TRUE(vaults);
        ASSERT_TRUE(waitUntil([&] { return vaults->connections().size() == 2; }));
        open(u"/pwd-vaults"_qs);
        QWidget *card = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (card = shown<QWidget>(u"vaultCard"_qs)) != nullptr; }));
        click(card, QPoint(24, 16));
        QLineEdit *email = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (email = shown<QLineEdit>(u"loginEmail"_qs)) != nullptr; }));
        shot(u"vault-sign-in"_qs);
        if (email->text() != testing::StandInServices::demoEmail()) {
            email->clear();
            ASSERT_TRUE(typeInto(email, testing::StandInServices::demoEmail()));
        }
        ASSERT_TRUE(typeInto(shown<QLineEdit>(u"loginPassword"_qs), standIn.demoVaultPassword()));
        click(shown<QPushButton>(u"loginSubmit"_qs));
        ASSERT_TRUE(waitUntil([&] { return shown<halvo_pwd_manager::VaultList>() != nullptr; },
                              std::chrono::seconds(120)));
    }

    halvo_feedback::GlobalLongPressFeedback *capture() const
    {
        return window.findChild<halvo_feedback::GlobalLongPressFeedback *>();
    }
    // The long-press sheet, open over the pages.
    bool sheetOpen() const
    {
        for (auto *sheet : window.findChildren<halvo_pluggable_ui::BottomSheet *>()) {
            if (sheet->isVisible())
                return true;
        }
        return capture() && capture()->isBusy();
    }
    static halvo_feedback::FeedbackCommentDialog *commentDialog()
    {
        for (auto *widget : QApplication::allWidgets()) {
            if (auto *comment = qobject_cast<halvo_feedback::FeedbackCommentDialog *>(widget);
                comment && comment->isVisible())
                return comment;
        }
        return nullptr;
    }

    // Goes to the page of `route` and waits until it is shown.
    QWidget *open(const QString &route)
    {
        shell()->router().go(route);
        const bool shown = waitUntil([&] {
            return shell()->router().path() == route && shell()->currentPage() && shell()->currentPage()->isVisible();
        });
        EXPECT_TRUE(shown) << route.toStdString() << " not shown";
        return shown ? shell()->currentPage() : nullptr;
    }

    // The goals' root screen, loaded.
    artifacts::GoalsRootScreen *goalsRoot()
    {
        QWidget *page = open(u"/goals"_qs);
        auto *root = qobject_cast<artifacts::GoalsRootScreen *>(page);
        if (!root && page)
            root = page->findChild<artifacts::GoalsRootScreen *>();
        if (!root || !waitUntil([&] { return root->roots().has_value() && !root->loading(); }))
            return nullptr;
        return root;
    }

    // Waits until the page shows painted, after `mark`, no longer shows a
    // load running and has laid out what came (testing::waitSettled); a page
    // that does not within the bounds fails the journey.
    void waitSettled(QWidget *page, quint64 mark, const QString &name)
    {
        ASSERT_TRUE(page) << name.toStdString();
        const QString problem = testing::waitSettled(page, paints, mark);
        ASSERT_TRUE(problem.isEmpty()) << name.toStdString() << ": " << problem.toStdString();
    }

    // Waits for the question before typed text is dropped, draws the window
    // with it and answers "Bleiben".
    void stayAfterTheQuestion(const QString &shotName)
    {
        QPointer<QWidget> question;
        ASSERT_TRUE(waitUntil([&] { return (question = testing::dropQuestion()) != nullptr; })) << "no question";
        shot(shotName);
        click(question->findChild<QPushButton *>(u"dropInputStay"_qs));
        // The question deletes itself once answered: whatever its answer
        // set going in turns of the event loop has run once it is gone.
        ASSERT_TRUE(waitUntil([&] { return !question; }));
    }

    // The page pushed over the shell, if one is.
    QWidget *pushedPage() const
    {
        auto &navigator = shell()->rootNavigator();
        return navigator.count() > 1 ? navigator.currentWidget() : nullptr;
    }

    // The page pushed last, over the shell or on a navigator of a page of
    // it (the strategy studio's), if one is.
    QWidget *topPage() const
    {
        if (QWidget *page = pushedPage())
            return page;
        for (auto *navigator : window.findChildren<halvo_pluggable_ui::RootNavigator *>()) {
            if (navigator != &shell()->rootNavigator() && navigator->isVisible() && navigator->count() > 1)
                return navigator->currentWidget();
        }
        return nullptr;
    }
    // Closes every pushed page, back to the shell's pages.
    void closePages()
    {
        for (auto *navigator : window.findChildren<halvo_pluggable_ui::RootNavigator *>()) {
            while (navigator->canPop())
                navigator->pop();
        }
        ASSERT_TRUE(waitUntil([&] { return topPage() == nullptr; }));
    }

    testing::StandInServices &standIn;
    testing::PaintLog paints;
    QTemporaryDir dir;
    QString installationPath;
    QMainWindow window;
    std::unique_ptr<AppStartup> startup;
    runner_test::XDisplay x;
    Input input;
};

// The failure displays shown in the widget and in the windows over it (an
// error dialog): a page that could not be built or loaded.
QStringList errorTexts(QWidget *widget)
{
    QStringList found = testing::shownFailures(widget);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != widget->window() && top->isVisible())
            found << testing::shownFailures(top);
    }
    return found;
}

} // namespace

TEST_F(Journey, SignInByTypingAndChatWithTheCoordinator)
{
    // The form as a Linux user meets it: no biometric check on this
    // computer, so no choice to unlock by one (known before the form shows).
    ASSERT_TRUE(waitUntil([&] { return startup->gate() && startup->gate()->stage() == GateStage::passwordForm; }));
    ASSERT_TRUE(waitUntil([&] { return shown<QLineEdit>(u"authPassword"_qs) != nullptr; }));
    EXPECT_EQ(shown<QCheckBox>(u"authUseBiometric"_qs), nullptr) << "a biometric choice on the sign-in form";
    shot(u"sign-in-form"_qs, true);
    ASSERT_NO_FATAL_FAILURE(signIn());
    shot(u"signed-in"_qs);

    auto *chatInput = shown<QPlainTextEdit>(u"chatInput"_qs);
    const QString text = u"Wie geht es den Maschinen?"_qs;
    ASSERT_TRUE(typeInto(chatInput, text, [&] { return chatInput->toPlainText(); }));
    key(kReturn);
    const auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
    const auto has = [&](bool user, const QString &content) {
        for (const auto &message : chat.state().messages) {
            if (message.isUser == user && message.content == content)
                return true;
        }
        return false;
    };
    // Return sends, as the field's hint says.
    ASSERT_TRUE(waitUntil([&] { return has(true, text); }));
    EXPECT_TRUE(waitUntil([&] { return has(false, testing::StandInServices::replyText()); }));
    EXPECT_TRUE(chatInput->toPlainText().isEmpty());
    shot(u"chat-answered"_qs, true);
}

// A message whose store took it but answered only after the client had given
// up waiting: the send shows as failed, "Erneut senden" in the banner sends it
// again, and then the conversation and the store each hold it once, also
// after the chat has read the session back from the store.
TEST_F(Journey, AMessageStoredLateAndSentAgainFromTheBannerIsHeldOnce)
{
    using namespace std::chrono_literals;
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
    const QString userId = standIn.demoUserId();
    testing::FakeFleetContentService &store = standIn.coordinator().content();
    testing::FakeHttpService &fleet = standIn.coordinator().http();
    auto *chatInput = shown<QPlainTextEdit>(u"chatInput"_qs);
    const QString text = u"Bitte die Nachtlaeufe pruefen"_qs;
    ASSERT_TRUE(typeInto(chatInput, text, [&] { return chatInput->toPlainText(); }));

    // The session the message goes to, as the page shown has chosen it.
    const QString topic = ChatHistoryService::topicFor(chat.state().sessionKey);
    // The store takes each line as it arrives; the first one's answer comes
    // long after the client's bound below.
    int posts = 0;
    fleet.onHandler(u"POST"_qs, u"/api/talvik/user-prefs/"_qs + topic + u"/jsonl"_qs,
                    [&](const testing::RecordedRequest &request) {
                        testing::ScriptedReply reply = store.handle(request).value();
                        if (++posts == 1)
                            reply.delayMs = 15'000;
                        return reply;
                    });
    const auto scriptedUntilTheEnd = qScopeGuard([&] { fleet.clearRoutes(); });

    QString id;
    const quint64 mark = paints.mark();
    {
        const platform::ScopedDefaultBounds quickToGiveUp({10s, 5s, 5s, 16 * 1024 * 1024});
        key(kReturn);
        const auto posted = [&] {
            QStringList paths;
            for (const testing::RecordedRequest &request : fleet.requests()) {
                if (request.method == u"POST")
                    paths << request.path;
            }
            return paths.join(u", "_qs).toStdString();
        };
        ASSERT_TRUE(waitUntil([&] { return !chat.state().failedSends.isEmpty(); }, 60s))
            << "the late answer was not taken as a failed send; sent to the fleet: " << posted();
        const halvo_pluggable_ui::FailedSend failed = chat.state().failedSends.first();
        EXPECT_EQ(failed.stage, halvo_pluggable_ui::FailedSendStage::append);
        EXPECT_EQ(failed.message.content, text);
        id = failed.message.id;
    }
    ASSERT_EQ(posts, 1);

    QPushButton *retry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        retry = shown<QPushButton>(u"retryFailedSends"_qs);
        return retry && paints.paintedAfter(retry, mark);
    })) << "no banner with \"Erneut senden\"";
    shot(u"chat-send-answered-late"_qs);
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return chat.state().failedSends.isEmpty(); })) << "the retry did not go through";

    const auto inConversation = [&] {
        return std::count_if(chat.state().messages.begin(), chat.state().messages.end(),
                             [&](const auto &message) { return message.id == id; });
    };
    const auto inStore = [&] {
        const QList<testing::FakeFleetContentService::Json> lines = store.lines(userId, topic);
        return std::count_if(lines.begin(), lines.end(), [&](const auto &line) {
            return line.value("id", "") == id.toStdString() && !line.contains("patch");
        });
    };
    EXPECT_EQ(inConversation(), 1);
    testing::runTask(chat.reloadIfActive(chat.state().sessionKey));
    EXPECT_EQ(inConversation(), 1);
    EXPECT_EQ(inStore(), 1);
    shot(u"chat-sent-again-once"_qs);
}

// Every entry of the rail and of the header's menu opens its page by a
// click, without an error.
TEST_F(Journey, EveryRailAndHeaderEntryOpensItsPage)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    const QList<halvo_pluggable_ui::NavigationItem> items = entries();
    ASSERT_GT(items.size(), 30);
    QStringList missing;
    for (const halvo_pluggable_ui::NavigationItem &item : items) {
        SCOPED_TRACE(item.route.toStdString());
        QAbstractButton *entry = railEntry(item);
        if (!entry) {
            missing << item.id;
            continue;
        }
        const quint64 mark = testing::markBeforeGoing(*shell(), paints, item.route);
        click(entry);
        ASSERT_TRUE(waitUntil([&] { return shell()->router().path() == item.route; }))
            << "now at " << shell()->router().path().toStdString();
        QWidget *page = shell()->currentPage();
        ASSERT_NO_FATAL_FAILURE(waitSettled(page, mark, item.id));
        EXPECT_EQ(errorTexts(&window), QStringList());
        shot(u"rail-"_qs + fileName(item.id));
    }
    EXPECT_EQ(missing, QStringList()) << "entries not reachable in the rail";

    // The header's quick actions, each from its menu; back after each.
    open(u"/goals"_qs);
    for (const QString &value : {u"activation"_qs, u"vault"_qs, u"grants"_qs, u"pwd-query"_qs, u"pwd-add"_qs}) {
        SCOPED_TRACE(value.toStdString());
        QWidget *button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = shown<QWidget>(u"headerQuickActions"_qs)) != nullptr; }))
            << "at " << shell()->router().path().toStdString() << ", pushed " << (pushedPage() != nullptr);
        click(button);
        QPointer<QMenu> menu;
        ASSERT_TRUE(waitUntil([&] { return (menu = shownTop<QMenu>()) != nullptr; }));
        auto *row = menu->findChild<QWidget *>(u"quickAction_"_qs + value);
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->isEnabled());
        const quint64 mark = paints.mark();
        click(row);
        ASSERT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }));
        // A page pushed over the shell, or a route pushed inside it.
        ASSERT_TRUE(waitUntil([&] {
            QWidget *page = pushedPage();
            return (page && page->isVisible()) || shell()->router().canPop();
        }));
        ASSERT_NO_FATAL_FAILURE(
            waitSettled(pushedPage() ? pushedPage() : shell()->currentPage(), mark, u"header-"_qs + value));
        EXPECT_EQ(errorTexts(&window), QStringList());
        shot(u"header-"_qs + value);
        if (pushedPage())
            shell()->rootNavigator().pop();
        else
            shell()->router().pop();
        ASSERT_TRUE(waitUntil([&] { return pushedPage() == nullptr && !shell()->router().canPop(); }));
    }
    // The account, by the header's account button.
    QWidget *account = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (account = shown<QWidget>(u"headerAccount"_qs)) != nullptr; }));
    click(account);
    ASSERT_TRUE(waitUntil([&] { return shown<QWidget>(u"accountScreen"_qs) != nullptr; }));
    shot(u"header-account"_qs);
}

// A detail page of each feature that has one, opened by clicks on an item
// of its list (and the steps before it), pushed over the shell or inside
// the feature's page without an error. Lists that stand beside their
// detail in a wide page are opened in the small window, where a click
// pushes the detail.
TEST_F(Journey, DetailPagesOpenOverTheShell)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    // The log sessions are those of the picked log server.
    open(routeOf(u"log-servers"_qs));
    QWidget *server = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (server = shown<QWidget>(u"serverCard"_qs)) != nullptr; }));
    click(server, QPoint(24, 16));
    ASSERT_TRUE(waitUntil([&] { return startup->logConnections()->activeConnection() != nullptr; }));

    for (const testing::DetailPage &c : testing::detailPages()) {
        const QString route = routeOf(c.entry);
        SCOPED_TRACE((c.entry + u" at "_qs + route).toStdString());
        ASSERT_FALSE(route.isEmpty()) << "no navigation entry";
        const QSize size = c.small ? QSize(800, 600) : QSize(1280, 800);
        window.resize(size);
        ASSERT_TRUE(waitUntil([&] { return window.size() == size; }));
        quint64 mark = testing::markBeforeGoing(*shell(), paints, route);
        open(route);
        QWidget *page = nullptr;
        for (const testing::DetailClick &step : c.clicks) {
            SCOPED_TRACE(step.name.toStdString());
            // Painted since the last step, so that it stands where it is shown.
            QWidget *item = nullptr;
            QPoint at;
            ASSERT_TRUE(waitUntil([&] {
                item = shown<QWidget>(step.name);
                return item && paints.paintedAfter(item, mark) && item->visibleRegion().contains(at = step.at(item));
            })) << "not shown";
            page = topPage();
            mark = paints.mark();
            click(item, at);
        }
        QWidget *before = page;
        ASSERT_TRUE(waitUntil([&] { return (page = topPage()) != before && page && page->isVisible(); }))
            << "no page pushed";
        ASSERT_NO_FATAL_FAILURE(waitSettled(page, mark, c.entry));
        EXPECT_EQ(errorTexts(page), QStringList());
        shot(u"detail-"_qs + fileName(c.entry), !c.small);
        closePages();
    }
    window.resize(1280, 800);
}

// A load that fails shows on its page, and the check of every journey finds
// it: each page is opened while its service answers its load with 500.
TEST_F(Journey, AFailedLoadShowsOnItsPageAndTheCheckFindsIt)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    open(routeOf(u"log-servers"_qs));
    QWidget *server = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (server = shown<QWidget>(u"serverCard"_qs)) != nullptr; }));
    click(server, QPoint(24, 16));
    ASSERT_TRUE(waitUntil([&] { return startup->logConnections()->activeConnection() != nullptr; }));

    using Match = std::function<bool(const testing::RecordedRequest &)>;
    struct Case
    {
        QString entry;        // the navigation entry opened first, or a quick action of the header
        QStringList clicks;   // then a click on each of these, the last opens the page
        testing::FakeHttpService *service;
        Match load;           // the requests of the page's load, answered with 500
        bool small = false;
    };
    const auto endsWith = [](QString tail) { return [tail](const testing::RecordedRequest &r) { return r.path.endsWith(tail); }; };
    const auto contains = [](QString part) { return [part](const testing::RecordedRequest &r) { return r.path.contains(part); }; };
    const QList<Case> cases{
        // The inbox was loaded before its audit trail: its failure comes with
        // the refresh.
        {u"attention-inbox"_qs, {u"attention-item-tile"_qs, u"attention-open-audit"_qs}, &standIn.attention().http(),
         contains(u"/audit/items/"_qs)},
        {u"attention-inbox"_qs, {u"attention-inbox-refresh"_qs}, &standIn.attention().http(), endsWith(u"/inbox"_qs)},
        {u"log-sessions"_qs, {u"sessionRow"_qs}, &standIn.logSink(), contains(u"/api/query/sessions/"_qs), true},
        {u"quick:activation"_qs, {}, &standIn.coordinator().http(), endsWith(u"/agents/activation-pending"_qs)},
    };
    // The stand-in serves every journey: a fault ends with its case.
    struct Fault
    {
        testing::FakeHttpService &service;
        ~Fault() { service.clearFailures(); }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.entry + u" > "_qs + c.clicks.join(u" > "_qs)).toStdString());
        Fault fault{*c.service};
        const QSize size = c.small ? QSize(800, 600) : QSize(1280, 800);
        window.resize(size);
        ASSERT_TRUE(waitUntil([&] { return window.size() == size; }));
        const qsizetype before = c.service->requests().size();
        const auto failed = [&] {
            const QList<testing::RecordedRequest> &all = c.service->requests();
            return std::any_of(all.begin() + before, all.end(), c.load);
        };
        quint64 mark = paints.mark();
        QWidget *page = nullptr;
        if (c.entry.startsWith(u"quick:"_qs)) {
            c.service->failWhere(c.load);
            open(u"/goals"_qs);
            QWidget *button = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (button = shown<QWidget>(u"headerQuickActions"_qs)) != nullptr; }));
            click(button);
            QPointer<QMenu> menu;
            ASSERT_TRUE(waitUntil([&] { return (menu = shownTop<QMenu>()) != nullptr; }));
            mark = paints.mark();
            click(menu->findChild<QWidget *>(u"quickAction_"_qs + c.entry.mid(6)));
            ASSERT_TRUE(waitUntil([&] { return (page = pushedPage()) != nullptr && page->isVisible(); }));
        } else {
            if (c.clicks.isEmpty())
                c.service->failWhere(c.load);
            open(routeOf(c.entry));
            page = shell()->currentPage();
            for (qsizetype i = 0; i < c.clicks.size(); ++i) {
                if (i + 1 == c.clicks.size())
                    c.service->failWhere(c.load);
                QWidget *item = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    item = shown<QWidget>(c.clicks[i]);
                    return item && paints.paintedAfter(item, mark);
                })) << c.clicks[i].toStdString() << " not shown";
                mark = paints.mark();
                click(item, qobject_cast<QAbstractButton *>(item) ? item->rect().center() : QPoint(24, 12));
            }
            if (!c.clicks.isEmpty() && !c.clicks.last().endsWith(u"-refresh"_qs)) {
                QWidget *list = page;
                ASSERT_TRUE(waitUntil([&] { return (page = topPage()) != list && page && page->isVisible(); }))
                    << "no page pushed";
            }
        }
        ASSERT_TRUE(waitUntil(failed)) << "the page's load was not asked";
        ASSERT_NO_FATAL_FAILURE(waitSettled(page, mark, c.entry));
        // The activation inbox shows its failure a moment after it settled.
        EXPECT_TRUE(waitUntil([&] { return !errorTexts(page).isEmpty(); }, std::chrono::seconds(5)))
            << "the failed load shows no failure the check finds";
        shot(u"failed-load-"_qs + fileName(c.entry + u'-' + c.clicks.join(u'-')));
        if (pushedPage() || topPage())
            closePages();
        if (shell()->router().canPop())
            shell()->router().pop();
    }
    window.resize(1280, 800);

    // A load that does not end keeps its page loading past the bound, which
    // the check finds too (here with a bound of 3 s). Its answer comes well
    // past that bound and within the time the end of a test waits for the
    // loads it started.
    Fault hung{standIn.feedback().http()};
    testing::ScriptedReply late = testing::ScriptedReply::json("{}");
    late.delayMs = 8'000;
    standIn.feedback().http().failWhere(
        [](const testing::RecordedRequest &r) { return r.path.endsWith(u"/reports"_qs); }, late);
    const quint64 mark = paints.mark();
    QWidget *page = open(routeOf(u"fb-reports"_qs));
    EXPECT_EQ(testing::waitSettled(page, paints, mark, std::chrono::seconds(3)), u"still loading after 3 s"_qs);
}

// A press that opens a drop-down or a text field's menu, and the pick of an
// item in it, opens no feedback sheet by itself; a still press does.
TEST_F(Journey, PopupsLeaveNoHoldAndAStillPressOpensTheSheet)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(capture());
    // The first page with a drop-down.
    QComboBox *combo = nullptr;
    for (const auto &item : entries()) {
        open(item.route);
        // Looked for on each page in turn: most have none.
        if (waitUntil(
                [&] {
                    for (auto *candidate : window.findChildren<QComboBox *>()) {
                        if (candidate->isVisible() && candidate->isEnabled() && candidate->count() > 1)
                            combo = candidate;
                    }
                    return combo != nullptr;
                },
                std::chrono::milliseconds(400)))
            break;
    }
    ASSERT_TRUE(combo) << "no page with a drop-down";
    click(combo);
    ASSERT_TRUE(waitUntil([&] { return combo->view()->isVisible(); }));
    shot(u"drop-down-open"_qs);
    QAbstractItemView *list = combo->view();
    const int pick = combo->currentIndex() == 1 ? 0 : 1;
    const QRect row = list->visualRect(list->model()->index(pick, combo->modelColumn(), list->rootIndex()));
    click(list->viewport(), row.center());
    ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }));
    EXPECT_EQ(combo->currentIndex(), pick);
    // The press of the pick starts no hold that outlives it.
    EXPECT_TRUE(waitUntil([&] { return !capture()->isHoldPending(); }));
    EXPECT_FALSE(sheetOpen()) << "the feedback sheet opened after a drop-down's pick";
    shot(u"drop-down-picked"_qs);
    if (sheetOpen())
        key(kEscape);

    // The chat field's own menu, by the right button; "Select All" picked.
    auto *chatInput = shown<QPlainTextEdit>(u"chatInput"_qs);
    ASSERT_TRUE(typeInto(chatInput, u"Notiz"_qs, [&] { return chatInput->toPlainText(); }));
    click(chatInput, std::nullopt, 3);
    QPointer<QMenu> menu;
    ASSERT_TRUE(waitUntil([&] { return (menu = shownTop<QMenu>()) != nullptr; }));
    shot(u"context-menu-open"_qs);
    QAction *selectAll = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->objectName() == u"select-all" || action->text().remove(u'&').startsWith(u"Select All"_qs))
            selectAll = action;
    }
    ASSERT_TRUE(selectAll);
    click(menu, menu->actionGeometry(selectAll).center());
    ASSERT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return chatInput->textCursor().selectedText() == u"Notiz"; }));
    EXPECT_TRUE(waitUntil([&] { return !capture()->isHoldPending(); }));
    EXPECT_FALSE(sheetOpen()) << "the feedback sheet opened after a context menu's pick";
    if (sheetOpen())
        key(kEscape);

    // A press held still on the page opens the sheet: held until it does
    // (the hold's time passes on the program's clock, which a busy machine
    // may run behind the test's).
    QWidget *page = shell()->currentPage();
    input.moveTo(page->mapToGlobal(QPoint(8, page->height() - 8)));
    x.pressButton();
    const bool opened = waitUntil([&] { return sheetOpen(); });
    x.releaseButton();
    ASSERT_TRUE(opened);
    shot(u"long-press-sheet"_qs);
    key(kEscape);
}

// Control+Shift+F opens the comment dialog on a page of the shell and on a
// page pushed over it (a goal's detail).
TEST_F(Journey, TheFeedbackShortcutWorksOnShellAndPushedPages)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto *root = goalsRoot();
    ASSERT_TRUE(root);
    key('f', {kControl, kShift});
    halvo_feedback::FeedbackCommentDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = commentDialog()) != nullptr; }));
    shot(u"feedback-on-shell-page"_qs);
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return commentDialog() == nullptr; }));

    QWidget *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = shown<QWidget>(u"rootGoalCard"_qs)) != nullptr; }));
    click(card, QPoint(24, 12));
    QWidget *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = shown<artifacts::GoalDetailScreen>()) != nullptr; }));
    ASSERT_EQ(pushedPage(), detail);
    input.moveTo(detail->mapToGlobal(detail->rect().center()));
    key('f', {kControl, kShift});
    ASSERT_TRUE(waitUntil([&] { return (dialog = commentDialog()) != nullptr; }));
    shot(u"feedback-on-pushed-page"_qs);
    dialog->reject();
}

// The demo vault unlocked by its master password, an entry added through
// its form, and the agent's pending credential grant approved.
TEST_F(Journey, UnlockTheVaultAddAnEntryAndApproveTheGrant)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(unlockDemoVault());
    shot(u"vault-open"_qs, true);

    const int versionBefore = standIn.vault().vault(testing::StandInServices::demoEmail()).version;
    click(shown<QWidget>(u"addEntry"_qs));
    QWidget *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = shownTop<QDialog>()) != nullptr && form->objectName() == u"entryForm"; }));
    form->activateWindow();
    ASSERT_TRUE(typeInto(form->findChild<QLineEdit *>(u"entryTitle"_qs), u"Router"_qs));
    ASSERT_TRUE(typeInto(form->findChild<QLineEdit *>(u"entryUsername"_qs), u"admin"_qs));
    shot(u"vault-entry-form"_qs);
    click(form->findChild<QWidget *>(u"entrySave"_qs));
    // The form goes with its window once saved.
    const QPointer<QWidget> saved(form);
    ASSERT_TRUE(waitUntil([&] { return !saved || !saved->isVisible(); }));
    EXPECT_TRUE(waitUntil(
        [&] { return standIn.vault().vault(testing::StandInServices::demoEmail()).version > versionBefore; }));
    const auto listed = [&] {
        for (QLabel *title : window.findChildren<QLabel *>(u"entryRowTitle"_qs)) {
            if (title->isVisible() && title->text() == u"Router")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(listed));
    shot(u"vault-entry-added"_qs);

    // The pending grant, approved by its button.
    const QString route = u"/pending-grants"_qs;
    QWidget *page = open(route);
    ASSERT_TRUE(page);
    QPushButton *approve = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        approve = nullptr;
        for (QWidget *grant : window.findChildren<QWidget *>(u"pendingGrantCard"_qs)) {
            if (grant->isVisible() && grant->property("grantId").toString() == u"cg-demo-1")
                approve = grant->findChild<QPushButton *>(u"approveGrant"_qs);
        }
        return approve && approve->isVisible() && approve->isEnabled();
    }));
    shot(u"grant-pending"_qs);
    click(approve);
    // No biometric check on Linux: the user confirms in a dialog.
    QDialog *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        confirm = shownTop<QDialog>();
        return confirm && confirm->objectName() == u"gatewayConfirm";
    })) << "no confirmation asked";
    EXPECT_EQ(confirm->windowTitle(), u"Approve grant?");
    confirm->activateWindow();
    shot(u"grant-confirm"_qs);
    auto *confirmAction = confirm->findChild<QPushButton *>(u"confirmAction"_qs);
    ASSERT_TRUE(waitUntil([&] { return confirmAction && confirmAction->isVisible(); }));
    click(confirmAction);
    const auto grantStatus = [&] {
        for (const auto &grant : standIn.vault().grants(testing::StandInServices::demoEmail())) {
            if (grant.value("id", std::string()) == "cg-demo-1")
                return QString::fromStdString(grant.value("status", std::string()));
        }
        return QString();
    };
    EXPECT_TRUE(waitUntil([&] { return grantStatus() == u"approved"; })) << grantStatus().toStdString();
    const auto emptyShown = [&] {
        auto *empty = shown<QLabel>(u"emptyText"_qs);
        return empty && empty->text() == u"No pending grants.";
    };
    EXPECT_TRUE(waitUntil(emptyShown));
    shot(u"grant-approved"_qs);
}

// A sub-goal added from a goal's detail: the form closes on the first press
// and the new goal is listed under its parent among the roots.
TEST_F(Journey, ASubGoalAddedFromAGoalsDetailIsListed)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto *root = goalsRoot();
    ASSERT_TRUE(root);
    // A goal with few sub-goals, so that no warning stands before the form.
    QWidget *card = nullptr;
    QString parentTitle;
    const auto findCard = [&] {
        for (const auto &goal : *root->roots()) {
            if (goal->children.size() >= 5)
                continue;
            for (QWidget *candidate : window.findChildren<QWidget *>(u"rootGoalCard"_qs)) {
                if (candidate->isVisible() && candidate->accessibleName() == goal->title
                    && candidate->visibleRegion().contains(QPoint(24, 12))) {
                    card = candidate;
                    parentTitle = goal->title;
                    return true;
                }
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(findCard));
    click(card, QPoint(24, 12));
    artifacts::GoalDetailScreen *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = shown<artifacts::GoalDetailScreen>()) != nullptr; }));
    shot(u"goal-detail"_qs);
    click(detail->findChild<QWidget *>(u"goalDetailAdd"_qs));
    QPointer<QMenu> menu;
    ASSERT_TRUE(waitUntil([&] { return (menu = shownTop<QMenu>()) != nullptr; }));
    QAction *sub = menu->findChild<QAction *>(u"sub"_qs);
    ASSERT_TRUE(sub);
    click(menu, menu->actionGeometry(sub).center());
    QPointer<artifacts::GoalAddScreen> form;
    ASSERT_TRUE(waitUntil([&] { return (form = shown<artifacts::GoalAddScreen>()) != nullptr; }));
    const QString title = u"Journey sub goal"_qs;
    ASSERT_TRUE(typeInto(form->findChild<QLineEdit *>(u"goalTitle"_qs), title));
    shot(u"sub-goal-form"_qs);
    const qsizetype created = standIn.coordinator().http().requestsTo(u"POST"_qs, u"/api/talvik/artifacts/goal"_qs).size();
    click(form->findChild<QWidget *>(u"goalCreate"_qs));
    ASSERT_TRUE(waitUntil([&] { return !form || !form->isVisible(); }));
    const auto listed = [&] {
        if (root->loading() || !root->roots())
            return false;
        for (const auto &goal : *root->roots()) {
            if (goal->title != parentTitle)
                continue;
            for (const auto &child : goal->children) {
                if (child->title == title)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(listed));
    shot(u"sub-goal-listed"_qs);
    EXPECT_EQ(standIn.coordinator().http().requestsTo(u"POST"_qs, u"/api/talvik/artifacts/goal"_qs).size(),
              created + 1);
}

// Signed out through the account page and signed in again: nothing of the
// first session shows, neither the open vault nor the feedback sign-in and
// draft nor the picked log server.
TEST_F(Journey, AfterSignOutAndInNothingOfTheFirstSessionShows)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(unlockDemoVault());

    // The log server, picked.
    open(routeOf(u"log-servers"_qs));
    QWidget *server = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (server = shown<QWidget>(u"serverCard"_qs)) != nullptr; }));
    click(server, QPoint(24, 16));
    ASSERT_TRUE(waitUntil([&] { return startup->logConnections()->activeConnection() != nullptr; }));
    shot(u"first-session-log-server"_qs);

    // A feedback draft: a screenshot with its comment, kept to capture more.
    key('f', {kControl, kShift});
    halvo_feedback::FeedbackCommentDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = commentDialog()) != nullptr; }));
    auto *comment = dialog->findChild<QPlainTextEdit *>(u"feedbackCommentInput"_qs);
    ASSERT_TRUE(typeInto(comment, u"Erster Entwurf"_qs, [&] { return comment->toPlainText(); }));
    click(dialog->findChild<QWidget *>(u"feedbackSaveMore"_qs));
    halvo_feedback::FeedbackOverlayState *first = startup->root()->feedbackState();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return commentDialog() == nullptr && first->session().hasScreenshots(); }));
    ASSERT_TRUE(waitUntil([&] { return first->auth().isAuthenticated(); }));
    shot(u"first-session-feedback-draft"_qs);

    // Signed out from the account page.
    click(shown<QWidget>(u"headerAccount"_qs));
    QWidget *logout = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (logout = shown<QWidget>(u"accountLogout"_qs)) != nullptr; }));
    click(logout);
    QWidget *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = shown<QWidget>(u"logoutConfirm"_qs)) != nullptr; }));
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return startup->gate()->stage() == GateStage::passwordForm; }));
    shot(u"signed-out"_qs);

    if (auto *email = shown<QLineEdit>(u"authEmail"_qs))
        email->clear();
    ASSERT_NO_FATAL_FAILURE(signIn());
    shot(u"second-session"_qs);
    EXPECT_EQ(shown<QWidget>(u"reviewScreen"_qs), nullptr);
    halvo_feedback::FeedbackOverlayState *feedback = startup->root()->feedbackState();
    ASSERT_TRUE(feedback);
    EXPECT_FALSE(feedback->auth().isAuthenticated());
    EXPECT_FALSE(feedback->session().hasScreenshots());
    EXPECT_TRUE(feedback->session().globalComment().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return startup->vaultConnections()->connections().size() == 2; }));
    EXPECT_FALSE(startup->vaultConnections()->activeConnection());
    ASSERT_TRUE(waitUntil([&] { return !startup->logConnections()->loading(); }));
    EXPECT_FALSE(startup->logConnections()->activeConnection());

    // The pages say so too: the vaults are locked, no server is picked.
    open(u"/pwd-vaults"_qs);
    ASSERT_TRUE(waitUntil([&] {
        return shown<QWidget>(u"vaultCard"_qs) != nullptr || shown<halvo_pwd_manager::VaultList>() != nullptr;
    }));
    EXPECT_EQ(shown<halvo_pwd_manager::VaultList>(), nullptr) << "the first session's vault is shown open";
    shot(u"second-session-vaults"_qs);
    key('f', {kControl, kShift});
    ASSERT_TRUE(waitUntil([&] { return (dialog = commentDialog()) != nullptr; }));
    comment = dialog->findChild<QPlainTextEdit *>(u"feedbackCommentInput"_qs);
    EXPECT_TRUE(comment->toPlainText().isEmpty()) << comment->toPlainText().toStdString();
    shot(u"second-session-feedback"_qs);
    dialog->reject();
}

// The program on a screen of 800 x 600 (an X server of its own), signed in
// by typing: its window fits the screen, and the shell is shown in it.
TEST_F(Journey, TheWindowFitsAScreenOf800By600)
{
    runner_test::PrivateXServer server(QSize(800, 600));
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    runner_test::XDisplay small(server.display());
    ASSERT_TRUE(small.ok());
    ASSERT_TRUE(small.hasXTest());
    Input smallInput(small);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    QProcess program;
    QProcessEnvironment environment = runner_test::privateEnvironment(home.path());
    environment.insert(u"DISPLAY"_qs, QString::fromLatin1(server.display()));
    environment.insert(u"HALVO_PROFILE"_qs, u"stand-in"_qs);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    QObject::connect(&program, &QProcess::readyRead, [&] { output += QString::fromUtf8(program.readAll()); });
    const qsizetype siteAsked = standIn.installSite().requests().size();
    program.start(QStringLiteral(HALVO_PROGRAM), {u"--installation"_qs, installationPath});
    ASSERT_TRUE(program.waitForStarted(10'000));
    runner_test::EndedProcess ended{program};

    std::optional<xcb_window_t> found;
    ASSERT_TRUE(waitUntil([&] { return (found = small.findWindow("Halvo AI Kavra")).has_value(); },
                          std::chrono::seconds(120)))
        << output.toStdString();
    const QRect given = small.geometry(*found);
    EXPECT_TRUE(QRect(QPoint(0, 0), small.screenSize()).contains(given))
        << given.x() << "," << given.y() << " " << given.width() << "x" << given.height();

    // The form takes the e-mail first; Return moves on to the password and
    // sends it. The form is up once the client's start has asked the
    // install site for its version.
    smallInput.moveTo(given.center());
    ASSERT_TRUE(waitUntil([&] { return standIn.installSite().requests().size() > siteAsked; }, std::chrono::seconds(60)))
        << output.toStdString();
    // The form's card is drawn: the middle of the window differs from its corner.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage image = screenImage(small, given);
            return !image.isNull() && image.pixel(image.width() / 2, image.height() / 2) != image.pixel(2, 2);
        },
        std::chrono::seconds(60)));
    small.focus(*found);
    const qsizetype loginsBefore = standIn.auth().http().requestsTo(u"POST"_qs, u"/auth/login"_qs).size();
    const qsizetype loadsBefore = standIn.auth().http().requestsTo(u"GET"_qs, u"/me/connections"_qs).size();
    ASSERT_TRUE(smallInput.type(testing::StandInServices::demoEmail()));
    ASSERT_TRUE(smallInput.key(kReturn));
    ASSERT_TRUE(smallInput.type(standIn.demoPassword()));
    ASSERT_TRUE(smallInput.key(kReturn));
    const auto shotSmall = [&](const QString &name) {
        const QImage image = screenImage(small, given);
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(shotFolder() + u'/' + name + u"_800x600.png"_qs));
    };
    shotSmall(u"program-sign-in-typed"_qs);
    ASSERT_TRUE(waitUntil(
        [&] { return standIn.auth().http().requestsTo(u"POST"_qs, u"/auth/login"_qs).size() > loginsBefore; },
        std::chrono::seconds(60)));
    // Signed in: the user's connections are loaded.
    ASSERT_TRUE(waitUntil(
        [&] { return standIn.auth().http().requestsTo(u"GET"_qs, u"/me/connections"_qs).size() > loadsBefore; },
        std::chrono::seconds(60)));
    EXPECT_EQ(small.geometry(*found), given);
    const QImage image = screenImage(small, given);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(shotFolder() + u"/program-signed-in_800x600.png"_qs));
    small.requestClose(*found);
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(30)))
        << output.toStdString();
    // A clean end, the leak check's included.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
}

// What a user types into the Strategy Studio's new-goal form survives
// Escape: the form stays and asks before anything typed is dropped, and a
// second Escape keeps the form as it was.
TEST_F(Journey, EscapeInTheStudiosNewGoalFormKeepsWhatWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    open(routeOf(u"kavra-strategy-studio"_qs));
    for (const QString &name : {u"tenantTile:halvo"_qs, u"layerTile:Goals"_qs, u"entityCreateOpen"_qs}) {
        QWidget *target = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (target = shown<QWidget>(name)) != nullptr; })) << name.toStdString();
        click(target);
    }
    QLineEdit *title = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QWidget *form = shown<QWidget>(u"entityCreateForm"_qs);
        title = form ? form->findChild<QLineEdit *>() : nullptr;
        return title && title->isVisible();
    })) << "no new-goal form with its title field";
    QWidget *page = topPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(typeInto(title, u"Neues Ziel"_qs));
    key(kEscape);
    QDialog *question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (question = shownTop<QDialog>()) != nullptr || topPage() != page;
    }));
    ASSERT_EQ(topPage(), page) << "Escape closed the form";
    ASSERT_TRUE(question);
    EXPECT_EQ(question->objectName(), u"dropInputQuestion");
    EXPECT_EQ(title->text(), u"Neues Ziel");
    shot(u"escape-asks-before-dropping"_qs);
    EXPECT_TRUE(question->grab().save(shotFolder() + u"/escape-question.png"_qs));
    // Escape on the question stays: sent once the question has the
    // keyboard, which a busy machine gives it some time after it shows.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == question; }));
    key(kEscape);
    ASSERT_TRUE(waitUntil([&] { return shownTop<QDialog>() == nullptr; }));
    EXPECT_EQ(topPage(), page);
    EXPECT_EQ(title->text(), u"Neues Ziel");
}

// Slow drags, a few pixels every 50 ms while the button is held, as a hand
// drags: of the divider between the page and the chat, and of the home
// page's scroll bar handle. Each moves what it drags and opens no feedback
// sheet, during the drag or after it. Run at a scale of 2 too
// (runner_journeys_tests_scale2), where a pixel of the layout is two of the
// screen's.
TEST_F(Journey, SlowDragsOfTheDividerAndAScrollBarOpenNoFeedbackSheet)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(capture());
    // Where the client last saw the pointer move.
    QPoint seen;
    EventWatch moves([&](QEvent *event) {
        if (event->type() == QEvent::MouseMove)
            seen = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    });
    // Presses at `start`, moves by `step` 24 times at the user's pace, each
    // move waited for until the client saw it, and releases; whether the
    // sheet opened while the button was held.
    const auto slowDrag = [&](QPoint start, QPoint step) {
        input.moveTo(start);
        EXPECT_TRUE(waitUntil([&] { return seen == start || QCursor::pos() == start; }))
            << "the pointer did not reach the start";
        x.pressButton();
        bool opened = false;
        for (int at = 1; at <= 24; ++at) {
            QTest::qWait(50);
            const QPoint to = start + at * step;
            input.moveTo(to);
            EXPECT_TRUE(waitUntil([&] { return seen == to; })) << "the pointer did not reach step " << at;
            opened = opened || sheetOpen();
        }
        x.releaseButton();
        // Nothing held once the button is up; nothing opened after.
        EXPECT_TRUE(waitUntil([&] { return !capture()->isHoldPending(); }));
        return opened || sheetOpen();
    };

    QWidget *divider = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (divider = shown<QWidget>(u"splitDivider"_qs)) != nullptr; }));
    const int startX = divider->mapTo(&window, QPoint(0, 0)).x();
    EXPECT_FALSE(slowDrag(divider->mapToGlobal(divider->rect().center()), QPoint(-5, 0)))
        << "the feedback sheet opened on a drag of the divider";
    // Towards the page, as far as its least width lets it.
    EXPECT_TRUE(waitUntil([&] { return divider->mapTo(&window, QPoint(0, 0)).x() <= startX - 60; }))
        << "the divider stands at " << divider->mapTo(&window, QPoint(0, 0)).x() << ", started at " << startX;
    shot(u"divider-dragged"_qs);
    if (sheetOpen())
        key(kEscape);

    // The home page, scrolled by its scroll bar's handle: in the least
    // window, where it scrolls.
    window.resize(800, 600);
    ASSERT_TRUE(waitUntil([&] { return window.size() == QSize(800, 600); }));
    QWidget *home = open(u"/"_qs);
    ASSERT_TRUE(home);
    QScrollBar *bar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QList<QAbstractScrollArea *> areas = home->findChildren<QAbstractScrollArea *>();
        if (auto *itself = qobject_cast<QAbstractScrollArea *>(home))
            areas.prepend(itself);
        for (auto *area : std::as_const(areas)) {
            QScrollBar *vertical = area->verticalScrollBar();
            if (area->isVisible() && vertical->isVisible() && vertical->maximum() > 0)
                bar = vertical;
        }
        return bar != nullptr;
    })) << "the home page does not scroll";
    bar->setValue(0);
    QStyleOptionSlider handle;
    handle.initFrom(bar);
    handle.orientation = bar->orientation();
    handle.minimum = bar->minimum();
    handle.maximum = bar->maximum();
    handle.sliderPosition = bar->sliderPosition();
    handle.sliderValue = bar->value();
    handle.singleStep = bar->singleStep();
    handle.pageStep = bar->pageStep();
    handle.upsideDown = bar->invertedAppearance();
    const QRect at = bar->style()->subControlRect(QStyle::CC_ScrollBar, &handle, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_FALSE(at.isEmpty());
    EXPECT_FALSE(slowDrag(bar->mapToGlobal(at.center()), QPoint(0, 2)))
        << "the feedback sheet opened on a drag of the scroll bar's handle";
    EXPECT_TRUE(waitUntil([&] { return bar->value() > 0; })) << "the handle's drag did not scroll";
    shot(u"home-scroll-bar-dragged"_qs);
    if (sheetOpen())
        key(kEscape);
}

// What a user types into a dialog survives Escape, and what they type into
// a sheet survives a click beside it: each time the question comes, and
// "Bleiben" keeps the dialog or sheet with the text.
TEST_F(Journey, EscapeOnADialogAndAClickBesideASheetKeepWhatWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(capture());

    // "Add Vault": a name typed, Escape.
    open(u"/pwd-vaults"_qs);
    QAbstractButton *add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = shown<QAbstractButton>(u"addVaultButton"_qs)) != nullptr; }));
    click(add);
    QPointer<QDialog> dialog;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownTop<QDialog>()) != nullptr; }));
    QLineEdit *name = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (name = dialog->findChild<QLineEdit *>(u"vaultName"_qs)) != nullptr; }));
    ASSERT_TRUE(typeInto(name, u"Familie"_qs));
    key(kEscape);
    ASSERT_NO_FATAL_FAILURE(stayAfterTheQuestion(u"dialog-escape-asks"_qs));
    ASSERT_TRUE(dialog && dialog->isVisible()) << "Escape closed the dialog";
    EXPECT_EQ(name->text(), u"Familie");
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));

    // The long-press sheet: a comment typed, a click beside the sheet.
    QWidget *page = shell()->currentPage();
    input.moveTo(page->mapToGlobal(QPoint(8, page->height() - 8)));
    x.pressButton();
    const bool held = waitUntil([&] { return sheetOpen(); });
    x.releaseButton();
    ASSERT_TRUE(held);
    QPointer<halvo_pluggable_ui::BottomSheet> sheet;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *open : window.findChildren<halvo_pluggable_ui::BottomSheet *>()) {
            if (open->isVisible() && !open->isClosing())
                sheet = open;
        }
        return sheet != nullptr;
    }));
    QPlainTextEdit *comment = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        comment = sheet->findChild<QPlainTextEdit *>(u"commentField"_qs);
        return comment && comment->isVisible();
    }));
    ASSERT_TRUE(typeInto(comment, u"Liste springt"_qs, [comment] { return comment->toPlainText(); }));
    const QRect panel = sheet->panel()->geometry();
    ASSERT_GT(panel.top(), 8) << "no room beside the sheet";
    click(sheet, QPoint(panel.center().x(), panel.top() / 2));
    ASSERT_NO_FATAL_FAILURE(stayAfterTheQuestion(u"sheet-click-beside-asks"_qs));
    ASSERT_TRUE(sheet && sheet->isVisible() && !sheet->isClosing()) << "the click beside closed the sheet";
    EXPECT_EQ(comment->toPlainText(), u"Liste springt");
    sheet->close();
}

// Typed into a page and into a dialog over it, the program is closed by
// Ctrl+Q and by the window manager's close, through the display server: each
// asks once, and after "Bleiben" the program runs on with both texts. The
// window under a modal dialog takes no close; the dialog's own asks.
TEST_F(Journey, ClosingTheProgramAsksOnceAndBleibenKeepsEveryText)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    open(routeOf(u"personal-todos"_qs));
    QAbstractButton *add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = shown<QAbstractButton>(u"todosAdd"_qs)) != nullptr; }));
    click(add);
    QLineEdit *title = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (title = shown<QLineEdit>(u"addTodoTitle"_qs)) != nullptr; }));
    ASSERT_TRUE(typeInto(title, u"Einkaufen"_qs));
    startup->root()->runQuickAction(u"note"_qs); // the header menu's "Spontane Notiz"
    QPointer<QDialog> note;
    ASSERT_TRUE(waitUntil([&] {
        note = shownTop<QDialog>();
        return note && note->objectName() == u"spontaneousNoteDialog";
    }));
    auto *noteText = note->findChild<QPlainTextEdit *>(u"noteText"_qs);
    ASSERT_TRUE(typeInto(noteText, u"Server neu starten"_qs, [noteText] { return noteText->toPlainText(); }));

    const auto bothKept = [&] {
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(title->text(), u"Einkaufen");
        if (note) {
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(noteText->toPlainText(), u"Server neu starten");
        }
    };
    const auto stayAndKeep = [&](const QString &shotName) {
        ASSERT_NO_FATAL_FAILURE(stayAfterTheQuestion(shotName));
        ASSERT_TRUE(testing::drainEvents());
        bothKept();
    };
    key('q', {kControl});
    ASSERT_NO_FATAL_FAILURE(stayAndKeep(u"quit-key-asks"_qs));
    x.requestClose(xcb_window_t(note->winId()));
    ASSERT_NO_FATAL_FAILURE(stayAndKeep(u"dialog-window-close-asks"_qs));
    x.requestClose(xcb_window_t(window.winId()));
    // A close that another program sent leaves no state here until it
    // arrives, and none when it is ignored: its time is waited out.
    QTest::qWait(300);
    EXPECT_EQ(testing::dropQuestion(), nullptr);
    bothKept();

    // Its own Abbrechen asks the same; "Verwerfen" closes it, and the page's
    // text is asked about.
    click(note->findChild<QPushButton *>(u"noteCancel"_qs));
    ASSERT_NO_FATAL_FAILURE(stayAndKeep(u"dialog-cancel-asks"_qs));
    // Pressed again by its key: a click this soon after "Bleiben" closed
    // the question, near where it stood, is a double click's second press,
    // which goes nowhere. (Without a window manager no window is active once
    // the question went.)
    QPushButton *cancel = note->findChild<QPushButton *>(u"noteCancel"_qs);
    note->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == note; }));
    cancel->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return cancel->hasFocus(); }));
    key(' ');
    QPointer<QWidget> discard;
    ASSERT_TRUE(waitUntil([&] { return (discard = testing::dropQuestion()) != nullptr; })) << "its Abbrechen did not ask";
    click(discard->findChild<QPushButton *>(u"dropInputDiscard"_qs));
    ASSERT_TRUE(waitUntil([&] { return !note || !note->isVisible(); }));
    x.requestClose(xcb_window_t(window.winId()));
    ASSERT_NO_FATAL_FAILURE(stayAndKeep(u"window-close-asks"_qs));
    key('q', {kControl});
    ASSERT_NO_FATAL_FAILURE(stayAndKeep(u"quit-key-on-the-page-asks"_qs));
}

// Typed into the Strategy Studio's new-goal form, the title is kept when the
// user leaves by the form's back arrow or by the rail: each asks first, and
// "Bleiben" keeps the form with the title; "Verwerfen" leaves.
TEST_F(Journey, LeavingTheNewGoalFormByItsArrowOrTheRailAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    const QString studio = routeOf(u"kavra-strategy-studio"_qs);
    open(studio);
    for (const QString &name : {u"tenantTile:halvo"_qs, u"layerTile:Goals"_qs, u"entityCreateOpen"_qs}) {
        QWidget *target = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (target = shown<QWidget>(name)) != nullptr; })) << name.toStdString();
        click(target);
    }
    QLineEdit *title = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QWidget *form = shown<QWidget>(u"entityCreateForm"_qs);
        title = form ? form->findChild<QLineEdit *>() : nullptr;
        return title && title->isVisible();
    })) << "no new-goal form with its title field";
    const QPointer<QWidget> page = topPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(typeInto(title, u"Neues Ziel"_qs));

    QAbstractButton *arrow = nullptr;
    for (auto *button : page->findChildren<QAbstractButton *>(u"backButton"_qs)) {
        if (button->isVisible())
            arrow = button;
    }
    ASSERT_TRUE(arrow) << "the form shows no back arrow";
    QAbstractButton *otherEntry = nullptr;
    for (const auto &item : entries()) {
        if (item.route != studio && item.route != u"/" && (otherEntry = railEntry(item)))
            break;
    }
    ASSERT_TRUE(otherEntry) << "no other rail entry in view";

    const auto asks = [&](QWidget *control, const QString &shotName) {
        click(control);
        QDialog *question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = shownTop<QDialog>()) != nullptr || !page || !page->isVisible(); }));
        ASSERT_TRUE(page && page->isVisible()) << "left without asking";
        ASSERT_TRUE(question);
        EXPECT_EQ(question->objectName(), u"dropInputQuestion");
        EXPECT_EQ(question->windowTitle(), u"Eingabe verwerfen?");
        shot(shotName);
        QPushButton *stay = question->findChild<QPushButton *>(u"dropInputStay"_qs);
        ASSERT_TRUE(stay);
        click(stay);
        ASSERT_TRUE(waitUntil([&] { return shownTop<QDialog>() == nullptr; }));
        EXPECT_EQ(topPage(), page.data());
        EXPECT_EQ(shell()->router().path(), studio);
        EXPECT_EQ(title->text(), u"Neues Ziel");
    };
    ASSERT_NO_FATAL_FAILURE(asks(arrow, u"leave-by-arrow-asks"_qs));
    ASSERT_NO_FATAL_FAILURE(asks(otherEntry, u"leave-by-rail-asks"_qs));

    // Asked again, "Verwerfen" leaves for the rail's page.
    click(otherEntry);
    QDialog *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = shownTop<QDialog>()) != nullptr; }));
    click(question->findChild<QPushButton *>(u"dropInputDiscard"_qs));
    EXPECT_TRUE(waitUntil([&] { return shell()->router().path() != studio; }));
    EXPECT_EQ(shownTop<QDialog>(), nullptr);
}

// A message the coordinator took but answered only after the client had
// given up waiting: the chat cannot tell whether it arrived, and "Erneut
// senden" in the banner, pressed through the display server, looks in the
// coordinator's activity first. It finds the message there, sends nothing,
// and the banner goes; the coordinator holds the message once.
TEST_F(Journey, AMessageTakenLateByTheCoordinatorIsNotSentAgainFromTheBanner)
{
    using namespace std::chrono_literals;
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
    testing::FakeCoordinatorService &coordinator = standIn.coordinator();
    auto *chatInput = shown<QPlainTextEdit>(u"chatInput"_qs);
    const QString text = u"Bitte die Wochenberichte freigeben"_qs;
    ASSERT_TRUE(typeInto(chatInput, text, [&] { return chatInput->toPlainText(); }));
    const auto held = [&] {
        return std::count_if(coordinator.submissions().begin(), coordinator.submissions().end(),
                             [&](const auto &body) { return body.value("content", "") == text.toStdString(); });
    };

    // The coordinator stores the message at once and answers long after the
    // client's bound below.
    coordinator.setSubmissionAnswerDelayMs(15'000);
    const auto answeringAgainAtOnce = qScopeGuard([&] { coordinator.setSubmissionAnswerDelayMs(0); });
    QString id;
    const quint64 mark = paints.mark();
    {
        const platform::ScopedDefaultBounds quickToGiveUp({10s, 5s, 5s, 16 * 1024 * 1024});
        key(kReturn);
        ASSERT_TRUE(waitUntil([&] { return !chat.state().failedSends.isEmpty(); }, 60s))
            << "the late answer was not taken as a failed send";
    }
    coordinator.setSubmissionAnswerDelayMs(0);
    const halvo_pluggable_ui::FailedSend failed = chat.state().failedSends.first();
    EXPECT_EQ(failed.stage, halvo_pluggable_ui::FailedSendStage::handler);
    EXPECT_TRUE(failed.outcomeUnknown);
    id = failed.message.id;
    ASSERT_EQ(held(), 1);

    QPushButton *retry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        retry = shown<QPushButton>(u"retryFailedSends"_qs);
        return retry && paints.paintedAfter(retry, mark);
    })) << "no banner with \"Erneut senden\"";
    shot(u"chat-taken-late-failed"_qs);
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return chat.state().failedSends.isEmpty(); })) << "the banner kept the message";
    EXPECT_TRUE(waitUntil([&] { return shown<QPushButton>(u"retryFailedSends"_qs) == nullptr; }))
        << "the banner still shows";
    EXPECT_EQ(held(), 1) << "the coordinator holds the message more than once";
    const auto message = std::find_if(chat.state().messages.begin(), chat.state().messages.end(),
                                      [&](const auto &shownMessage) { return shownMessage.id == id; });
    ASSERT_NE(message, chat.state().messages.end());
    EXPECT_TRUE(message->deliveredAt.has_value());
    EXPECT_TRUE(std::none_of(chat.state().messages.begin(), chat.state().messages.end(), [](const auto &bubble) {
        return bubble.status == halvo_pluggable_ui::MessageStatus::failed;
    })) << "a failure bubble still shows its error mark";
    shot(u"chat-taken-late-found"_qs);
}

// A chat message sent while the coordinator stalls (it reads nothing, as a
// stopped process) never reaches it. Once it runs again, "Erneut senden" is
// pressed twice quickly in the banner and once in "Nicht gesendete
// Nachrichten" while the first press looks up whether the message arrived:
// the coordinator holds the message once, and the banner, the list and the
// count on the input's button are empty together.
TEST_F(Journey, AMessagePressedAgainThreeTimesDuringItsLookUpIsHeldOnce)
{
    using namespace std::chrono_literals;
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
    const PendingTextSubmitQueueService &queue = shell()->providers().read(pendingTextSubmitQueueProvider);
    testing::FakeCoordinatorService &coordinator = standIn.coordinator();
    testing::FakeHttpService &server = coordinator.http();
    auto *chatInput = shown<QPlainTextEdit>(u"chatInput"_qs);
    const QString text = u"Bitte die Sicherungen der Nacht pruefen"_qs;
    ASSERT_TRUE(typeInto(chatInput, text, [&] { return chatInput->toPlainText(); }));
    const auto held = [&] {
        return std::count_if(coordinator.submissions().begin(), coordinator.submissions().end(),
                             [&](const auto &body) { return body.value("content", "") == text.toStdString(); });
    };
    const auto isLookUp = [](const testing::RecordedRequest &request) {
        return request.path == u"/api/operator-activity"_qs;
    };
    const auto heldNow = [&](const std::function<bool(const testing::RecordedRequest &)> &which) {
        const QList<testing::RecordedRequest> waiting = server.held();
        return std::count_if(waiting.begin(), waiting.end(), which);
    };
    const auto handlerFailed = [&] {
        return std::any_of(chat.state().failedSends.begin(), chat.state().failedSends.end(), [](const auto &failed) {
            return failed.stage == halvo_pluggable_ui::FailedSendStage::handler;
        });
    };
    const auto resumed = qScopeGuard([&] { server.release(); });

    // The coordinator stalls.
    server.holdWhere([](const testing::RecordedRequest &) { return true; });
    const quint64 mark = paints.mark();
    {
        const platform::ScopedDefaultBounds quickToGiveUp({10s, 5s, 5s, 16 * 1024 * 1024});
        key(kReturn);
        ASSERT_TRUE(waitUntil(handlerFailed, 60s)) << "the stalled send was not taken as a failed send";
    }
    ASSERT_EQ(queue.items().size(), 1);
    const QString queued = queue.items().first().id;
    // The client gave the submission up; the stalled coordinator never read it.
    ASSERT_TRUE(waitUntil([&] {
        return heldNow([&](const auto &request) { return request.body.contains(text.toUtf8()); }) == 0;
    }));

    // It runs again; what a look-up asks it is answered once the presses
    // below are made.
    server.holdWhere(isLookUp);
    QPushButton *retry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        retry = shown<QPushButton>(u"retryFailedSends"_qs);
        return retry && retry->isEnabled() && paints.paintedAfter(retry, mark);
    })) << "no banner with \"Erneut senden\"";
    shot(u"chat-stalled-send-failed"_qs);
    click(retry);
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return heldNow(isLookUp) > 0; })) << "the banner's retry did not look up first";
    EXPECT_TRUE(queue.isSending(queued)) << "the queued copy is not marked as on its way";
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_EQ(retry->text(), u"Wird gesendet …"_qs);

    // "Nicht gesendete Nachrichten", from the top of the input's menu.
    auto *options = shown<PendingCountBadge>(u"inputOptions"_qs);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->count(), 1);
    click(options);
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = shownTop<QMenu>()) != nullptr; }));
    QAction *pendingTexts = menu->findChild<QAction *>(u"pendingTexts"_qs);
    ASSERT_TRUE(pendingTexts && pendingTexts->isVisible());
    input.click(menu->mapToGlobal(menu->actionGeometry(pendingTexts).center()));
    PendingTextItemsScreen *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = shown<PendingTextItemsScreen>()) != nullptr; }));
    const auto resend = [&] {
        QWidget *card = list->findChild<QWidget *>(u"textItem_"_qs + queued);
        return card ? card->findChild<QPushButton *>(u"resend"_qs) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return resend() && resend()->isVisible(); }));
    EXPECT_FALSE(resend()->isEnabled()) << "the list offers to send what the banner sends";
    shot(u"chat-stalled-send-underway"_qs);
    click(resend());
    // Back to the chat: the press on the list has been taken in by then.
    click(list->findChild<QWidget *>(u"backButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return shown<PendingTextItemsScreen>() == nullptr; }));
    EXPECT_EQ(held(), 0);

    server.release();
    ASSERT_TRUE(waitUntil([&] { return chat.state().failedSends.isEmpty(); })) << "the banner kept the message";
    // The list and the count went with the banner.
    EXPECT_TRUE(queue.items().isEmpty());
    EXPECT_EQ(options->count(), 0);
    EXPECT_EQ(shown<QPushButton>(u"retryFailedSends"_qs), nullptr) << "the banner still shows";
    EXPECT_EQ(held(), 1) << "the coordinator holds the message other than once";
    // Nothing more goes out once the look-ups have been answered.
    ASSERT_TRUE(waitUntil([&] { return !queue.isSending(queued) && !chat.state().isProcessing; }));
    EXPECT_EQ(held(), 1);
    shot(u"chat-stalled-send-held-once"_qs);
}

// Typed into a terminal's composer (Machines, the coordinator's pane on its
// page where the tree stands alone), the text is asked about when the user
// leaves the pane by its arrow and by Escape; "Bleiben" keeps it.
TEST_F(Journey, LeavingATerminalsComposerByItsArrowOrEscapeAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    window.resize(860, 700);
    ASSERT_TRUE(waitUntil([&] { return window.size() == QSize(860, 700); }));
    open(routeOf(u"kavra-machines"_qs));
    auto *screen = shown<kavra_admin::MachinesScreen>();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isWide() && shown<QWidget>(u"coordinatorRow"_qs) != nullptr; }));
    click(shown<QWidget>(u"coordinatorRow"_qs));
    auto *body = screen->findChild<halvo_pluggable_ui::SplitBody *>();
    ASSERT_TRUE(waitUntil([&] { return body->showsDetailPage() && screen->paneView(); }));
    auto *composer = screen->paneView()->findChild<QPlainTextEdit *>(u"composer"_qs);
    ASSERT_TRUE(typeInto(composer, u"git status"_qs, [composer] { return composer->toPlainText(); }));

    click(body->detailPage()->findChild<QToolButton *>(u"backButton"_qs));
    ASSERT_NO_FATAL_FAILURE(stayAfterTheQuestion(u"terminal-arrow-asks"_qs));
    EXPECT_TRUE(body->showsDetailPage());
    click(composer);
    ASSERT_TRUE(waitUntil([&] { return composer->hasFocus(); }));
    key(kEscape);
    ASSERT_NO_FATAL_FAILURE(stayAfterTheQuestion(u"terminal-escape-asks"_qs));
    EXPECT_TRUE(body->showsDetailPage());
    EXPECT_EQ(composer->toPlainText(), u"git status");
    window.resize(1280, 800);
}

// A chat draft typed on one page is the user's work on every other: the quit
// key on another page asks about it, naming its page, and "Bleiben" keeps
// the program and the draft.
TEST_F(Journey, AChatDraftOnOnePageIsAskedAboutByTheQuitKeyOnAnother)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
    auto *input = shown<QPlainTextEdit>(u"chatInput"_qs);
    ASSERT_TRUE(typeInto(input, u"Entwurf"_qs, [input] { return input->toPlainText(); }));
    const QString draftedIn = chat.state().sessionKey;
    ASSERT_EQ(chat.draft(draftedIn), u"Entwurf");
    open(routeOf(u"personal-todos"_qs));
    ASSERT_TRUE(waitUntil([&] { return chat.state().sessionKey != draftedIn; })) << "one conversation for both pages";
    ASSERT_TRUE(waitUntil([&] {
        auto *now = shown<QPlainTextEdit>(u"chatInput"_qs);
        return now && now->toPlainText().isEmpty();
    }));
    key('q', {kControl});
    QPointer<QWidget> question;
    ASSERT_TRUE(waitUntil([&] { return (question = testing::dropQuestion()) != nullptr; })) << "ended without asking";
    const QString said = question->findChild<QLabel *>(u"dropInputText"_qs)->text();
    EXPECT_TRUE(said.contains(u"„"_qs) || said.contains(u"“"_qs)) << "the page is not named: " << said.toStdString();
    ASSERT_NO_FATAL_FAILURE(stayAfterTheQuestion(u"quit-key-asks-about-a-draft-elsewhere"_qs));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(chat.draft(draftedIn), u"Entwurf");
}
