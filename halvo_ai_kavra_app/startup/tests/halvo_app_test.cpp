#include "halvo_ai_kavra_app/agents/views/activation_inbox_screen.h"
#include "halvo_ai_kavra_app/agents/views/last_interactions_screen.h"
#include "halvo_ai_kavra_app/artifacts/tests/artifacts_test_support.h"
#include "halvo_ai_kavra_app/artifacts/views/todos_tab_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/artifact_forms.h"
#include "halvo_ai_kavra_app/artifacts/views/goal_add_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/goal_detail_screen.h"
#include "halvo_ai_kavra_app/artifacts/views/goals_root_screen.h"
#include "halvo_base/time/clock.h"
#include "halvo_ai_kavra_app/voice/views/driving_mode.h"
#include "halvo_ai_kavra_app/startup/long_press_feedback_sender.h"
#include "halvo_feedback/longpress/long_press_feedback_sheet.h"
#include "halvo_feedback/services/feedback_uploader.h"
#include "halvo_feedback/state/feedback_session.h"
#include "testing/json_reply.h"
#include "halvo_ai_kavra_app/voice/services/recording_service.h"
#include "halvo_ai_kavra_app/voice/views/recording_screen.h"
#include "halvo_ai_kavra_app/studio/views/entity_create_screen.h"
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "halvo_ai_kavra_app/agents/views/outbox_sheet.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_screen.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_tabs.h"
#include "halvo_feedback/longpress/web_view_capture_registry.h"
#include "testing/page_state.h"
#include "testing/stand_in/stand_in_agents.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_ai_kavra_app/startup/nav_snapshot_loader.h"
#include "attention_admin/views/attention_directory_views.h"
#include "attention_admin/views/attention_profile_views.h"
#include "attention_admin/views/audit_view.h"
#include "attention_admin/views/critical_alerts_view.h"
#include "attention_admin/views/inbox_view.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "testing/fake_attention_service.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/views/fleet_log_view.h"
#include "halvo_ai_kavra_app/startup/gateway_rejection_report.h"
#include "kavra_admin/views/machines_screen.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "kavra_admin/views/tmux_status_line.h"
#include "gateway_admin/plugins/gateway_admin_plugins.h"
#include "gateway_admin/views/agents_screen.h"
#include "kavra_admin/views/preview_body.h"
#include "kavra_admin/views/preview_ports_screen.h"
#include "kavra_admin/views/previews_screen.h"
#include "kavra_admin/views/scheduler_view.h"
#include "testing/fake_coordinator_service.h"
#include "testing/misbehaving_http_server.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/tests/chat_road.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/voice/tests/voice_app.h"
#include "halvo_ai_kavra_app/voice/views/pending_text_items_screen.h"
#include "halvo_ai_kavra_app/voice/views/pending_voice_items_screen.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/chat_panel.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "halvo_pluggable_ui/views/toolbox/swiss_qr_scanner_tool.h"
#include "halvo_pluggable_ui/views/toolbox/toolbox_screen.h"
#include "platform/fakes/fake_platform.h"
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "testing/closing_ways.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include "halvo_pluggable_ui/views/kit/late_dialog.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/views/settings_screen.h"
#include "testing/fake_feedback_service.h"
#include "testing/fake_gateway_service.h"
#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/views/grants_screen.h"
#include "gateway_admin/views/services_screen.h"
#include "chat_test_admin/services/chat_test_api_client.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "testing/stand_in/stand_in_artifacts.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pwd_manager/views/vault_screen_services.h"
#include "pwd_admin/views/add_vault_dialog.h"
#include "pwd_admin/views/vault_connections_page.h"
#include "halvo_ai_kavra_app/artifacts/views/todo_edit_screen.h"
#include "grants_admin/services/grants_admin_service.h"
#include "grants_admin/views/grant_create_dialog.h"
#include "halvo_ai_kavra_app/artifacts/views/artifact_forms.h"
#include "halvo_ai_kavra_app/artifacts/views/artifact_detail_screen.h"
#include "halvo_ai_kavra_app/users/views/user_form_screen.h"
#include "halvo_ai_kavra_app/users/views/user_widgets.h"
#include "chat_test_admin/views/test_definitions_screen.h"
#include "halvo_auth/services/auth_api_client.h"
#include "log_admin/state/log_connection_manager.h"
#include "log_admin/views/log_connections_page.h"
#include "testing/fake_auth_service.h"
#include "testing/fake_chat_test_service.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace halvo_ai_kavra_app;
using halvo_pluggable_ui::MessageBar;
using halvo_pluggable_ui::PluggableApp;

namespace {

struct SentNote
{
    QString text, machine, session, window;
};

// The root in a window, with a coordinator send function that records what
// it is given and fails when told to.
struct Root
{
    explicit Root(const std::function<void(HalvoAppDeps &)> &more = {})
    {
        HalvoAppDeps deps;
        deps.clipboard = platform.clipboard;
        deps.fontPrefs = &fontPrefs;
        deps.sendToCoordinator = [this](QString text, QString machine, QString session,
                                        QString window) -> QCoro::Task<void> {
            sent.append({text, machine, session, window});
            if (!failure.isEmpty())
                throw std::runtime_error(failure.toStdString());
            co_return;
        };
        if (more)
            more(deps);
        root = std::make_unique<HalvoApp>(std::move(deps));
        window.setCentralWidget(root->build(&window));
        window.resize(1000, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    ~Root() { delete window.centralWidget(); }

    QDialog *dialog(const char *name) const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QDialog *>(top); d && d->objectName() == QLatin1String(name) && d->isVisible())
                return d;
        }
        return nullptr;
    }

    platform::FakePlatform platform;
    FontPrefsService fontPrefs;
    QMainWindow window;
    std::unique_ptr<HalvoApp> root;
    QList<SentNote> sent;
    QString failure;
};

// The shell of a root built over the shipped snapshot, in a shown window of
// 1280 x 800.
struct SnapshotShell
{
    explicit SnapshotShell(const std::function<void(HalvoAppDeps &)> &clients)
    {
        HalvoAppDeps deps;
        deps.snapshot = testing::runTask(loadBundledSnapshot());
        deps.clipboard = platform.clipboard;
        deps.preferences = platform.preferences;
        deps.urlOpener = platform.urlOpener;
        clients(deps);
        root = std::make_unique<HalvoApp>(std::move(deps));
        app = root->build(&window);
        window.setCentralWidget(app);
        window.resize(1280, 800);
        window.show();
    }
    ~SnapshotShell() { delete window.takeCentralWidget(); }

    platform::FakePlatform platform;
    std::unique_ptr<HalvoApp> root;
    QMainWindow window;
    PluggableApp *app = nullptr;
};

// The coordinator's own road for the note: the send function over the
// thread pipeline and the coordinator client at `base`, which gives up on an
// answer after a second.
struct CoordinatorRoad
{
    explicit CoordinatorRoad(const QUrl &base)
        : rig(base)
    {
        rig.userId = u"u-anna"_qs;
        rig.settings.receiveTimeout = std::chrono::milliseconds(1000);
        api = std::make_shared<KavraApiService>(rig.settings);
        providers = std::make_unique<halvo_pluggable_ui::ProviderContainer>(
            kavra_app_tests::coordinatorOverrides(platform, rig, api));
    }

    void into(HalvoAppDeps &deps)
    {
        deps.sendToCoordinator = makeSendToCoordinator(*providers);
        deps.kavraApiService = api.get();
    }

    kavra_app_tests::ServiceRig rig;
    platform::FakePlatform platform;
    std::shared_ptr<KavraApiService> api;
    std::unique_ptr<halvo_pluggable_ui::ProviderContainer> providers;
};

// The machines screen's terminal pane over a coordinator with one machine
// and session, its text going to the coordinator; `pane` is null when the
// screen never shows it.
struct MachinesPane
{
    MachinesPane()
    {
        coordinator.addMachine(u"talvik"_qs);
        coordinator.setMachineStatus(u"talvik"_qs, u"online"_qs);
        coordinator.addSession(u"talvik"_qs, u"dev"_qs, {halvo_base::Json{{"name", "claude"}, {"pane_id", "%1"}}});
        PluggableApp *app = shell.app;
        for (const auto &item : app->shell()->items()) {
            if (item.label == u"Machines")
                app->router().go(item.route);
        }
        if (!testing::waitUntil([&] {
                auto *screen = app->currentPage()->findChild<kavra_admin::MachinesScreen *>();
                return screen && (pane = screen->paneView()) != nullptr;
            }))
            return;
        composer = pane->findChild<QPlainTextEdit *>(u"composer"_qs);
        send = pane->findChild<QPushButton *>(u"sendButton"_qs);
        pane->setSendToCoordinator(true);
    }

    QString status() const { return pane->findChild<kavra_admin::TmuxStatusLine *>()->text(); }
    QPushButton *sendAnyway() const { return pane->findChild<kavra_admin::TmuxStatusLine *>()->actionButton(); }

    testing::FakeCoordinatorService coordinator;
    CoordinatorRoad road{coordinator.baseUrl()};
    SnapshotShell shell{[this](HalvoAppDeps &deps) {
        deps.fleetClient = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs);
        road.into(deps);
    }};
    kavra_admin::TmuxPaneView *pane = nullptr;
    QPlainTextEdit *composer = nullptr;
    QPushButton *send = nullptr;
};

// Types a note, sends it and waits for its failure dialog.
QDialog *sendFailingNote(const Root &r)
{
    r.root->runQuickAction(u"note"_qs);
    QDialog *note = r.dialog("spontaneousNoteDialog");
    if (!note)
        return nullptr;
    QTest::keyClicks(note->findChild<QPlainTextEdit *>(u"noteText"_qs), u"Server neu starten"_qs);
    note->findChild<QPushButton *>(u"noteSend"_qs)->click();
    if (!testing::waitUntil([&] { return r.dialog("noteFailedDialog") != nullptr; }))
        return nullptr;
    return r.dialog("noteFailedDialog");
}

} // namespace

TEST(HalvoApp, SpontaneousNoteSendsTheTrimmedTextAndReportsTheOutcome)
{
    struct Case
    {
        const char *name;
        QString typed;
        QString failure;
        int sends;
        bool bar;
        bool failureDialog;
    };
    for (const Case &c : {Case{"only spaces", u"   "_qs, {}, 0, false, false},
                          Case{"sent", u"  Server neu starten  "_qs, {}, 1, true, false},
                          Case{"refused", u"Server neu starten"_qs, u"submitTranscript returned null"_qs, 1, false, true}}) {
        SCOPED_TRACE(c.name);
        Root r;
        r.failure = c.failure;
        r.root->runQuickAction(u"note"_qs);
        QDialog *note = r.dialog("spontaneousNoteDialog");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->windowTitle(), u"Spontane Notiz");
        auto *field = note->findChild<QPlainTextEdit *>(u"noteText"_qs);
        EXPECT_EQ(field->placeholderText(), u"An den Coordinator…");
        QTest::keyClicks(field, c.typed);
        note->findChild<QPushButton *>(u"noteSend"_qs)->click();
        ASSERT_TRUE(testing::drainEvents());

        ASSERT_EQ(r.sent.size(), c.sends);
        if (c.sends) {
            EXPECT_EQ(r.sent.first().text, c.typed.trimmed());
            EXPECT_EQ(r.sent.first().machine, u"talvik");
            EXPECT_EQ(r.sent.first().session, u"coordination");
            EXPECT_EQ(r.sent.first().window, u"main");
        }
        MessageBar *bar = MessageBar::current(&r.window);
        EXPECT_EQ(bar != nullptr, c.bar);
        if (bar)
            EXPECT_EQ(bar->text(), u"Notiz an Coordinator gesendet");
        QDialog *failed = r.dialog("noteFailedDialog");
        ASSERT_EQ(failed != nullptr, c.failureDialog);
        if (failed) {
            // Words first; what the send function threw is the detail for
            // support, behind "Details".
            auto *words = failed->findChild<QLabel *>(u"noteFailureText"_qs);
            auto *details = failed->findChild<QLabel *>(u"noteFailureDetails"_qs);
            ASSERT_TRUE(words && details);
            EXPECT_EQ(words->text(), u"Ein unerwarteter Fehler ist aufgetreten."_qs);
            EXPECT_FALSE(details->isVisible());
            failed->findChild<QPushButton *>(u"noteFailureDetailsToggle"_qs)->click();
            EXPECT_TRUE(details->isVisible());
            EXPECT_EQ(details->text(), u"sendToCoordinator threw:\n\nsubmitTranscript returned null");
            // The platform's monospace font, whatever it is called. fixedPitch() is not asked:
            // fontconfig does not class every monospace font (Noto Sans Mono) as such.
            const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            EXPECT_EQ(QFontInfo(details->font()).family(), QFontInfo(system).family());
            const QFontMetrics metrics(details->font());
            EXPECT_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'))
                << details->font().family().toStdString();
            failed->findChild<QPushButton *>(u"noteFailureClose"_qs)->click();
        }
    }
}

// A note sent through the coordinator's own road (the thread pipeline and
// the coordinator client) to a loopback coordinator that fails it: the
// failure dialog says in words what went wrong, and where the note went out
// without an answer, that it may have arrived and where to look before
// sending it again. The request and the code's names stay in the details.
TEST(HalvoApp, AFailedNoteIsToldInWordsAndSaysWhenItMayHaveArrived)
{
    testing::MisbehavingHttpServer silent(testing::MisbehavingHttpServer::Behaviour::NeverAnswers);
    testing::FakeCoordinatorService coordinator;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl closedUrl(u"http://127.0.0.1:%1"_qs.arg(closed.serverPort()));
    closed.close();
    const QString mayHaveArrived = u"Die Notiz ist vielleicht trotzdem angekommen. „Erneut senden“ sieht zuerst in "
                                   u"„Last Interactions“ nach und sendet sie nur, wenn sie dort fehlt."_qs;

    const struct
    {
        const char *name;
        QUrl base;
        int refuseStatus; // 0: the coordinator does not refuse
        QString words;
        bool unknown;
    } cases[] = {
        {"no answer", silent.baseUrl(), 0, u"Der Server hat in einer Sekunde nicht geantwortet."_qs, true},
        {"refused connection", closedUrl, 0, u"Die Verbindung wurde abgelehnt."_qs, false},
        {"service down", coordinator.baseUrl(), 503, u"Der Dienst ist gerade nicht erreichbar."_qs, false},
        {"signed out", coordinator.baseUrl(), 401,
         u"Die Anmeldung ist abgelaufen oder wurde nicht angenommen. Der Dienst nennt als Grund: coordinator unavailable"_qs,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refuseStatus)
            coordinator.refuseSubmissions(1, c.refuseStatus);
        CoordinatorRoad road(c.base);
        Root r([&road](HalvoAppDeps &deps) { road.into(deps); });
        QDialog *failed = sendFailingNote(r);
        ASSERT_NE(failed, nullptr);
        auto *words = failed->findChild<QLabel *>(u"noteFailureText"_qs);
        auto *detailsLabel = failed->findChild<QLabel *>(u"noteFailureDetails"_qs);
        ASSERT_TRUE(words && detailsLabel);
        EXPECT_EQ(words->text(), c.unknown ? c.words + u"\n\n"_qs + mayHaveArrived : c.words);
        const QString details = detailsLabel->text();
        EXPECT_TRUE(details.startsWith(u"sendToCoordinator threw:\n\nsubmitTranscript returned null"_qs))
            << details.toStdString();
        // The details name the cause the words tell of: the request that failed.
        EXPECT_TRUE(details.contains(u"/api/talvik/process-content"_qs)) << details.toStdString();
        if (c.unknown) {
            failed->findChild<QPushButton *>(u"noteFailureDetailsToggle"_qs)->click();
            EXPECT_TRUE(testing::waitUntil([&] { return testing::laidOut(failed); }));
            QDir().mkpath(QStringLiteral(HALVO_SCREENSHOT_DIR));
            EXPECT_TRUE(failed->grab().save(QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/note-failed-unknown.png"_qs));
        }
        failed->findChild<QPushButton *>(u"noteFailureClose"_qs)->click();
    }
}

// Sending a note again from its failure dialog never stores it twice: a
// refused one goes out again. (Where the first attempt may have arrived, it
// looks first: the note's row of EveryWayOfSendingHoldsItsSubmissionOnce.)
TEST(HalvoApp, ANoteSentAgainFromItsFailureIsStoredOnce)
{
    const struct
    {
        const char *name;
        int answerDelayMs;
        int refuseStatus;
        QString bar;
        int posts;
    } cases[] = {
        {"refused", 0, 503, u"Notiz an Coordinator gesendet"_qs, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeCoordinatorService coordinator;
        coordinator.setSubmissionAnswerDelayMs(c.answerDelayMs);
        if (c.refuseStatus)
            coordinator.refuseSubmissions(1, c.refuseStatus);
        CoordinatorRoad road(coordinator.baseUrl());
        Root r([&road](HalvoAppDeps &deps) { road.into(deps); });
        QDialog *failed = sendFailingNote(r);
        ASSERT_NE(failed, nullptr);
        auto *again = failed->findChild<QPushButton *>(u"noteFailureRetry"_qs);
        ASSERT_NE(again, nullptr);
        again->click();
        ASSERT_TRUE(testing::waitUntil([&] {
            MessageBar *bar = MessageBar::current(&r.window);
            return bar && bar->text() == c.bar;
        }));
        EXPECT_EQ(coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/process-content"_qs).size(), c.posts);
        EXPECT_EQ(coordinator.submissions().size(), 1);
    }
}

// While a note goes out its dialog stays, held and saying so. The failure
// dialog that opens long after "Senden" takes no click meant for what stood
// under the pointer: its buttons wait a moment, and Enter closes it.
TEST(HalvoApp, ANoteShowsItGoesOutAndItsLateFailureTakesNoStrayClick)
{
    testing::FakeCoordinatorService coordinator;
    coordinator.setSubmissionAnswerDelayMs(3000);
    CoordinatorRoad road(coordinator.baseUrl());
    Root r([&road](HalvoAppDeps &deps) { road.into(deps); });
    r.root->runQuickAction(u"note"_qs);
    QDialog *note = r.dialog("spontaneousNoteDialog");
    ASSERT_NE(note, nullptr);
    auto *field = note->findChild<QPlainTextEdit *>(u"noteText"_qs);
    QTest::keyClicks(field, u"Server neu starten"_qs);
    auto *send = note->findChild<QPushButton *>(u"noteSend"_qs);
    QTest::mouseClick(send, Qt::LeftButton);

    ASSERT_TRUE(testing::waitUntil([&] { return coordinator.submissions().size() == 1; }));
    EXPECT_EQ(r.dialog("spontaneousNoteDialog"), note) << "the dialog went while its note was on its way";
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->text(), u"Wird gesendet…"_qs);
    EXPECT_FALSE(note->findChild<QPushButton *>(u"noteCancel"_qs)->isEnabled());
    EXPECT_EQ(field->toPlainText(), u"Server neu starten"_qs);

    QDialog *failed = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (failed = r.dialog("noteFailedDialog")) != nullptr; }));
    EXPECT_EQ(r.dialog("spontaneousNoteDialog"), nullptr);
    auto *again = failed->findChild<QPushButton *>(u"noteFailureRetry"_qs);
    auto *close = failed->findChild<QPushButton *>(u"noteFailureClose"_qs);
    ASSERT_TRUE(again && close);
    EXPECT_TRUE(close->isDefault());
    EXPECT_FALSE(again->isDefault());
    // The press that was meant for "Senden" lands on "Erneut senden".
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(r.dialog("noteFailedDialog"), failed) << "a stray click answered the dialog";

    // A moment later the button answers, and the note, found, is not sent again.
    // The dialog takes no press for a time after it showed: waited out.
    QTest::qWait(int(halvo_pluggable_ui::kLateDialogHold.count()));
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] {
        MessageBar *bar = MessageBar::current(&r.window);
        return bar && bar->text() == u"Die Notiz ist schon angekommen; sie wird nicht noch einmal gesendet."_qs;
    }));
    EXPECT_EQ(coordinator.submissions().size(), 1);
    // That look-up, answered, is the only one: the stray click sent none.
    EXPECT_EQ(coordinator.http().requestsTo(u"GET"_qs, u"/api/operator-activity"_qs).size(), 1)
        << "the stray click looked the note up";
}

// Files staged for the next chat message are the user's work until the
// message goes: the program's end asks about them, and "Verwerfen" on their
// question drops them.
TEST(HalvoApp, FilesStagedForTheNextMessageAreTheUsersWork)
{
    Root root;
    PluggableApp *app = root.root->app();
    auto &staged = app->providers().read(pendingAttachmentsProvider);
    halvo_pluggable_ui::ChatAttachment file;
    file.id = u"att-1"_qs;
    file.name = u"skizze.png"_qs;
    staged.add(file);
    EXPECT_TRUE(halvo_pluggable_ui::windowDropsUserWork(&root.window)) << "staged files are nobody's work";
    halvo_pluggable_ui::quitAfterAsking(&root.window);
    ASSERT_TRUE(testing::waitUntil([] { return testing::dropQuestion() != nullptr; })) << "ended without asking";
    ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
    EXPECT_EQ(staged.state().size(), 1);
    app->unsavedWork().discard(u"chat:attachments"_qs);
    EXPECT_TRUE(staged.state().isEmpty());
    EXPECT_FALSE(halvo_pluggable_ui::windowDropsUserWork(&root.window));
}

TEST(HalvoApp, BootBannerShowsItsTextUntilItIsDismissed)
{
    Root r;
    auto *strip = r.window.findChild<QWidget *>(u"bootConfigBanner"_qs);
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isVisible());
    BootConfigBanner::instance().set(u"Operator-Schlüssel fehlt"_qs);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->findChild<QLabel *>(u"bootConfigBannerText"_qs)->text(), u"Operator-Schlüssel fehlt");
    auto *close = strip->findChild<QToolButton *>(u"bootConfigBannerClose"_qs);
    EXPECT_EQ(close->toolTip(), u"Ausblenden");
    close->click();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(BootConfigBanner::instance().text().has_value());
}

TEST(HalvoApp, AClickBesideTheControlsReleasesTheFocus)
{
    Root r;
    auto *input = r.window.findChild<QPlainTextEdit *>(u"chatInput"_qs);
    ASSERT_NE(input, nullptr);
    r.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
    input->setFocus();
    ASSERT_TRUE(input->hasFocus());
    auto *wrapper = r.window.findChild<QWidget *>(u"pageWrapper"_qs);
    ASSERT_NE(wrapper, nullptr);
    // The empty start page takes no click.
    QWidget *page = r.root->app()->currentPage();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(input->hasFocus());
}

TEST(HalvoApp, TheTextScaleOfTheFontSettingsRescalesThePagesAtOnce)
{
    Root r;
    auto *wrapper = r.window.findChild<QWidget *>(u"pageWrapper"_qs);
    ASSERT_NE(wrapper, nullptr);
    auto *input = r.window.findChild<QPlainTextEdit *>(u"chatInput"_qs);
    const qreal before = QFontInfo(input->font()).pointSizeF();
    testing::runTask(r.fontPrefs.setTextScale(1.5));
    EXPECT_NEAR(QFontInfo(input->font()).pointSizeF(), before * 1.5, 0.6);
}

// The shipped navigation snapshot lists the fleet administration artefact:
// with a fleet client the shell offers its five entries and each opens its
// screen; the application's own previews screen stands in the "AI Kavra"
// group.
TEST(HalvoApp, ShippedSnapshotOffersTheFleetScreens)
{
    testing::FakeCoordinatorService fleet;
    fleet.addMachine(u"talvik"_qs);
    SnapshotShell shell([&fleet](HalvoAppDeps &deps) {
        deps.fleetClient = std::make_shared<kavra_admin::KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
    });
    PluggableApp *app = shell.app;

    QMap<QString, QString> routes;
    std::optional<QString> ownPreviewsGroup;
    for (const auto &item : app->shell()->items()) {
        routes.insert(item.label, item.route);
        if (item.route == u"/previews")
            ownPreviewsGroup = item.group;
    }
    EXPECT_EQ(ownPreviewsGroup, std::optional<QString>(u"AI Kavra"_qs));
    const struct
    {
        const char *label;
        const QMetaObject *screen;
    } entries[] = {{"Machines", &kavra_admin::MachinesScreen::staticMetaObject},
                   {"Scheduled Tasks", &kavra_admin::SchedulerView::staticMetaObject},
                   {"Previews", &kavra_admin::PreviewsScreen::staticMetaObject},
                   {"Preview Ports", &kavra_admin::PreviewPortsScreen::staticMetaObject},
                   {"Kavra Logs", &kavra_admin::FleetLogView::staticMetaObject}};
    for (const auto &entry : entries) {
        const QString label = QString::fromUtf8(entry.label);
        ASSERT_TRUE(routes.contains(label)) << entry.label << " is not offered";
        app->router().go(routes.value(label));
        QWidget *page = app->currentPage();
        ASSERT_NE(page, nullptr) << entry.label;
        // The artefact's views stand inside its scope.
        QList<QWidget *> shown = page->findChildren<QWidget *>();
        shown.prepend(page);
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](QWidget *widget) { return widget->metaObject() == entry.screen; }))
            << entry.label << " opens no " << entry.screen->className();
    }
    // The previews entry of the artefact shows the artefact's own screen at
    // its own route, next to the application's "/previews".
    EXPECT_NE(routes.value(u"Previews"_qs), u"/previews"_qs);
}

// The screen agent's preview pages are painted into long-press captures as
// the previews screen's are: a shown page is the attached web view.
TEST(HalvoApp, TheScreenAgentsPreviewPageIsAttachedForCaptures)
{
    testing::FakeCoordinatorService fleet;
    QObject owner;
    fleet.addMachine(u"talvik"_qs);
    fleet.addSession(u"talvik"_qs, u"coordination"_qs, {halvo_base::Json{{"name", "main"}, {"pane_id", "%1"}}});
    testing::seedScreenAgent(fleet, &owner);
    SnapshotShell shell([&fleet](HalvoAppDeps &deps) {
        deps.fleetClient = std::make_shared<kavra_admin::KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
        deps.agentWebView = [](const QUrl &url, QWidget *parent) -> QWidget * {
            auto *view = new QLabel(url.toString(), parent);
            view->setObjectName(u"fakeAgentWebView"_qs);
            return view;
        };
    });
    shell.app->router().go(u"/screen-agent"_qs);
    ScreenAgentScreen *screen = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (screen = shell.app->findChild<ScreenAgentScreen *>()) != nullptr; }));
    screen->tabBar()->setCurrentIndex(ScreenAgentScreen::previewTab);
    auto *preview = qobject_cast<ScreenAgentPreviewTab *>(screen->currentTabContent());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(testing::waitUntil([&] { return !preview->chips().isEmpty(); }));
    preview->chips().last()->click();
    QWidget *page = preview->pageArea();
    ASSERT_EQ(page->objectName(), u"fakeAgentWebView"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return page->isVisible(); }));
    EXPECT_EQ(halvo_feedback::WebViewCaptureRegistry::instance().controller(), page);
    EXPECT_EQ(halvo_feedback::WebViewCaptureRegistry::instance().renderBox(), page);
}

// The shipped snapshot lists the attention artefact: with an attention client
// the shell offers its eight entries, and each view shows the service's data
// for the signed-in recipient.
TEST(HalvoApp, ShippedSnapshotOffersTheAttentionViews)
{
    testing::FakeAttentionService attention;
    attention.seedDemo(u"user-1"_qs);
    SnapshotShell shell([&attention](HalvoAppDeps &deps) {
        deps.attentionClient = std::make_shared<halvo_attention::HalvoAttentionClient>(
            halvo_attention::HalvoAttentionConfig(attention.baseUrl().toString()));
        deps.attentionClient->setRecipientId(u"user-1"_qs);
    });
    PluggableApp *app = shell.app;

    QMap<QString, QString> routes;
    for (const auto &item : app->shell()->items())
        routes.insert(item.route, item.label);
    const QStringList expected{u"/attention-inbox"_qs,       u"/attention-alerts"_qs,    u"/attention-digests"_qs,
                               u"/attention-preferences"_qs, u"/attention-availability"_qs, u"/attention-escalation"_qs,
                               u"/attention-recipients"_qs,  u"/attention-audit"_qs};
    for (const QString &route : expected) {
        ASSERT_TRUE(routes.contains(route)) << route.toStdString() << " is not offered";
        app->router().go(route);
        ASSERT_NE(app->currentPage(), nullptr) << route.toStdString();
    }
    app->router().go(u"/attention-inbox"_qs);
    auto *inbox = app->currentPage()->findChild<attention_admin::InboxContent *>();
    ASSERT_TRUE(inbox);
    ASSERT_TRUE(testing::waitUntil([inbox] { return !inbox->isLoading(); }));
    EXPECT_EQ(inbox->entries().size(), 7);
    app->router().go(u"/attention-alerts"_qs);
    auto *alerts = app->currentPage()->findChild<attention_admin::CriticalAlertsContent *>();
    ASSERT_TRUE(alerts);
    ASSERT_TRUE(testing::waitUntil([alerts] { return !alerts->isLoading(); }));
    EXPECT_EQ(alerts->headerText(), u"4 active alerts"_qs);

    const auto shown = [app]<typename View>(const QString &route, View *) {
        app->router().go(route);
        return app->currentPage()->findChild<View *>();
    };
    auto *policies = shown(u"/attention-escalation"_qs, static_cast<attention_admin::EscalationContent *>(nullptr));
    ASSERT_TRUE(policies);
    ASSERT_TRUE(testing::waitUntil([policies] { return !policies->state().loading; }));
    EXPECT_EQ(policies->state().records.size(), 1);
    auto *recipients = shown(u"/attention-recipients"_qs, static_cast<attention_admin::RecipientsContent *>(nullptr));
    ASSERT_TRUE(recipients);
    ASSERT_TRUE(testing::waitUntil([recipients] { return !recipients->state().loading; }));
    EXPECT_EQ(recipients->state().records.size(), 3);
    auto *digests = shown(u"/attention-digests"_qs, static_cast<attention_admin::DigestsContent *>(nullptr));
    ASSERT_TRUE(digests);
    ASSERT_TRUE(testing::waitUntil([digests] { return !digests->state().loading; }));
    EXPECT_EQ(digests->state().records.size(), 2);
    auto *preferences =
        shown(u"/attention-preferences"_qs, static_cast<attention_admin::PreferencesContent *>(nullptr));
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(testing::waitUntil([preferences] { return !preferences->isLoading(); }));
    EXPECT_TRUE(preferences->formValues());
    auto *availability =
        shown(u"/attention-availability"_qs, static_cast<attention_admin::AvailabilityContent *>(nullptr));
    ASSERT_TRUE(availability);
    ASSERT_TRUE(testing::waitUntil([availability] { return !availability->isLoading(); }));
    EXPECT_TRUE(availability->profile());
    EXPECT_TRUE(shown(u"/attention-audit"_qs, static_cast<attention_admin::AuditContent *>(nullptr)));
}

// Every page of the navigation, opened from its entry: one entry a route,
// one bar over the page (the shell's app bar or the page's own), and no back
// arrow on it, which would close the page and leave the route empty. The
// style sheets of every page parse (the test program fails on a warning).
TEST(HalvoApp, EveryNavigationPageHasOneBarAndNoArrowThatEmptiesIt)
{
    testing::FakeCoordinatorService fleet;
    fleet.addMachine(u"talvik"_qs);
    testing::FakeAttentionService attention;
    attention.seedDemo(u"user-1"_qs);
    SnapshotShell shell([&](HalvoAppDeps &deps) {
        deps.fleetClient = std::make_shared<kavra_admin::KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
        deps.attentionClient = std::make_shared<halvo_attention::HalvoAttentionClient>(
            halvo_attention::HalvoAttentionConfig(attention.baseUrl().toString()));
        deps.attentionClient->setRecipientId(u"user-1"_qs);
    });
    PluggableApp *app = shell.app;
    QStringList routes;
    for (const auto &item : app->shell()->items()) {
        SCOPED_TRACE(item.label.toStdString());
        EXPECT_FALSE(routes.contains(item.route)) << item.route.toStdString() << " has two entries";
        routes.append(item.route);
        app->router().go(item.route);
        QWidget *page = app->currentPage();
        ASSERT_NE(page, nullptr);
        // Loads that answer at once put their content (and its buttons) in.
        ASSERT_TRUE(testing::drainEvents());
        auto *appBar = app->findChild<QWidget *>(u"shellAppBar"_qs);
        const bool shellBar = appBar && appBar->isVisible();
        for (auto *bar : page->findChildren<halvo_pluggable_ui::PageBar *>()) {
            if (!bar->isVisible())
                continue;
            EXPECT_FALSE(shellBar) << "the shell's app bar over the page's own " << bar->titleText().toStdString();
            auto *back = bar->findChild<QWidget *>(u"backButton"_qs);
            EXPECT_FALSE(back && back->isVisible()) << "a back arrow on " << bar->titleText().toStdString();
        }
    }
    EXPECT_TRUE(routes.contains(u"/swiss-qr-scanner"_qs));
    // The availability page, loaded: its empty sections' buttons are styled.
    app->router().go(u"/attention-availability"_qs);
    auto *availability = app->currentPage()->findChild<attention_admin::AvailabilityContent *>();
    ASSERT_TRUE(availability);
    ASSERT_TRUE(testing::waitUntil([availability] { return !availability->isLoading(); }));
    ASSERT_TRUE(testing::drainEvents());
}

// A terminal pane's text for the coordinator refused by a gateway time-out
// before the coordinator may have arrived: it is kept in the composer;
// pressing send again asks first, and once confirmed it looks in the
// coordinator's activity and, not found, goes out once. (Taken and answered
// too late: the terminal composer's row of EveryWayOfSendingHoldsItsSubmissionOnce.)
TEST(HalvoApp, APanesTextSentAgainToTheCoordinatorLooksFirst)
{
    const QString text = u"Bitte den Nachtlauf neu starten"_qs;
    MachinesPane machines;
    ASSERT_TRUE(machines.pane && machines.composer);
    kavra_admin::TmuxPaneView *pane = machines.pane;
    testing::FakeCoordinatorService &coordinator = machines.coordinator;
    coordinator.refuseSubmissions(1, 504);
    machines.composer->setPlainText(text);
    testing::runTask(pane->send());
    // In the language of the page it is on (the fleet's pages are
    // English), the failure's words too.
    EXPECT_TRUE(machines.status().startsWith(u"Send failed. "_qs)) << machines.status().toStdString();
    EXPECT_TRUE(machines.status().contains(u"may have arrived all the same"_qs)) << machines.status().toStdString();
    EXPECT_EQ(machines.composer->toPlainText(), text);
    ASSERT_EQ(coordinator.submissions().size(), 0);

    // Pressed again, it asks; confirmed, it looks first.
    testing::runTask(pane->send());
    EXPECT_EQ(coordinator.submissions().size(), 0) << "sent again without asking";
    QPushButton *anyway = machines.sendAnyway();
    ASSERT_FALSE(anyway->isHidden());
    anyway->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !pane->isSending() && machines.composer->toPlainText().isEmpty(); }));
    EXPECT_EQ(coordinator.submissions().size(), 1) << "held other than once";
    EXPECT_EQ(machines.status(), u"Sent to coordinator"_qs);
    EXPECT_TRUE(machines.composer->toPlainText().isEmpty());
}

// A dialog that the app bar opens over the window has no page of its own: the
// question before what was typed in it is dropped speaks the language of the
// page shown when it opened. The gateway's "Register Agent" action, as its
// plug-in makes it, opens its dialog over the window of English pages (the
// gateway's, the fleet's machines) and of a German page.
TEST(HalvoApp, AnAppBarDialogAsksInTheLanguageOfThePageShown)
{
    const struct
    {
        const char *entry; // its id's end or its label
        QString title;
        QString stay;
    } cases[] = {
        {"gw-agents", u"Discard what you typed?"_qs, u"Stay"_qs},
        {"Machines", u"Discard what you typed?"_qs, u"Stay"_qs},
        {"todos", u"Eingabe verwerfen?"_qs, u"Bleiben"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        testing::FakeCoordinatorService fleet;
        SnapshotShell shell([&](HalvoAppDeps &deps) {
            deps.fleetClient = std::make_shared<kavra_admin::KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
        });
        PluggableApp *app = shell.app;
        QString route;
        for (const auto &item : app->shell()->items()) {
            if (item.id.endsWith(QString::fromLatin1(c.entry)) || item.label == QString::fromLatin1(c.entry))
                route = item.route;
        }
        ASSERT_FALSE(route.isEmpty());
        app->router().go(route);
        const gateway_admin::AgentsPlugin plugin;
        const QList<QWidget *> actions = plugin.appBarActions({app->providers(), &shell.window});
        ASSERT_EQ(actions.size(), 1);
        auto *add = qobject_cast<QToolButton *>(actions.first());
        ASSERT_TRUE(add);
        add->click();
        QDialog *dialog = nullptr;
        QLineEdit *field = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] {
            dialog = shell.window.findChild<gateway_admin::RegisterAgentDialog *>();
            if (!dialog || !dialog->isVisible())
                return false;
            for (auto *line : dialog->findChildren<QLineEdit *>()) {
                if (line->isVisible() && line->isEnabled() && !line->isReadOnly()) {
                    field = line;
                    return true;
                }
            }
            return false;
        }));
        dialog->activateWindow();
        field->setFocus();
        QTest::keyClicks(field, u"scout"_qs);
        QTest::keyClick(field, Qt::Key_Escape);
        QDialog *question = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] {
            question = dialog->findChild<QDialog *>(u"dropInputQuestion"_qs);
            return question && question->isVisible();
        }));
        EXPECT_EQ(question->windowTitle(), c.title);
        auto *stay = question->findChild<QPushButton *>(u"dropInputStay"_qs);
        ASSERT_TRUE(stay);
        EXPECT_EQ(stay->text(), c.stay);
        stay->click();
        EXPECT_EQ(field->text(), u"scout");
        dialog->reject();
        delete add;
    }
}

TEST(HalvoApp, TheMachinesOutboxButtonAndTheActivationQuickActionOpenTheirScreens)
{
    testing::FakeCoordinatorService fleet;
    fleet.addMachine(u"talvik"_qs);
    fleet.addActivation(halvo_base::Json{{"id", "a1"}, {"kind", "gateway"}});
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
    deps.fleetClient = std::make_shared<kavra_admin::KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
    HalvoApp root(std::move(deps));
    QMainWindow window;
    PluggableApp *app = root.build(&window);
    window.setCentralWidget(app);
    window.resize(1280, 800);
    window.show();

    QString machines;
    for (const auto &item : app->shell()->items()) {
        if (item.label == u"Machines")
            machines = item.route;
    }
    app->router().go(machines);
    auto *outboxButton = app->currentPage()->findChild<QToolButton *>(u"outboxButton"_qs);
    ASSERT_TRUE(outboxButton);
    outboxButton->click();
    OutboxSheet *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window.findChild<OutboxSheet *>()) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->messages().has_value(); }));
    EXPECT_FALSE(fleet.http().requestsTo(u"GET"_qs, u"/api/talvik/outbox/list"_qs).isEmpty());

    root.runQuickAction(u"activation"_qs);
    ActivationInboxScreen *inbox = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (inbox = window.findChild<ActivationInboxScreen *>()) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox->requests() && inbox->requests()->size() == 1; }));
    delete window.takeCentralWidget();
}

// Escape closes the pages Quick Actions opens, as their back arrows do,
// wherever the keyboard focus is left after the menu: routes pushed on the
// router and pages pushed over the application alike.
TEST(HalvoApp, EscapeClosesThePagesQuickActionsOpen)
{
    for (const char *action : {"grants", "pwd-query", "pwd-add", "vault"}) {
        SCOPED_TRACE(action);
        Root r([](HalvoAppDeps &deps) {
            deps.vaultApprovals = [] {
                auto *page = new QWidget;
                page->setObjectName(u"vaultApprovalsPage"_qs);
                halvo_pluggable_ui::setUpPage(page, u"Vault-Approvals"_qs);
                return page;
            };
        });
        PluggableApp *app = r.root->app();
        ASSERT_NE(app, nullptr);
        const QString before = app->router().location();
        QWidget *shownBefore = app->rootNavigator().currentWidget();
        r.root->runQuickAction(QString::fromLatin1(action));
        const auto open = [&] {
            return app->router().location() != before || app->rootNavigator().currentWidget() != shownBefore;
        };
        ASSERT_TRUE(testing::waitUntil(open));
        ASSERT_TRUE(testing::drainEvents());
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &r.window;
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(testing::waitUntil([&] { return !open(); })) << app->router().location().toStdString() << " focus on "
                             << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                             : std::string("nothing"));
    }
}

// The toolbox and the QR-bill scanner are entries of the shell's navigation
// in the "AI Kavra" group, and each opens its page.
TEST(HalvoApp, TheToolboxAndTheQrBillScannerOpenFromTheNavigation)
{
    Root r;
    PluggableApp *app = r.root->app();
    ASSERT_NE(app, nullptr);
    QMap<QString, std::optional<QString>> groups;
    for (const auto &item : app->shell()->items())
        groups.insert(item.route, item.group);
    const struct
    {
        const char *route;
        const QMetaObject *page;
    } entries[] = {{"/toolbox", &halvo_pluggable_ui::ToolboxScreen::staticMetaObject},
                   {"/swiss-qr-scanner", &halvo_pluggable_ui::SwissQrScannerTool::staticMetaObject}};
    for (const auto &entry : entries) {
        SCOPED_TRACE(entry.route);
        const QString route = QString::fromLatin1(entry.route);
        ASSERT_TRUE(groups.contains(route));
        EXPECT_EQ(groups.value(route), std::optional<QString>(u"AI Kavra"_qs));
        app->router().go(route);
        QWidget *page = app->currentPage();
        ASSERT_NE(page, nullptr);
        QList<QWidget *> shown = page->findChildren<QWidget *>();
        shown.prepend(page);
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](QWidget *widget) { return widget->metaObject() == entry.page; }));
    }
    app->router().go(u"/toolbox"_qs);
    ASSERT_TRUE(testing::drainEvents());
    const QString folder = QDir(QStringLiteral(HALVO_SCREENSHOT_DIR)).absolutePath();
    QDir().mkpath(folder);
    EXPECT_TRUE(r.window.grab().save(folder + u"/halvo_app_toolbox.png"_qs));
}

// A rejected agent hears of it in its terminal session: one line with
// Enter, the gateway's names unable to type keys of their own; a session
// that cannot be reached changes nothing for the banner.
TEST(GatewayRejectionReport, TypesTheSanitisedNoticeIntoTheSession)
{
    testing::FakeCoordinatorService fleet;
    fleet.addMachine(u"orlek"_qs);
    auto client = std::make_shared<kavra_admin::KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
    const gateway_admin::PendingAgentRejected report = gatewayRejectionReport(client);
    testing::runTask(report({u"orlek"_qs, u"build"_qs, u"agent-1"_qs, u"Amber\r\nHeron\x1b[0m"_qs, u"LLM"_qs}));
    const auto sent = fleet.http().requestsTo(u"POST"_qs, u"/api/orlek/tmux/send"_qs);
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent[0].body.toStdString());
    EXPECT_EQ(body.value("target", ""), "build");
    EXPECT_EQ(body.value("enter", false), true);
    EXPECT_EQ(body.value("command", ""),
              "❌ Agent registration rejected by admin (AmberHeron[0m → LLM). Stop waiting and adjust your approach.");

    fleet.http().on(u"POST"_qs, u"/api/orlek/tmux/send"_qs, testing::ScriptedReply::json(R"({"error":"gone"})", 500));
    EXPECT_NO_THROW(testing::runTask(report({u"orlek"_qs, u"build"_qs, u"a"_qs, u"a"_qs, u"b"_qs})));
    EXPECT_NO_THROW(testing::runTask(gatewayRejectionReport(nullptr)({u"orlek"_qs, u"build"_qs, u"a"_qs, u"a"_qs, u"b"_qs})));
}

namespace {

// How a send is pressed again: twice while its first send is on its way
// (the coordinator stalls), from a second screen meanwhile, or again after
// its first send ended in a time-out whose answer came too late.
// After a time-out: saved again twice as it was; after leaving its page: the
// page made again (the rail away and back) and saved twice as before; after
// a corrected field: saved once with a field changed.
enum class Press { twice, fromTwoScreens, afterTimeOut, afterLeavingPage, afterCorrectedField };

const char *pressName(Press press)
{
    switch (press) {
    case Press::twice:
        return "pressed twice";
    case Press::fromTwoScreens:
        return "from two screens";
    case Press::afterLeavingPage:
        return "after leaving its page and coming back";
    case Press::afterCorrectedField:
        return "after a corrected field";
    case Press::afterTimeOut:
        break;
    }
    return "after a time-out";
}

bool afterUnknownOutcome(Press press)
{
    return press == Press::afterTimeOut || press == Press::afterLeavingPage || press == Press::afterCorrectedField;
}

const QString kSendOnceText = u"Bitte den Nachtlauf neu starten"_qs;

// The coordinator stalls on submissions, as one whose process is stopped.
void stallSubmissions(testing::FakeCoordinatorService &coordinator)
{
    coordinator.http().holdWhere(
        [](const testing::RecordedRequest &request) { return request.path.endsWith(u"/process-content"_qs); });
}

// The newest widget of this name: a rebuilt list leaves its old rows to
// be deleted later.
template <typename W>
W *newest(QWidget *in, const QString &name)
{
    const QList<W *> all = in->findChildren<W *>(name);
    return all.isEmpty() ? nullptr : all.last();
}

bool submissionHeld(testing::FakeCoordinatorService &coordinator)
{
    return !coordinator.http().held().isEmpty();
}

// A chat message whose send failed with its outcome unknown: taken and
// answered too late where it is pressed again after a time-out, else
// refused by a gateway time-out.
void failChatSend(kavra_app_tests::ChatRoad &road, Press press)
{
    if (press == Press::afterTimeOut)
        road.coordinator.setSubmissionAnswerDelayMs(3000);
    else
        road.coordinator.refuseSubmissions(1, 504);
    road.send(kSendOnceText);
    road.coordinator.setSubmissionAnswerDelayMs(0);
}

// Each row sends the same text one way, pressed as `press` says, and gives
// the number of its submissions the coordinator holds in the end.
int bannerSends(Press press)
{
    kavra_app_tests::ChatRoad road(std::chrono::milliseconds(1000));
    halvo_pluggable_ui::ChatPanel panel(*road.chat);
    road.chat->setPanelMode(halvo_pluggable_ui::ChatPanelMode::fullscreen);
    halvo_ai_kavra_app::PendingTextItemsScreen unsent(*road.providers);
    failChatSend(road, press);
    EXPECT_EQ(road.chat->state().failedSends.size(), 1);
    auto *retry = panel.findChild<QPushButton *>(u"retryFailedSends"_qs);
    if (!retry) {
        ADD_FAILURE() << "no banner";
        return -1;
    }
    if (press != Press::afterTimeOut)
        stallSubmissions(road.coordinator);
    retry->click();
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_EQ(retry->text(), u"Wird gesendet …"_qs);
    if (press != Press::afterTimeOut)
        EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(road.coordinator); }));
    if (press == Press::fromTwoScreens) {
        // "Erneut senden" in "Nicht gesendete Nachrichten" meanwhile.
        EXPECT_TRUE(testing::waitUntil([&] {
            auto *fromList = newest<QPushButton>(&unsent, u"resend"_qs);
            return fromList && !fromList->isEnabled() && fromList->text() == u"Wird gesendet …"_qs;
        })) << "the list offers a message on its way";
        halvo_log::runDetached(unsent.resend(road.queue().items().first().id));
    } else {
        retry->click();
    }
    road.coordinator.http().release();
    EXPECT_TRUE(testing::waitUntil([&] {
        return road.chat->state().failedSends.isEmpty() && road.queue().items().isEmpty();
    }));
    return int(road.coordinator.submissions().size());
}

int textQueueSends(Press press)
{
    kavra_app_tests::ChatRoad road(std::chrono::milliseconds(1000));
    failChatSend(road, press);
    EXPECT_EQ(road.queue().items().size(), 1);
    halvo_ai_kavra_app::PendingTextItemsScreen first(*road.providers);
    halvo_ai_kavra_app::PendingTextItemsScreen second(*road.providers);
    const auto pressOn = [](halvo_ai_kavra_app::PendingTextItemsScreen &screen) {
        auto *resend = newest<QPushButton>(&screen, u"resend"_qs);
        if (resend)
            resend->click();
        return resend != nullptr;
    };
    if (press != Press::afterTimeOut)
        stallSubmissions(road.coordinator);
    EXPECT_TRUE(pressOn(first));
    if (press != Press::afterTimeOut)
        EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(road.coordinator); }));
    const QString id = road.queue().items().isEmpty() ? QString() : road.queue().items().first().id;
    // The press meanwhile, on the button where it takes one, else by what
    // the button runs.
    halvo_ai_kavra_app::PendingTextItemsScreen &again = press == Press::fromTwoScreens ? second : first;
    pressOn(again);
    if (!id.isEmpty())
        halvo_log::runDetached(again.resend(id));
    road.coordinator.http().release();
    EXPECT_TRUE(testing::waitUntil([&] {
        return road.queue().items().isEmpty() && road.chat->state().failedSends.isEmpty();
    }));
    return int(road.coordinator.submissions().size());
}

QCoro::Task<std::optional<halvo_ai_kavra_app::TranscriptConfirmResult>>
confirmAsTyped(QWidget *, QString, bool, QString, QString text)
{
    co_return halvo_ai_kavra_app::TranscriptConfirmResult{text, true};
}

int countSubmitted(const kavra_app_tests::VoiceApp &app)
{
    return int(std::count_if(app.rig.coordinator.submissions().begin(), app.rig.coordinator.submissions().end(),
                             [](const halvo_base::Json &body) {
                                 return body.value("content", "") == kSendOnceText.toStdString();
                             }));
}

int voiceByHandSends(Press press)
{
    kavra_app_tests::VoiceApp app(false, std::chrono::milliseconds(1000));
    const halvo_ai_kavra_app::PendingVoiceItem note = app.failedNote(1, 1, kSendOnceText);
    halvo_ai_kavra_app::PendingVoiceItemsScreen first(*app.providers, app.rig.clock);
    halvo_ai_kavra_app::PendingVoiceItemsScreen second(*app.providers, app.rig.clock);
    EXPECT_TRUE(testing::waitUntil([&] { return first.autoRetryFinished() && second.autoRetryFinished(); }));
    first.setConfirm(confirmAsTyped);
    second.setConfirm(confirmAsTyped);
    const auto pressOn = [&](halvo_ai_kavra_app::PendingVoiceItemsScreen &screen) {
        auto *card = newest<QWidget>(&screen, u"voiceItem_"_qs + note.id);
        auto *send = card ? card->findChild<QPushButton *>(u"send"_qs) : nullptr;
        if (send)
            send->click();
        // What the button runs, where it takes no press.
        if (!send || !send->isEnabled())
            halvo_log::runDetached(screen.retrySubmit(note.id));
    };
    if (press == Press::afterTimeOut) {
        app.rig.coordinator.setSubmissionAnswerDelayMs(3000);
        testing::runTask(first.retrySubmit(note.id));
        app.rig.coordinator.setSubmissionAnswerDelayMs(0);
        EXPECT_EQ(countSubmitted(app), 1);
        EXPECT_TRUE(app.queue->byId(note.id)) << "a note whose answer did not come left its queue";
        app.closeInfoBoxes();
        pressOn(first);
        pressOn(first);
    } else {
        stallSubmissions(app.rig.coordinator);
        pressOn(first);
        EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(app.rig.coordinator); }));
        EXPECT_TRUE(app.queue->isSending(note.id));
        pressOn(press == Press::fromTwoScreens ? second : first);
        app.rig.coordinator.http().release();
    }
    EXPECT_TRUE(testing::waitUntil([&] { return !app.queue->byId(note.id); }));
    app.closeInfoBoxes();
    return countSubmitted(app);
}

// The automatic retry: "pressed" is its screen opened; twice, it is opened
// again once the first has gone.
int voiceAutomaticSends(Press press)
{
    kavra_app_tests::VoiceApp app(false, std::chrono::milliseconds(1000));
    const halvo_ai_kavra_app::PendingVoiceItem note = app.failedNote(1, 20, kSendOnceText);
    if (press == Press::afterTimeOut) {
        app.rig.coordinator.setSubmissionAnswerDelayMs(3000);
        {
            halvo_ai_kavra_app::PendingVoiceItemsScreen opened(*app.providers, app.rig.clock);
            EXPECT_TRUE(testing::waitUntil([&] { return opened.autoRetryFinished(); }));
        }
        app.rig.coordinator.setSubmissionAnswerDelayMs(0);
        EXPECT_EQ(countSubmitted(app), 1);
        // Long past any wait before the next attempt.
        app.rig.clock.advanceSecs(2 * 3600);
        halvo_ai_kavra_app::PendingVoiceItemsScreen again(*app.providers, app.rig.clock);
        EXPECT_TRUE(testing::waitUntil([&] { return again.autoRetryFinished(); }));
        halvo_ai_kavra_app::PendingVoiceItemsScreen third(*app.providers, app.rig.clock);
        EXPECT_TRUE(testing::waitUntil([&] { return third.autoRetryFinished(); }));
    } else {
        stallSubmissions(app.rig.coordinator);
        auto first = std::make_unique<halvo_ai_kavra_app::PendingVoiceItemsScreen>(*app.providers, app.rig.clock);
        EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(app.rig.coordinator); }));
        if (press == Press::twice)
            first.reset();
        halvo_ai_kavra_app::PendingVoiceItemsScreen second(*app.providers, app.rig.clock);
        EXPECT_TRUE(testing::waitUntil([&] { return second.autoRetryFinished(); }));
        app.rig.coordinator.http().release();
        EXPECT_TRUE(testing::waitUntil([&] { return !app.queue->byId(note.id); }));
    }
    app.closeInfoBoxes();
    return countSubmitted(app);
}

// The note: "Senden" pressed twice while it goes out; after its time-out,
// "Erneut senden" of its failure pressed twice.
int noteSends(Press press)
{
    testing::FakeCoordinatorService coordinator;
    CoordinatorRoad road(coordinator.baseUrl());
    Root r([&road](HalvoAppDeps &deps) { road.into(deps); });
    if (press == Press::afterTimeOut) {
        coordinator.setSubmissionAnswerDelayMs(4000);
        QDialog *failed = sendFailingNote(r);
        if (!failed) {
            ADD_FAILURE() << "no failure dialog";
            return -1;
        }
        coordinator.setSubmissionAnswerDelayMs(0);
        auto *again = failed->findChild<QPushButton *>(u"noteFailureRetry"_qs);
        again->click();
        if (r.dialog("noteFailedDialog"))
            again->click();
        EXPECT_TRUE(testing::waitUntil([&] {
            MessageBar *bar = MessageBar::current(&r.window);
            return bar && bar->text() == u"Die Notiz ist schon angekommen; sie wird nicht noch einmal gesendet."_qs;
        }));
        EXPECT_EQ(coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/process-content"_qs).size(), 1);
        return int(coordinator.submissions().size());
    }
    stallSubmissions(coordinator);
    r.root->runQuickAction(u"note"_qs);
    QDialog *note = r.dialog("spontaneousNoteDialog");
    if (!note) {
        ADD_FAILURE() << "no note dialog";
        return -1;
    }
    QTest::keyClicks(note->findChild<QPlainTextEdit *>(u"noteText"_qs), kSendOnceText);
    auto *send = note->findChild<QPushButton *>(u"noteSend"_qs);
    send->click();
    EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(coordinator); }));
    send->click();
    coordinator.http().release();
    EXPECT_TRUE(testing::waitUntil([&] {
        MessageBar *bar = MessageBar::current(&r.window);
        return bar && bar->text() == u"Notiz an Coordinator gesendet"_qs;
    }));
    return int(coordinator.submissions().size());
}

// A terminal pane's text for the coordinator: "Send" pressed twice while it
// goes out; after its time-out (taken, answered too late) it says that it
// may have arrived, and "Send", pressed twice, asks before anything goes
// again; confirmed, it looks first and finds it.
int terminalComposerSends(Press press)
{
    MachinesPane machines;
    if (!machines.pane) {
        ADD_FAILURE() << "no pane";
        return -1;
    }
    kavra_admin::TmuxPaneView *pane = machines.pane;
    testing::FakeCoordinatorService &coordinator = machines.coordinator;
    machines.composer->setPlainText(kSendOnceText);
    if (press == Press::afterTimeOut) {
        coordinator.setSubmissionAnswerDelayMs(3000);
        testing::runTask(pane->send());
        coordinator.setSubmissionAnswerDelayMs(0);
        // In the language of the page it is on (the fleet's pages are
        // English), the failure's words too.
        EXPECT_TRUE(machines.status().startsWith(u"Send failed. "_qs)) << machines.status().toStdString();
        EXPECT_TRUE(machines.status().contains(u"may have arrived all the same"_qs)) << machines.status().toStdString();
        EXPECT_EQ(machines.composer->toPlainText(), kSendOnceText);
        EXPECT_EQ(coordinator.submissions().size(), 1);
        machines.send->click();
        machines.send->click();
        EXPECT_TRUE(testing::waitUntil([&] { return !pane->isSending(); }));
        EXPECT_EQ(coordinator.submissions().size(), 1) << "sent again without asking";
        QPushButton *anyway = machines.sendAnyway();
        EXPECT_FALSE(anyway->isHidden());
        anyway->click();
        anyway->click();
    } else {
        stallSubmissions(coordinator);
        machines.send->click();
        EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(coordinator); }));
        machines.send->click();
        halvo_log::runDetached(pane->send());
        coordinator.http().release();
    }
    EXPECT_TRUE(testing::waitUntil([&] { return !pane->isSending() && machines.composer->toPlainText().isEmpty(); }));
    EXPECT_EQ(machines.status(), press == Press::afterTimeOut
                                     ? u"It had already reached the coordinator; it was not sent again."_qs
                                     : u"Sent to coordinator"_qs);
    return int(coordinator.submissions().size());
}

// The hand-off of a Last Interactions entry to the concierge: pressed twice
// while it goes out; from the entry's sheet opened again meanwhile; after
// its time-out, pressed twice again.
int handoffSends(Press press)
{
    testing::FakeCoordinatorService coordinator;
    coordinator.addMachine(u"talvik"_qs);
    testing::seedAgentActivity(coordinator);
    kavra_app_tests::ServiceRig rig{coordinator.baseUrl()};
    rig.settings.receiveTimeout = std::chrono::milliseconds(1000);
    kavra_admin::KavraApiClient fleet{coordinator.baseUrl().toString(), u"k"_qs};
    ChatHistoryService history;
    history.configure(&fleet, [] { return u"u-1"_qs; });
    platform::FakePlatform platform;
    LastInteractionsServices services;
    services.api = &rig.service();
    services.clipboard = platform.clipboard;
    services.history = &history;
    LastInteractionsScreen screen(services, {}, nullptr, std::chrono::milliseconds(60'000));
    screen.resize(1280, 800);
    screen.show();
    if (!testing::waitUntil([&] { return screen.entries().has_value() && screen.entries()->size() > 7; })) {
        ADD_FAILURE() << "no entries";
        return -1;
    }
    const halvo_base::Json entry = screen.entries()->at(7);
    const auto open = [&] { return QPointer(qobject_cast<InteractionDetailSheet *>(screen.openDetail(entry))); };
    QPointer<InteractionDetailSheet> sheet = open();
    const QPointer<InteractionDetailSheet> first = sheet;
    if (!sheet) {
        ADD_FAILURE() << "no sheet";
        return -1;
    }
    if (press == Press::afterTimeOut) {
        coordinator.setSubmissionAnswerDelayMs(3000);
        sheet->handoffButton()->click();
        QDialog *error = nullptr;
        EXPECT_TRUE(testing::waitUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                    error = dialog;
            }
            return error != nullptr;
        }));
        coordinator.setSubmissionAnswerDelayMs(0);
        if (error)
            error->close();
        EXPECT_TRUE(sheet && sheet->handoffButton()->isEnabled());
        EXPECT_EQ(coordinator.submissions().size(), 1);
        if (sheet) {
            sheet->handoffButton()->click();
            sheet->handoffButton()->click();
        }
    } else {
        stallSubmissions(coordinator);
        sheet->handoffButton()->click();
        EXPECT_TRUE(sheet->isBusy());
        EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(coordinator); }));
        if (press == Press::fromTwoScreens) {
            // The mark is on the entry, not on its sheet.
            if (auto *host = halvo_pluggable_ui::BottomSheet::of(sheet))
                host->close();
            sheet = open();
            EXPECT_TRUE(sheet && sheet->isBusy() && !sheet->handoffButton()->isEnabled())
                << "the entry opened again offers a hand-off on its way";
        }
        if (sheet) {
            sheet->handoffButton()->click();
            halvo_log::runDetached(sheet->dispatchToConcierge());
        }
        coordinator.http().release();
    }
    // The sheet that sent it closes; one opened again meanwhile is idle.
    EXPECT_TRUE(testing::waitUntil([&] { return (!first || !first->isVisible()) && (!sheet || !sheet->isBusy()); }));
    return int(coordinator.submissions().size());
}

// The to-do form: "Speichern" pressed twice while the coordinator stalls;
// after a gateway time-out that stored it all the same, the form says it
// may have been stored, and "Speichern" pressed twice looks first.
int todoFormCreates(Press press)
{
    const QString title = u"Zertifikat erneuern"_qs;
    testing::FakeCoordinatorService coordinator;
    const QString path = u"/api/talvik/users/tarvek-olund/todos"_qs;
    platform::FakePlatform platform;
    artifacts::TodoServices services;
    services.client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs);
    services.userSlug = [] { return std::optional<QString>(u"tarvek-olund"_qs); };
    services.preferences = platform.preferences;
    services.picker = std::make_shared<platform::FakeDateTimePicker>();
    services.clipboard = platform.clipboard;
    QMainWindow window;
    QPointer<artifacts::TodosTabScreen> screen = new artifacts::TodosTabScreen(services, u"talvik"_qs);
    window.setCentralWidget(screen);
    window.resize(1280, 800);
    window.show();
    if (!testing::waitUntil([&] { return !screen->isLoading(); })) {
        ADD_FAILURE() << "the to-dos never loaded";
        return -1;
    }
    const auto stored = [&] {
        const QList<halvo_base::Json> all = coordinator.todos().todos(u"tarvek-olund"_qs);
        return int(std::count_if(all.begin(), all.end(), [&](const halvo_base::Json &todo) {
            return todo.value("title", "") == title.toStdString();
        }));
    };
    screen->setAddFormOpen(true);
    QPointer<artifacts::AddTodoForm> form = screen->addForm();
    form->findChild<QLineEdit *>(u"addTodoTitle"_qs)->setText(title);
    auto *save = form->findChild<QPushButton *>(u"addTodoSave"_qs);
    int posts = 0;
    if (afterUnknownOutcome(press)) {
        coordinator.http().onHandler(u"POST"_qs, path, [&](const testing::RecordedRequest &request) {
            // Stored as the service stores it: what was sent, with its id and time.
            halvo_base::Json todo = halvo_base::Json::parse(request.body.toStdString());
            todo["id"] = "n" + std::to_string(++posts);
            todo["created_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
            coordinator.todos().addTodo(u"tarvek-olund"_qs, todo);
            return posts == 1 ? testing::ScriptedReply::text("gateway time-out", 504)
                              : testing::ScriptedReply::json(R"({"id":"n2"})", 201);
        });
        save->click();
        QDialog *dialog = artifacts_test::waitForDialog(u"messageDialog"_qs);
        EXPECT_TRUE(dialog);
        if (dialog) {
            EXPECT_EQ(dialog->windowTitle(), u"Todo ist vielleicht angelegt"_qs);
            EXPECT_TRUE(artifacts_test::dialogText(dialog).contains(u"vielleicht trotzdem gespeichert"_qs))
                << artifacts_test::dialogText(dialog).toStdString();
            artifacts_test::clickChild(dialog, u"dialogOk"_qs);
        }
        EXPECT_TRUE(testing::waitUntil([&] { return form && !form->submitting(); }));
        EXPECT_EQ(screen->addForm(), form);
        EXPECT_EQ(stored(), 1);
        if (press == Press::afterLeavingPage) {
            // Away and back: the page and its form are made anew.
            screen = new artifacts::TodosTabScreen(services, u"talvik"_qs);
            window.setCentralWidget(screen);
            EXPECT_TRUE(testing::waitUntil([&] { return !screen->isLoading(); }));
            screen->setAddFormOpen(true);
            form = screen->addForm();
            form->findChild<QLineEdit *>(u"addTodoTitle"_qs)->setText(title);
            save = form->findChild<QPushButton *>(u"addTodoSave"_qs);
        }
        if (press == Press::afterCorrectedField) {
            form->findChild<QLineEdit *>(u"addTodoTitle"_qs)->setText(title + u" bis Freitag"_qs);
            save->click();
            QDialog *said = artifacts_test::waitForDialog(u"messageDialog"_qs);
            EXPECT_TRUE(said && artifacts_test::dialogText(said).contains(u"vorige Speichern"_qs));
            if (said)
                artifacts_test::clickChild(said, u"dialogOk"_qs);
            EXPECT_TRUE(testing::waitUntil([&] { return form && !form->submitting(); }));
            return posts;
        }
    } else {
        coordinator.http().holdWhere([&](const testing::RecordedRequest &request) {
            return request.method == u"POST" && request.path == path;
        });
    }
    if (form) {
        save->click();
        save->click();
        halvo_log::runDetached(form->submit());
    }
    if (!afterUnknownOutcome(press)) {
        EXPECT_TRUE(testing::waitUntil([&] { return !coordinator.http().held().isEmpty(); }));
        coordinator.http().release();
    }
    EXPECT_TRUE(testing::waitUntil([&] { return !screen->addForm(); }))
        << "the form stays after the to-do was found or added";
    if (afterUnknownOutcome(press))
        EXPECT_EQ(posts, 1) << "saved again without looking";
    return stored();
}

// A form of the attention directory that creates a record ("New
// Recipient", "New Policy"): saved twice while the service stalls; after a
// gateway time-out that saved it all the same, it says it may have been
// saved, and saved twice again looks first. What the service received: its
// creates.
struct AttentionCreate
{
    QString below;
    std::function<QWidget *(std::shared_ptr<halvo_attention::HalvoAttentionClient>)> make;
    std::function<attention_admin::AttentionCreateDialog *(QWidget *)> open;
    QString field, value;
    std::function<void(testing::FakeAttentionService &)> storeIt;
};

int attentionCreates(const AttentionCreate &c, Press press)
{
    testing::FakeAttentionService service;
    auto client = std::make_shared<halvo_attention::HalvoAttentionClient>(
        halvo_attention::HalvoAttentionConfig{service.baseUrl().toString()});
    client->setRecipientId(u"user-1"_qs);
    service.seedDemo(u"user-1"_qs);
    // The user's shell, in which the page is made and made again.
    QWidget shell;
    halvo_pluggable_ui::markOverlayOwner(&shell);
    auto *place = new QVBoxLayout(&shell);
    const auto makePage = [&] {
        QWidget *page = c.make(client);
        place->addWidget(page);
        return std::unique_ptr<QWidget>(page);
    };
    std::unique_ptr<QWidget> view = makePage();
    shell.resize(1280, 800);
    shell.show();
    const QString path = testing::FakeAttentionService::path(c.below);
    const auto posts = [&] { return int(service.http().requestsTo(u"POST"_qs, path).size()); };
    const auto openFilled = [&](QWidget *page, const QString &value) {
        QPointer<attention_admin::AttentionCreateDialog> opened = c.open(page);
        if (opened)
            opened->form()->formState()->setValue(c.field, value.toStdString());
        return opened;
    };
    QPointer<attention_admin::AttentionCreateDialog> dialog = openFilled(view.get(), c.value);
    if (!dialog) {
        ADD_FAILURE() << "no dialog";
        return -1;
    }
    int handled = 0;
    std::unique_ptr<QWidget> secondView;
    QPointer<attention_admin::AttentionCreateDialog> second;
    if (afterUnknownOutcome(press)) {
        service.http().onHandler(u"POST"_qs, path, [&](const testing::RecordedRequest &) {
            if (++handled > 1)
                return testing::ScriptedReply::text("created again", 500);
            c.storeIt(service);
            return testing::ScriptedReply::text("gateway time-out", 504);
        });
        dialog->form()->submit();
        EXPECT_TRUE(testing::waitUntil([&] { return handled == 1 && !dialog->isCreating(); }));
        EXPECT_TRUE(dialog->failureText().contains(u"It may have been saved all the same"_qs))
            << dialog->failureText().toStdString();
        if (press == Press::afterLeavingPage) {
            // Away and back: the page and its dialog are made anew.
            dialog->close();
            view = makePage();
            dialog = openFilled(view.get(), c.value);
        }
        if (press == Press::afterCorrectedField) {
            dialog->form()->formState()->setValue(c.field, (c.value + u" B"_qs).toStdString());
            dialog->form()->submit();
            // The earlier values are looked for first: found, the form says
            // so and adds no second record.
            EXPECT_TRUE(testing::waitUntil([&] {
                return !dialog->isCreating() && dialog->failureText().contains(u"earlier save"_qs);
            })) << "a corrected field was saved without a word of the earlier save";
            EXPECT_TRUE(dialog->failureText().contains(u"had arrived; no second record was created"_qs))
                << dialog->failureText().toStdString();
            return posts();
        }
    } else {
        service.http().holdWhere([&](const testing::RecordedRequest &request) {
            return request.method == u"POST" && request.path == path;
        });
    }
    dialog->form()->submit();
    if (press == Press::fromTwoScreens) {
        // The same page made a second time, its dialog filled the same.
        EXPECT_TRUE(testing::waitUntil([&] { return !service.http().held().isEmpty(); }));
        secondView = makePage();
        second = openFilled(secondView.get(), c.value);
        if (second)
            second->form()->submit();
        EXPECT_TRUE(second && testing::waitUntil([&] { return !second->isCreating(); }));
    } else {
        dialog->form()->submit();
    }
    if (!afterUnknownOutcome(press)) {
        EXPECT_TRUE(testing::waitUntil([&] { return !service.http().held().isEmpty(); }));
        service.http().release();
    }
    EXPECT_TRUE(testing::waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    return posts();
}

int newRecipientCreates(Press press)
{
    return attentionCreates(
        {u"/recipients"_qs,
         [](auto client) {
             return new attention_admin::RecipientsContent(client,
                                                           std::make_shared<halvo_pluggable_ui::UIContextNotifier>());
         },
         [](QWidget *view) { return static_cast<attention_admin::RecipientsContent *>(view)->showCreateDialog(); },
         u"display_name"_qs, u"Night shift"_qs,
         [](testing::FakeAttentionService &service) {
             service.addRecipient(halvo_base::Json{{"type", "human"}, {"display_name", "Night shift"}});
         }},
        press);
}

int newPolicyCreates(Press press)
{
    return attentionCreates(
        {u"/escalation-policies"_qs, [](auto client) { return new attention_admin::EscalationContent(client); },
         [](QWidget *view) { return static_cast<attention_admin::EscalationContent *>(view)->showCreateDialog(); },
         u"name"_qs, u"Database outage"_qs,
         [](testing::FakeAttentionService &service) {
             service.addPolicy(halvo_base::Json{{"name", "Database outage"}});
         }},
        press);
}

// An add of the feedback settings (a webhook, an allowed user): its "+"
// pressed twice while the service stalls; from a second settings page made
// meanwhile; after a gateway time-out that stored it all the same (its line
// says that it may have been saved), pressed twice again, also on the page
// made anew; and with a field corrected (which adds nothing without a word
// of the earlier add). What the service holds: its entries of the value.
struct FeedbackSettingsAdd
{
    QString section, field, value, path;
    std::function<void(testing::FakeFeedbackService &, const QString &value)> store;
    std::function<QList<halvo_base::Json>(const testing::FakeFeedbackService &)> entries;
    const char *key;
};

int feedbackSettingsAdds(const FeedbackSettingsAdd &c, Press press)
{
    testing::FakeFeedbackService service(u"mgmt-token"_qs);
    auto client = std::make_shared<feedback_admin::FeedbackApiClient>(service.baseUrl().toString(),
                                                                       service.managementToken());
    // The user's shell, in which the page is made and made again.
    QWidget shell;
    halvo_pluggable_ui::markOverlayOwner(&shell);
    auto *place = new QVBoxLayout(&shell);
    shell.resize(1280, 800);
    shell.show();
    const auto makePage = [&] {
        auto screen = std::make_unique<feedback_admin::FeedbackSettingsScreen>(client);
        place->addWidget(screen.get());
        EXPECT_TRUE(testing::waitUntil([&] { return !screen->isLoadingWebhooks() && !screen->isLoadingAllowedUsers(); }));
        screen->findChild<QLineEdit *>(c.section + u"AppId"_qs)->setText(u"halvo-ai-kavra"_qs);
        screen->findChild<QLineEdit *>(c.field)->setText(c.value);
        return screen;
    };
    const auto addOf = [&](feedback_admin::FeedbackSettingsScreen &screen) {
        return screen.findChild<QPushButton *>(c.section + u"Add"_qs);
    };
    const auto failureOf = [&](feedback_admin::FeedbackSettingsScreen &screen) {
        auto *line = screen.findChild<QLabel *>(c.section + u"AddFailure"_qs);
        return line && line->isVisibleTo(&screen) ? line->text() : QString();
    };
    const auto stored = [&] {
        const QList<halvo_base::Json> all = c.entries(service);
        return int(std::count_if(all.begin(), all.end(), [&](const halvo_base::Json &entry) {
            return entry.value(c.key, "") == c.value.toStdString();
        }));
    };
    std::unique_ptr<feedback_admin::FeedbackSettingsScreen> page = makePage();
    int posts = 0;
    if (afterUnknownOutcome(press)) {
        service.http().onHandler(u"POST"_qs, c.path, [&](const testing::RecordedRequest &request) {
            const halvo_base::Json body = halvo_base::Json::parse(request.body.toStdString());
            c.store(service, QString::fromStdString(body.value(c.key, "")));
            return ++posts == 1 ? testing::ScriptedReply::text("gateway time-out", 504)
                                : testing::ScriptedReply::json(R"({"id":99})", 201);
        });
        addOf(*page)->click();
        EXPECT_TRUE(testing::waitUntil([&] { return !failureOf(*page).isEmpty() && addOf(*page)->isEnabled(); }));
        EXPECT_TRUE(failureOf(*page).contains(u"may have been saved"_qs)) << failureOf(*page).toStdString();
        if (press == Press::afterLeavingPage) {
            // Away and back: the page is made anew.
            page.reset();
            page = makePage();
        }
        if (press == Press::afterCorrectedField) {
            page->findChild<QLineEdit *>(c.field)->setText(c.value + u"x"_qs);
            addOf(*page)->click();
            EXPECT_TRUE(testing::waitUntil([&] {
                return addOf(*page)->isEnabled() && failureOf(*page).contains(u"earlier save"_qs);
            })) << "a corrected field was added without a word of the earlier add";
            return posts;
        }
    } else {
        service.http().holdWhere([&](const testing::RecordedRequest &request) {
            return request.method == u"POST" && request.path == c.path;
        });
    }
    addOf(*page)->click();
    std::unique_ptr<feedback_admin::FeedbackSettingsScreen> second;
    if (!afterUnknownOutcome(press)) {
        EXPECT_TRUE(testing::waitUntil([&] { return !service.http().held().isEmpty(); }));
        if (press == Press::fromTwoScreens) {
            second = makePage();
            addOf(*second)->click();
            EXPECT_TRUE(testing::waitUntil([&] { return addOf(*second)->isEnabled(); }));
        } else {
            addOf(*page)->click();
        }
        service.http().release();
    } else {
        addOf(*page)->click();
    }
    EXPECT_TRUE(testing::waitUntil([&] {
        return addOf(*page)->isEnabled() && page->findChild<QLineEdit *>(c.field)->text().isEmpty();
    })) << "the add did not end as added: " << failureOf(*page).toStdString();
    if (afterUnknownOutcome(press))
        EXPECT_EQ(posts, 1) << "added again without looking";
    return stored();
}

int webhookAdds(Press press)
{
    return feedbackSettingsAdds(
        {u"webhooks"_qs, u"webhookUrl"_qs, u"https://hooks.halvo.example/fb"_qs, u"/api/manage/webhooks"_qs,
         [](testing::FakeFeedbackService &service, const QString &url) { service.addWebhook(u"halvo-ai-kavra"_qs, url); },
         [](const testing::FakeFeedbackService &service) { return service.webhooks(); }, "url"},
        press);
}

int allowedUserAdds(Press press)
{
    return feedbackSettingsAdds(
        {u"allowedUsers"_qs, u"emailPattern"_qs, u"@halvo.example"_qs, u"/api/manage/allowed-users"_qs,
         [](testing::FakeFeedbackService &service, const QString &pattern) {
             service.addAllowedUser(u"halvo-ai-kavra"_qs, pattern);
         },
         [](const testing::FakeFeedbackService &service) { return service.allowedUsers(); }, "email_pattern"},
        press);
}

// ---- What a save says of its state, in either language of the screens ----
// (a German form says it in German).
enum class SaveSays { mayHaveBeenSaved, earlierSave, underway };

bool says(const QString &text, SaveSays what)
{
    switch (what) {
    case SaveSays::mayHaveBeenSaved:
        return text.contains(u"may have been saved"_qs) || text.contains(u"vielleicht trotzdem gespeichert"_qs);
    case SaveSays::earlierSave:
        return text.contains(u"earlier save"_qs) || text.contains(u"vorige Speichern"_qs);
    case SaveSays::underway:
        break;
    }
    return text.contains(u"being saved already"_qs) || text.contains(u"wird schon gespeichert"_qs);
}
// ---- end of the words of a save's state ----

// A form that creates a record by its save (a dialog of the gateway, the
// scheduler's task): saved twice while the service stalls, and from a
// second page meanwhile; after a gateway time-out that stored it all the
// same (it says that it may have been saved), saved twice again, also from
// the page made anew; and with a field corrected (which creates nothing
// without a word of the earlier save). What the service holds: its records
// of the first values.
struct SaveRow
{
    testing::FakeHttpService *http;
    QString path;
    std::function<QWidget *()> makePage;
    // What the save button of the page's form runs.
    std::function<QCoro::Task<void>(QWidget *page, const halvo_base::Json &values)> save;
    halvo_base::Json values;
    const char *corrected; // the field corrected, with a text appended
    std::function<void(const halvo_base::Json &body)> store;
    std::function<int()> count;
    // Where the page shows a save's failure itself (in a dialog it awaits)
    // instead of handing it on: reads the one shown, closes it, and gives
    // nothing while none is shown.
    std::function<QString()> shownFailure = {};
    // Where the page's own form takes no press while its save is underway
    // (its button disabled, the press ignored): whether the page's save is
    // underway.
    std::function<bool(QWidget *page)> busy = {};
};

// What a save said: nothing when it went through.
QString savedSays(QCoro::Task<void> save)
{
    try {
        testing::runTask(std::move(save));
    } catch (...) {
        return halvo_log::CaughtError::current().shownWords(platform::Language::english);
    }
    return {};
}

QCoro::Task<void> settling(QCoro::Task<void> save, std::shared_ptr<bool> done)
{
    try {
        co_await std::move(save);
    } catch (...) {
        *done = true;
        throw;
    }
    *done = true;
}

// What a save of the row said: handed on, or shown by its page.
QString savedSays(const SaveRow &c, QCoro::Task<void> save)
{
    if (!c.shownFailure)
        return savedSays(std::move(save));
    auto done = std::make_shared<bool>(false);
    halvo_log::runDetached(settling(std::move(save), done));
    QString said;
    EXPECT_TRUE(testing::waitUntil([&] { return !(said = c.shownFailure()).isEmpty() || *done; }));
    EXPECT_TRUE(testing::waitUntil([&] { return *done; })) << "the save did not end after its failure was closed";
    return said;
}

int savesOnce(const SaveRow &c, Press press)
{
    // The user's shell, in which the page is made and made again.
    QWidget shell;
    halvo_pluggable_ui::markOverlayOwner(&shell);
    auto *place = new QVBoxLayout(&shell);
    shell.resize(1280, 800);
    shell.show();
    const auto makePage = [&] {
        std::unique_ptr<QWidget> page(c.makePage());
        place->addWidget(page.get());
        page->show();
        return page;
    };
    std::unique_ptr<QWidget> page = makePage();
    int posts = 0;
    std::unique_ptr<QWidget> secondPage;
    if (afterUnknownOutcome(press)) {
        c.http->onHandler(u"POST"_qs, c.path, [&](const testing::RecordedRequest &request) {
            if (++posts == 1)
                c.store(halvo_base::Json::parse(request.body.toStdString()));
            return testing::ScriptedReply::text("gateway time-out", 504);
        });
        const QString first = savedSays(c, c.save(page.get(), c.values));
        EXPECT_TRUE(says(first, SaveSays::mayHaveBeenSaved)) << first.toStdString();
        if (press == Press::afterLeavingPage)
            page = makePage(); // away and back: the page and its form are made anew
        if (press == Press::afterCorrectedField) {
            halvo_base::Json corrected = c.values;
            corrected[c.corrected] = corrected.value(c.corrected, "") + " B";
            const QString said = savedSays(c, c.save(page.get(), corrected));
            EXPECT_TRUE(says(said, SaveSays::earlierSave)) << "a corrected field was saved without a word: "
                                                            << said.toStdString();
            EXPECT_EQ(posts, 1) << "saved again without looking";
            return c.count();
        }
    } else {
        c.http->holdWhere([&](const testing::RecordedRequest &request) {
            return request.method == u"POST" && request.path == c.path;
        });
    }
    // Saved, and saved again while the first is on its way (it looks
    // first after an unknown outcome).
    halvo_log::runDetached(c.save(page.get(), c.values));
    if (!afterUnknownOutcome(press))
        EXPECT_TRUE(testing::waitUntil([&] { return !c.http->held().isEmpty(); }));
    QWidget *again = page.get();
    if (press == Press::fromTwoScreens)
        again = (secondPage = makePage()).get();
    const bool pageBusy = c.busy && again == page.get() && c.busy(again);
    const QString said = savedSays(c, c.save(again, c.values));
    if (pageBusy)
        EXPECT_EQ(said, QString()) << "a press on the busy form was taken";
    else
        EXPECT_TRUE(says(said, SaveSays::underway)) << "a save on its way was not said: " << said.toStdString();
    c.http->release();
    // Until nothing of the register is on its way.
    const halvo_pluggable_ui::SubmissionRegister &submissions = halvo_pluggable_ui::submissionRegisterOf(&shell);
    EXPECT_TRUE(testing::waitUntil([&] {
        const QList<halvo_pluggable_ui::SubmissionRegister::Submission> all = submissions.submissions();
        return c.count() > 0 && std::none_of(all.begin(), all.end(), [](const auto &submission) {
                   return submission.state == halvo_pluggable_ui::SubmissionRegister::State::underway;
               });
    }));
    // Each ended as stored: the first one found by the look-up after it.
    for (const auto &submission : submissions.submissions())
        EXPECT_EQ(submission.state, halvo_pluggable_ui::SubmissionRegister::State::stored) << submission.sent.toStdString();
    if (afterUnknownOutcome(press))
        EXPECT_EQ(posts, 1) << "saved again without looking";
    return c.count();
}

// The gateway's dialogs, with the stand-in's sample data.
struct Gateway
{
    const QString key = u"gwadmin_00000000000000000000000000000003"_qs;
    testing::FakeGatewayService service{key};
    std::shared_ptr<gateway_admin::GatewayProviders> providers = std::make_shared<gateway_admin::GatewayProviders>();
    Gateway()
    {
        service.addSampleData();
        gateway_admin::configureDependencies({service.baseUrl().toString(), key});
    }
    ~Gateway() { gateway_admin::getIt().reset(); }
    // What a save of the dialog that `open` opens on a page made by
    // `makePage` runs.
    template <typename Screen, typename Dialog>
    static QCoro::Task<void> saveIn(QWidget *page, halvo_base::Json values, Dialog *(Screen::*dialogOf)() const,
                                    std::function<void(Screen *)> open)
    {
        auto *screen = static_cast<Screen *>(page);
        if (!(screen->*dialogOf)())
            open(screen);
        return ((screen->*dialogOf)())->submit(std::move(values));
    }
    int count(const QList<halvo_base::Json> &records, const char *key, const char *value) const
    {
        return int(std::count_if(records.begin(), records.end(),
                                 [&](const halvo_base::Json &record) {
                                     return halvo_base::readString(record, key) == QString::fromUtf8(value);
                                 }));
    }
    // The service both ways of adding one send (the form, the clipboard),
    // stored as the service stores it, and counted.
    static halvo_base::Json weatherService()
    {
        return {{"id", "weather-api"}, {"name", "Weather"}, {"protection_mode", "grant"},
                {"upstream_url", "https://weather.halvo.example"}};
    }
    void storeService(halvo_base::Json body)
    {
        body["created_at"] = body["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
        body["is_active"] = true;
        service.addService(body);
    }
    int weatherServices() const { return count(service.services(), "id", "weather-api"); }
};

int addServiceCreates(Press press)
{
    Gateway gateway;
    return savesOnce(
        {&gateway.service.http(), u"/api/admin/services"_qs,
         [&] { return new gateway_admin::ServicesScreen(gateway.providers, std::make_shared<platform::FakeClipboard>()); },
         [](QWidget *page, const halvo_base::Json &values) {
             return Gateway::saveIn<gateway_admin::ServicesScreen>(
                 page, values, &gateway_admin::ServicesScreen::formDialog,
                 [](gateway_admin::ServicesScreen *screen) { screen->showFormDialog(std::nullopt); });
         },
         Gateway::weatherService(), "name", [&](halvo_base::Json body) { gateway.storeService(std::move(body)); },
         [&] { return gateway.weatherServices(); }},
        press);
}

int directGrantCreates(Press press)
{
    Gateway gateway;
    return savesOnce(
        {&gateway.service.http(), u"/api/admin/grants"_qs,
         [&] { return new gateway_admin::GrantsScreen(gateway.providers); },
         [](QWidget *page, const halvo_base::Json &values) {
             return Gateway::saveIn<gateway_admin::GrantsScreen>(page, values,
                                                                 &gateway_admin::GrantsScreen::createDialog,
                                                                 &gateway_admin::GrantsScreen::showCreateDialog);
         },
         halvo_base::Json{{"agent_id", "agent-scout"}, {"service_id", "claude-messages"}, {"reason", "nightly run"}},
         "reason",
         [&](const halvo_base::Json &body) {
             halvo_base::Json grant = body;
             grant["id"] = "grant-new";
             grant["is_active"] = true;
             grant["granted_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
             gateway.service.addGrant(grant);
         },
         [&] { return gateway.count(gateway.service.grants(), "reason", "nightly run"); }},
        press);
}

int registerAgentCreates(Press press)
{
    Gateway gateway;
    auto secrets = std::make_shared<platform::ClipboardClearService>(std::make_shared<platform::FakeClipboard>());
    return savesOnce(
        {&gateway.service.http(), u"/api/admin/agents"_qs,
         [&] { return new gateway_admin::AgentsScreen(gateway.providers, secrets); },
         [](QWidget *page, const halvo_base::Json &values) {
             return Gateway::saveIn<gateway_admin::AgentsScreen>(page, values,
                                                                 &gateway_admin::AgentsScreen::registerDialog,
                                                                 &gateway_admin::AgentsScreen::showRegisterDialog);
         },
         halvo_base::Json{{"name", "Nightly builder"}}, "name",
         [&](const halvo_base::Json &body) {
             gateway.service.addAgent(
                 halvo_base::Json{{"id", "agent-new"}, {"name", body.value("name", "")}, {"is_active", true},
                                  {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}});
         },
         [&] { return gateway.count(gateway.service.agents(), "name", "Nightly builder"); }},
        press);
}

int scheduledTaskCreates(Press press)
{
    testing::FakeCoordinatorService fleet;
    platform::FakePlatform platform;
    auto client = std::make_shared<kavra_admin::KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
    return savesOnce(
        {&fleet.http(), u"/api/parvel/scheduler/tasks"_qs,
         [&] { return new kavra_admin::SchedulerView(client, platform.clipboard, u"parvel"_qs); },
         [](QWidget *page, const halvo_base::Json &values) {
             kavra_admin::TaskFormValues typed;
             typed.name = QString::fromStdString(values.value("name", ""));
             typed.cron = QString::fromStdString(values.value("cron", ""));
             typed.command = QString::fromStdString(values.value("command", ""));
             return static_cast<kavra_admin::SchedulerView *>(page)->saveTask(std::nullopt, typed);
         },
         halvo_base::Json{{"name", "weekly-digest"}, {"cron", "0 6 * * 1"}, {"command", "make digest"}}, "command",
         [&](halvo_base::Json body) {
             body["id"] = 700;
             body["enabled"] = true;
             fleet.addScheduledTask(body);
         },
         [&] {
             const QList<halvo_base::Json> tasks = fleet.scheduledTasks();
             return int(std::count_if(tasks.begin(), tasks.end(), [](const halvo_base::Json &task) {
                 return task.value("name", "") == "weekly-digest";
             }));
         }},
        press);
}

// ---- Forms that say what their save did on the screen ----
// A form that shows what its save said (a line of its dialog, the error
// dialog over the window, a bar) instead of throwing it. Its save, as the
// table runs it (SaveRow::save): the form opened where none is open, filled,
// its send control pressed and the save waited for; then what the form said
// is read (the error dialog closed) and thrown, so that the table reads it
// as from any other form.
struct OnScreenForm
{
    // The page's open form, opened where none is (null where it does not open).
    std::function<QWidget *(QWidget *page)> open;
    std::function<void(QWidget *form, const halvo_base::Json &values)> fill;
    QString send; // the send control's name, in the form
    std::function<bool(const QWidget *form)> busy;
    // The save that the send control starts, to its end (its failure shown
    // by the form); where none is given the control is pressed and the form
    // waited for until it is idle.
    std::function<QCoro::Task<void>(QWidget *form)> run;
    QString failureLine; // the form's own line for a failure, if it has one
    // Whether the form shows that its save is on its way; where none is
    // given, its send control is disabled.
    std::function<bool(const QWidget *form)> showsUnderway;
};

// Reads and closes each error dialog shown while it lives. Of two that
// live at once (a second press while the first is on its way), the one made
// later reads it: its press is the one that runs meanwhile.
class ErrorDialogReader final : public QObject
{
public:
    ErrorDialogReader() { qApp->installEventFilter(this); }
    ~ErrorDialogReader() override { qApp->removeEventFilter(this); }
    QString said;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->objectName() == u"errorDialog"
            && !dialog->property("tableRead").toBool()) {
            dialog->setProperty("tableRead", true);
            if (auto *message = dialog->findChild<QLabel *>(u"errorMessage"_qs))
                said += message->text();
            QTimer::singleShot(0, dialog, [dialog] { artifacts_test::clickChild(dialog, u"closeErrorDialog"_qs); });
        }
        return false;
    }
};

QCoro::Task<void> pressOnScreen(QWidget *page, halvo_base::Json values, OnScreenForm how)
{
    QPointer<QWidget> form = how.open(page);
    if (!form)
        throw std::runtime_error("the form did not open");
    QPointer<QWidget> send = form->findChild<QWidget *>(how.send);
    if (!send)
        throw std::runtime_error("the form has no send control " + how.send.toStdString());
    // A press, and its save waited for.
    const auto press = [&]() -> QCoro::Task<void> {
        if (how.run) {
            co_await how.run(form);
            co_return;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(send.data()))
            button->click();
        while (form && how.busy(form))
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    if (how.busy(form)) {
        // Its save is on its way: the form shows it, and a press sends
        // nothing (what the server holds tells that nothing went again).
        const bool shown = how.showsUnderway ? how.showsUnderway(form) : !send->isEnabled();
        if (how.run)
            co_await how.run(form);
        else if (auto *button = qobject_cast<QAbstractButton *>(send.data()))
            button->click();
        if (!shown)
            throw std::runtime_error("a form whose save is on its way does not show it");
        throw platform::WordedError("underway", platform::Words(u"being saved already: the form shows it"_qs));
    }
    how.fill(form, values);
    ErrorDialogReader errors;
    co_await press();
    QString said = errors.said;
    if (form && !how.failureLine.isEmpty()) {
        auto *line = form->findChild<QLabel *>(how.failureLine);
        if (line && line->isVisibleTo(form))
            said += line->text();
    }
    if (!said.isEmpty())
        throw platform::WordedError("said on the screen: " + said.toStdString(), platform::Words(said));
}

// What a save said in a bar of the page's window, thrown where it tells a
// failure (`failed`: how such a bar starts); the bar is dismissed.
QCoro::Task<void> sayingInBar(QWidget *page, QCoro::Task<void> save, QString failed)
{
    QPointer<QWidget> anchor = page;
    co_await std::move(save);
    halvo_pluggable_ui::MessageBar *bar = anchor ? halvo_pluggable_ui::MessageBar::current(anchor) : nullptr;
    const QString said = bar ? bar->text() : QString();
    delete bar;
    if (said.startsWith(failed))
        throw platform::WordedError("said in a bar", platform::Words(said));
}

// The open dialog of this type that the page opened, or the one `open`
// opens (a dialog may stand over the page's window rather than below the
// page: it is told by what the page opened).
template <typename Dialog>
QWidget *dialogOf(QWidget *page, const std::function<void()> &open, const QString &name = {})
{
    static const char kOpenedFrom[] = "tableOpenedFrom";
    const auto shown = [page, name]() {
        QList<QWidget *> all;
        for (Dialog *dialog : page->window()->findChildren<Dialog *>(name)) {
            if (dialog->isVisible())
                all.append(dialog);
        }
        return all;
    };
    for (QWidget *dialog : shown()) {
        if (dialog->property(kOpenedFrom).value<QObject *>() == page)
            return dialog;
    }
    const QList<QWidget *> before = shown();
    open();
    QWidget *opened = nullptr;
    EXPECT_TRUE(testing::waitUntil([&] {
        for (QWidget *dialog : shown()) {
            if (!before.contains(dialog))
                opened = dialog;
        }
        return opened != nullptr;
    }));
    if (opened) {
        opened->setProperty(kOpenedFrom, QVariant::fromValue(static_cast<QObject *>(page)));
        QObject::connect(page, &QObject::destroyed, opened, [opened] { opened->setProperty(kOpenedFrom, {}); });
    }
    return opened;
}

// Runs what the rows' pages left queued (a coroutine that waits on a
// dialog the page took with it), so that it ends within its row.
struct DrainedAtEnd
{
    ~DrainedAtEnd()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

void fillLines(QWidget *form, const halvo_base::Json &values)
{
    for (const auto &[name, value] : values.items()) {
        if (auto *line = form->findChild<QLineEdit *>(QString::fromStdString(name)))
            line->setText(QString::fromStdString(value.get<std::string>()));
        else if (auto *text = form->findChild<QPlainTextEdit *>(QString::fromStdString(name)))
            text->setPlainText(QString::fromStdString(value.get<std::string>()));
        else
            ADD_FAILURE() << "the form has no field " << name;
    }
}
// ---- end of the forms that say what their save did ----

int serviceFromClipboardCreates(Press press)
{
    DrainedAtEnd drained;
    Gateway gateway;
    auto clipboard = std::make_shared<platform::FakeClipboard>();
    return savesOnce(
        {&gateway.service.http(), u"/api/admin/services"_qs,
         [&] { return new gateway_admin::ServicesScreen(gateway.providers, clipboard); },
         [clipboard](QWidget *page, const halvo_base::Json &values) {
             clipboard->setText(QString::fromStdString(values.dump()));
             return sayingInBar(page, static_cast<gateway_admin::ServicesScreen *>(page)->createFromClipboard(),
                                u"Failed"_qs);
         },
         Gateway::weatherService(), "name", [&](halvo_base::Json body) { gateway.storeService(std::move(body)); },
         [&] { return gateway.weatherServices(); }},
        press);
}

int chatTestDefinitionCreates(Press press)
{
    DrainedAtEnd drained;
    testing::FakeChatTestService service;
    auto client = std::make_shared<chat_test_admin::ChatTestApiClient>(service.baseUrl().toString());
    const OnScreenForm form{
        [](QWidget *page) {
            return dialogOf<chat_test_admin::CreateDefinitionDialog>(page, [page] {
                halvo_log::runDetached(static_cast<chat_test_admin::TestDefinitionsScreen *>(page)->createDefinition());
            });
        },
        fillLines, u"createButton"_qs,
        [](const QWidget *dialog) { return static_cast<const chat_test_admin::CreateDefinitionDialog *>(dialog)->isSaving(); },
        {}, u"saveFailure"_qs};
    return savesOnce(
        {&service.http(), u"/api/definitions"_qs, [&] { return new chat_test_admin::TestDefinitionsScreen(client); },
         [form](QWidget *page, const halvo_base::Json &values) { return pressOnScreen(page, values, form); },
         halvo_base::Json{{"titleField", "Night shift hand-over"}, {"coverageField", "the hand-over"}}, "titleField",
         [&](const halvo_base::Json &body) { service.addDefinition(body); },
         [&] {
             const QList<halvo_base::Json> all = service.definitions();
             return int(std::count_if(all.begin(), all.end(), [](const halvo_base::Json &definition) {
                 return definition.value("title", "") == "Night shift hand-over";
             }));
         }},
        press);
}

// The log servers of a user of the authentication service.
struct LogServers
{
    DrainedAtEnd drained;
    testing::FakeAuthService auth;
    QString token;
    log_admin::LogConnectionManager manager;
    LogServers()
        : token((auth.addUser(u"ops@halvo.example"_qs, u"pw"_qs), auth.issueToken(u"ops@halvo.example"_qs)))
        , manager(std::make_shared<halvo_auth::AuthApiClient>(auth.baseUrl().toString()), [this] { return token; })
    {
        EXPECT_TRUE(testing::waitUntil([&] { return !manager.loading(); }));
    }
    // One of the name and address of the add below that stood before it.
    void addOlder()
    {
        auth.addConnection(u"ops@halvo.example"_qs, u"log_server"_qs, u"Night logs"_qs,
                           u"https://logs.halvo.example"_qs, halvo_base::Json{{"api_key", "old"}});
    }
    static halvo_base::Json values()
    {
        return {{"serverName", "Night logs"}, {"serverUrl", "https://logs.halvo.example"}, {"serverKey", "k-1"}};
    }
    static OnScreenForm form()
    {
        return {[](QWidget *page) {
                    return dialogOf<log_admin::AddLogServerDialog>(page, [page] {
                        halvo_log::runDetached(static_cast<log_admin::LogConnectionsPage *>(page)->addServer());
                    });
                },
                fillLines, u"saveButton"_qs,
                [](const QWidget *dialog) { return static_cast<const log_admin::AddLogServerDialog *>(dialog)->isSaving(); },
                {}, u"saveFailure"_qs};
    }
    int named(const char *name) const
    {
        const QList<halvo_base::Json> all = auth.connections();
        return int(std::count_if(all.begin(), all.end(),
                                 [&](const halvo_base::Json &row) { return row.value("name", "") == name; }));
    }
};

int addLogServerCreates(Press press)
{
    LogServers servers;
    servers.addOlder();
    return savesOnce(
        {&servers.auth.http(), u"/me/connections"_qs,
         [&] { return new log_admin::LogConnectionsPage(&servers.manager, u"https://logs.halvo.example"_qs); },
         [](QWidget *page, const halvo_base::Json &values) { return pressOnScreen(page, values, LogServers::form()); },
         LogServers::values(), "serverKey",
         [&](const halvo_base::Json &body) {
             servers.auth.addConnection(u"ops@halvo.example"_qs, u"log_server"_qs,
                                        QString::fromStdString(body.value("name", "")),
                                        QString::fromStdString(body.value("url", "")),
                                        body.value("config", halvo_base::Json::object()));
         },
         // Those of this add: the one that stood before aside.
         [&] { return servers.named("Night logs") - 1; }},
        press);
}

// The vaults of a user of the authentication service.
struct VaultServers
{
    DrainedAtEnd drained;
    testing::FakeAuthService auth;
    std::optional<QString> token;
    halvo_pwd_manager::VaultConnectionManager manager;
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
    VaultServers()
        : token((auth.addUser(u"ops@halvo.example"_qs, u"pw"_qs), auth.issueToken(u"ops@halvo.example"_qs)))
        , manager(std::make_shared<halvo_auth::AuthApiClient>(auth.baseUrl().toString()), [this] { return token; })
    {
        testing::runTask(manager.reload());
    }
    QWidget *page()
    {
        halvo_pwd_manager::VaultScreenServices screens;
        screens.clipboard = clipboard;
        screens.secretClipboard = std::make_shared<platform::ClipboardClearService>(clipboard);
        return new pwd_admin::VaultConnectionsPage(&manager, {screens, u"https://vault.halvo.example"_qs});
    }
    // One of the name and address of the add below that stood before it.
    void addOlder()
    {
        auth.addConnection(u"ops@halvo.example"_qs, u"vault_server"_qs, u"Team vault"_qs,
                           u"https://vault.halvo.example"_qs);
    }
    static halvo_base::Json values() { return {{"vaultName", "Team vault"}, {"vaultUrl", "https://vault.halvo.example"}}; }
    static OnScreenForm form()
    {
        return {[](QWidget *page) {
                    return dialogOf<pwd_admin::AddVaultDialog>(page, [page] {
                        halvo_log::runDetached(static_cast<pwd_admin::VaultConnectionsPage *>(page)->addVault());
                    });
                },
                fillLines, u"saveVault"_qs,
                [](const QWidget *dialog) { return static_cast<const pwd_admin::AddVaultDialog *>(dialog)->isSaving(); },
                {}, u"saveFailure"_qs};
    }
    // Those of this add: the one that stood before aside.
    int added() const
    {
        const QList<halvo_base::Json> all = auth.connections();
        return int(std::count_if(all.begin(), all.end(),
                                 [&](const halvo_base::Json &row) { return row.value("name", "") == "Team vault"; }))
               - 1;
    }
};

int addVaultCreates(Press press)
{
    VaultServers vaults;
    vaults.addOlder();
    return savesOnce(
        {&vaults.auth.http(), u"/me/connections"_qs, [&] { return vaults.page(); },
         [](QWidget *page, const halvo_base::Json &values) { return pressOnScreen(page, values, VaultServers::form()); },
         VaultServers::values(), "vaultName",
         [&](const halvo_base::Json &body) {
             vaults.auth.addConnection(u"ops@halvo.example"_qs, u"vault_server"_qs,
                                       QString::fromStdString(body.value("name", "")),
                                       QString::fromStdString(body.value("url", "")));
         },
         [&] { return vaults.added(); }},
        press);
}

// The users of the coordinator, and the form that makes one.
struct NewUsers
{
    DrainedAtEnd drained;
    testing::FakeCoordinatorService coordinator;
    const halvo_ai_kavra_app::UserScreenServices services{
        std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs), u"talvik"_qs,
        std::make_shared<platform::FakeClipboard>()};
    QWidget *page() const { return new halvo_ai_kavra_app::UserFormScreen(services, std::nullopt, false); }
    static halvo_base::Json values()
    {
        return {{"email", "nora.lind@halvo.example"}, {"slug", "nora-lind"}, {"display_name", "Nora Lind"}};
    }
    static OnScreenForm form()
    {
        using halvo_ai_kavra_app::UserFormScreen;
        return {[](QWidget *page) { return page; },
                [](QWidget *page, const halvo_base::Json &values) {
                    auto *user = static_cast<UserFormScreen *>(page);
                    user->emailField()->edit()->setText(QString::fromStdString(values.value("email", "")));
                    user->slugField()->edit()->setText(QString::fromStdString(values.value("slug", "")));
                    user->nameField()->edit()->setText(QString::fromStdString(values.value("display_name", "")));
                },
                u"userFormSave"_qs,
                [](const QWidget *page) { return static_cast<const UserFormScreen *>(page)->saving(); },
                [](QWidget *page) { return static_cast<UserFormScreen *>(page)->submit(); }, {},
                [](const QWidget *page) {
                    auto *save = page->findChild<halvo_ai_kavra_app::UserSaveAction *>(u"userFormSave"_qs);
                    return save && save->isBusy();
                }};
    }
    int named()
    {
        const QList<halvo_base::Json> all = coordinator.users().users();
        return int(std::count_if(all.begin(), all.end(), [](const halvo_base::Json &user) {
            return user.value("slug", "") == "nora-lind";
        }));
    }
};

int newUserCreates(Press press)
{
    NewUsers users;
    return savesOnce({&users.coordinator.http(), u"/api/talvik/users"_qs, [&] { return users.page(); },
                      [](QWidget *page, const halvo_base::Json &values) {
                          return pressOnScreen(page, values, NewUsers::form());
                      },
                      NewUsers::values(), "display_name",
                      [&](const halvo_base::Json &body) { users.coordinator.users().addUser(body); },
                      [&] { return users.named(); }},
                     press);
}

// The requirements of one artifact, as the coordinator keeps them: a file each.
struct Requirements
{
    DrainedAtEnd drained;
    testing::FakeCoordinatorService coordinator;
    halvo_ai_kavra_app::artifacts::ArtifactScreenServices services;
    const QString folder = u"drovani/artifacts/data-platform/requirements"_qs;
    Requirements()
    {
        coordinator.artifacts().addArtifact(u"drovani"_qs, u"data-platform"_qs, u"Data Platform"_qs);
        services.client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs);
        services.clipboard = std::make_shared<platform::FakeClipboard>();
    }
    void store(const std::string &statement, const std::string &priority)
    {
        const QString id = u"R"_qs + QString::number(coordinator.projectFiles().fileNames(folder).size() + 1);
        coordinator.projectFiles().addFile(folder + u'/' + id + u".yaml"_qs,
                                           QByteArray::fromStdString("id: " + id.toStdString() + "\nstatement: "
                                                                     + halvo_base::Json(statement).dump()
                                                                     + "\npriority: " + priority + "\nstatus: open\n"));
    }
    int stating(const std::string &statement)
    {
        int found = 0;
        for (const QString &name : coordinator.projectFiles().fileNames(folder)) {
            const std::optional<QByteArray> text = coordinator.projectFiles().file(folder + u'/' + name);
            found += text && text->contains(QByteArray::fromStdString(halvo_base::Json(statement).dump()));
        }
        return found;
    }
    static OnScreenForm form()
    {
        using halvo_ai_kavra_app::artifacts::RequirementAddScreen;
        return {[](QWidget *page) { return page; }, fillLines, u"requirementSubmit"_qs,
                [](const QWidget *page) { return static_cast<const RequirementAddScreen *>(page)->submitting(); },
                [](QWidget *page) { return static_cast<RequirementAddScreen *>(page)->submit(); }};
    }
    QWidget *page() { return new halvo_ai_kavra_app::artifacts::RequirementAddScreen(services, u"data-platform"_qs, u"Data Platform"_qs, {}); }
};

int requirementCreates(Press press)
{
    Requirements requirements;
    return savesOnce({&requirements.coordinator.http(), u"/api/talvik/artifacts/requirement"_qs,
                      [&] { return requirements.page(); },
                      [](QWidget *page, const halvo_base::Json &values) {
                          return pressOnScreen(page, values, Requirements::form());
                      },
                      halvo_base::Json{{"requirementStatement", "Backups jede Nacht prüfen"}}, "requirementStatement",
                      [&](const halvo_base::Json &body) {
                          requirements.store(body.value("statement", ""), body.value("priority", ""));
                      },
                      [&] { return requirements.stating("Backups jede Nacht prüfen"); }},
                     press);
}

int grantsAdminGrantCreates(Press press)
{
    DrainedAtEnd drained;
    testing::FakeAuthService auth;
    auth.addUser(u"admin@halvo.example"_qs, u"pw"_qs);
    const QString token = auth.issueToken(u"admin@halvo.example"_qs);
    auth.addPermission(u"deploy.prod"_qs, u"standard"_qs);
    auto service = std::make_shared<const grants_admin::GrantsAdminService>(
        std::make_shared<halvo_auth::AuthApiClient>(auth.baseUrl().toString()),
        [token] { return std::optional<QString>(token); });
    auto clipboard = std::make_shared<platform::FakeClipboard>();
    const OnScreenForm form{
        [service, clipboard](QWidget *page) {
            return dialogOf<grants_admin::GrantCreateDialog>(page, [page, service, clipboard] {
                halvo_log::runDetached(halvo_log::discardResult(
                    grants_admin::showGrantCreateDialog(page, u"deploy.prod"_qs, service, clipboard)));
            });
        },
        [](QWidget *dialog, const halvo_base::Json &values) {
            EXPECT_TRUE(testing::waitUntil([&] {
                return !static_cast<grants_admin::GrantCreateDialog *>(dialog)->isLoadingPermissions();
            }));
            fillLines(dialog, values);
        },
        u"createSubmit"_qs,
        [](const QWidget *dialog) { return static_cast<const grants_admin::GrantCreateDialog *>(dialog)->isSubmitting(); },
        [](QWidget *dialog) { return static_cast<grants_admin::GrantCreateDialog *>(dialog)->submit(); }};
    return savesOnce(
        {&auth.http(), u"/grants"_qs, [] { return new QWidget; },
         [form](QWidget *page, const halvo_base::Json &values) { return pressOnScreen(page, values, form); },
         halvo_base::Json{{"grantValue", "ops@halvo.example"}}, "grantValue",
         [&](const halvo_base::Json &body) {
             auth.addGrant(QString::fromStdString(body.value("permission_key", "")),
                           QString::fromStdString(body.value("grant_type", "")),
                           QString::fromStdString(body.value("grant_value", "")));
         },
         [&] {
             const QList<halvo_base::Json> all = auth.grants();
             return int(std::count_if(all.begin(), all.end(), [](const halvo_base::Json &grant) {
                 return grant.value("grant_value", "") == "ops@halvo.example";
             }));
         }},
        press);
}

int newTenantAdds(Press press)
{
    DrainedAtEnd drained;
    using halvo_ai_kavra_app::artifacts::TodoEditScreen;
    testing::FakeCoordinatorService coordinator;
    platform::FakePlatform platform;
    halvo_ai_kavra_app::artifacts::TodoServices services;
    services.client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs);
    services.userSlug = [] { return std::optional<QString>(u"tarvek-olund"_qs); };
    services.preferences = platform.preferences;
    services.picker = std::make_shared<platform::FakeDateTimePicker>();
    services.clipboard = platform.clipboard;
    coordinator.todos().setTenants(u"tarvek-olund"_qs, {u"halvo"_qs});
    const auto field = [](const QWidget *dialog) { return dialog->findChild<QLineEdit *>(u"dialogField"_qs); };
    const OnScreenForm form{
        [](QWidget *page) {
            return dialogOf<QDialog>(
                page, [page] { halvo_log::runDetached(static_cast<TodoEditScreen *>(page)->promptNewTenant()); },
                u"textDialog"_qs);
        },
        fillLines, u"dialogConfirm"_qs,
        // Its field takes no typing while the add is on its way.
        [field](const QWidget *dialog) { return !field(dialog)->isEnabled(); }, {}, u"dialogFailure"_qs};
    return savesOnce(
        {&coordinator.http(), u"/api/talvik/users/tarvek-olund/tenants"_qs,
         [&] {
             return new TodoEditScreen(services, u"talvik"_qs, u"tarvek-olund"_qs,
                                       halvo_base::Json{{"id", "t1"}, {"title", "Zertifikat erneuern"}});
         },
         [form](QWidget *page, const halvo_base::Json &values) { return pressOnScreen(page, values, form); },
         halvo_base::Json{{"dialogField", "Brendor Logistik"}}, "dialogField",
         [&](const halvo_base::Json &body) {
             // As the service stores it: in its own form of the name.
             coordinator.todos().setTenants(u"tarvek-olund"_qs,
                                            coordinator.todos().tenants(u"tarvek-olund"_qs)
                                                << testing::FakeTodosService::normaliseTenant(
                                                       QString::fromStdString(body.value("name", ""))));
         },
         // A name added again stands once, so what counts is each add that arrived.
         [&] { return int(coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/users/tarvek-olund/tenants"_qs).size()); }},
        press);
}

// A requirement's edit, sent to the coordinator from its sheet on the
// artifact's page: "Senden" pressed twice while it goes out; from the sheet
// of the page made a second time meanwhile; after its time-out (taken,
// answered too late), pressed twice again.
int requirementEditSends(Press press)
{
    using namespace halvo_ai_kavra_app::artifacts;
    DrainedAtEnd drained;
    testing::FakeCoordinatorService coordinator;
    testing::seedStandInArtifacts(coordinator);
    kavra_app_tests::ServiceRig rig{coordinator.baseUrl()};
    rig.settings.receiveTimeout = std::chrono::milliseconds(1000);
    auto history = std::make_shared<halvo_ai_kavra_app::TranscriptHistoryService>(rig.preferences);
    halvo_ai_kavra_app::NotificationService notifications(std::make_shared<platform::FakeLocalNotifications>());
    halvo_base::ManualClock clock{QDateTime(QDate(2026, 12, 1), QTime(10, 0))};
    ArtifactScreenServices services;
    services.client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs);
    services.threads = std::make_shared<halvo_ai_kavra_app::ThreadNotifier>(rig.service(), history, notifications, clock);
    halvo_pluggable_ui::CurrentContextNotifier context;
    services.context = &context;
    auto bySlug = std::make_shared<ArtifactSlugMap>(
        assembleArtifactTree(testing::runTask(loadAllArtifacts(services.client))).bySlug);
    QWidget shell;
    halvo_pluggable_ui::markOverlayOwner(&shell);
    auto *place = new QHBoxLayout(&shell);
    shell.resize(1600, 900);
    shell.show();
    const auto makePage = [&] {
        auto page = std::make_unique<ArtifactDetailScreen>(services, bySlug->value(u"kavra-client"_qs), bySlug);
        place->addWidget(page.get());
        EXPECT_TRUE(testing::waitUntil([&] { return !page->loading(); }));
        return page;
    };
    // The page's sheet for the requirement, opened and typed in.
    const auto sheetOf = [&](ArtifactDetailScreen &page) -> QPointer<QWidget> {
        const QList<QWidget *> before = shell.findChildren<QWidget *>(u"requirementEditSheet"_qs);
        page.editRequirement(page.detail()->requirements.first());
        QWidget *sheet = nullptr;
        EXPECT_TRUE(testing::waitUntil([&] {
            for (QWidget *opened : shell.findChildren<QWidget *>(u"requirementEditSheet"_qs)) {
                if (!before.contains(opened) && opened->isVisible())
                    sheet = opened;
            }
            return sheet != nullptr;
        }));
        if (sheet)
            sheet->findChild<QPlainTextEdit *>(u"requirementStatement"_qs)->setPlainText(u"Alles per Tastatur."_qs);
        return sheet;
    };
    const auto failureOf = [](QWidget *sheet) {
        auto *line = sheet ? sheet->findChild<QLabel *>(u"requirementEditFailure"_qs) : nullptr;
        return line && line->isVisibleTo(sheet) ? line->text() : QString();
    };
    const auto save = [](QWidget *sheet) {
        if (sheet)
            artifacts_test::clickChild(sheet, u"requirementEditSave"_qs);
    };
    std::unique_ptr<ArtifactDetailScreen> page = makePage();
    QPointer<QWidget> sheet = sheetOf(*page);
    if (!sheet) {
        ADD_FAILURE() << "no sheet";
        return -1;
    }
    std::unique_ptr<ArtifactDetailScreen> secondPage;
    if (press == Press::afterTimeOut) {
        coordinator.setSubmissionAnswerDelayMs(3000);
        save(sheet);
        EXPECT_TRUE(testing::waitUntil([&] { return !failureOf(sheet).isEmpty(); }));
        EXPECT_TRUE(failureOf(sheet).contains(u"vielleicht trotzdem angekommen"_qs)) << failureOf(sheet).toStdString();
        coordinator.setSubmissionAnswerDelayMs(0);
        EXPECT_TRUE(testing::waitUntil([&] { return coordinator.submissions().size() == 1; }));
        save(sheet);
        save(sheet);
    } else {
        stallSubmissions(coordinator);
        save(sheet);
        EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(coordinator); }));
        if (press == Press::fromTwoScreens) {
            secondPage = makePage();
            QPointer<QWidget> second = sheetOf(*secondPage);
            save(second);
            EXPECT_TRUE(testing::waitUntil([&] { return !failureOf(second).isEmpty(); }));
            EXPECT_TRUE(failureOf(second).contains(u"schon unterwegs"_qs)) << failureOf(second).toStdString();
        } else {
            save(sheet);
        }
        coordinator.http().release();
    }
    // The sheet that sent it closes once it is known to have arrived.
    EXPECT_TRUE(testing::waitUntil([&] { return !sheet || !sheet->isVisible(); })) << failureOf(sheet).toStdString();
    return int(coordinator.submissions().size());
}

// A save whose time-out stored nothing, saved again: it looks, finds no
// record of its own and creates it, once. `before` puts in place a record
// that matches the save but stood before it went out (these records carry
// no time of their own): it is not taken for this save's. What `c.count`
// counts: the records of this save, that one aside.
int createdAfterATimeOutThatStoredNothing(const SaveRow &c, const std::function<void()> &before)
{
    QWidget shell;
    halvo_pluggable_ui::markOverlayOwner(&shell);
    auto *place = new QVBoxLayout(&shell);
    shell.resize(1280, 800);
    shell.show();
    before();
    std::unique_ptr<QWidget> page(c.makePage());
    place->addWidget(page.get());
    const auto sent = [&] { return c.http->requestsTo(u"POST"_qs, c.path).size(); };
    c.http->failWhere([&](const testing::RecordedRequest &request) {
        return request.method == u"POST" && request.path == c.path;
    }, testing::ScriptedReply::text("gateway time-out", 504));
    const QString first = savedSays(c.save(page.get(), c.values));
    EXPECT_TRUE(says(first, SaveSays::mayHaveBeenSaved)) << first.toStdString();
    c.http->clearFailures();
    const QString again = savedSays(c.save(page.get(), c.values));
    EXPECT_TRUE(again.isEmpty()) << again.toStdString();
    EXPECT_EQ(sent(), 2) << "the record that stood before was taken for this save's";
    return c.count();
}

// The planning pages' creates: a goal, a sub-goal, a sub-artifact and a
// studio entity, on German pages that show a failure in their error
// dialog. Each record is stored as the coordinator stores it and counted in
// what it holds.

// The text of the error dialog shown, which is closed; nothing while none
// is shown.
QString errorDialogSays()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(top);
        auto *message = dialog && dialog->isVisible() && dialog->objectName() == u"errorDialog"
                            ? dialog->findChild<QLabel *>(u"errorMessage"_qs)
                            : nullptr;
        if (!message)
            continue;
        const QString said = message->text();
        dialog->reject();
        return said;
    }
    return {};
}

// What the coordinator does with a create of `path` whose body is `body`.
std::function<void(const halvo_base::Json &)> storedByCoordinator(testing::FakeCoordinatorService &coordinator,
                                                                  const QString &path)
{
    return [&coordinator, path](const halvo_base::Json &body) {
        testing::RecordedRequest request;
        request.method = u"POST"_qs;
        request.path = request.rawPath = path;
        request.body = QByteArray::fromStdString(body.dump());
        const std::optional<testing::ScriptedReply> reply = coordinator.artifacts().handle(request);
        EXPECT_TRUE(reply.has_value()) << "not stored: " << body.dump();
    };
}

struct Planning
{
    testing::FakeCoordinatorService coordinator;
    platform::FakePlatform platform;
    halvo_base::SystemClock clock;
    halvo_pluggable_ui::CurrentContextNotifier context;
    halvo_ai_kavra_app::artifacts::GoalServices goals;
    Planning()
    {
        goals.client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs);
        goals.clipboard = platform.clipboard;
        goals.clock = &clock;
        goals.context = &context;
    }
    int goalsOf(const char *slug, const char *parent)
    {
        const halvo_base::Json &all = coordinator.artifacts().goals();
        return int(std::count_if(all.begin(), all.end(), [&](const halvo_base::Json &goal) {
            return goal.value("slug", "") == slug && goal.value("parent_goal", "") == parent;
        }));
    }
};

halvo_ai_kavra_app::artifacts::GoalFormResult goalFormOf(const halvo_base::Json &values)
{
    halvo_ai_kavra_app::artifacts::GoalFormResult result;
    result.tenant = halvo_base::readString(values, "tenant");
    result.slug = halvo_base::readString(values, "slug");
    result.title = halvo_base::readString(values, "title");
    result.priority = halvo_base::readString(values, "priority");
    return result;
}

QCoro::Task<void> saveRootGoal(QWidget *page, halvo_base::Json values)
{
    co_await static_cast<halvo_ai_kavra_app::artifacts::GoalsRootScreen *>(page)->submitRootGoal(goalFormOf(values));
}

QCoro::Task<void> saveSubGoal(QWidget *page, halvo_base::Json values)
{
    co_await static_cast<halvo_ai_kavra_app::artifacts::GoalDetailScreen *>(page)->submitSubGoal(goalFormOf(values));
}

const halvo_base::Json kNightRunGoal{{"tenant", "halvo"}, {"slug", "nachtlauf"}, {"title", "Nachtlauf"}, {"priority", "P2"}};

int goalCreates(Press press)
{
    Planning planning;
    return savesOnce({&planning.coordinator.http(), u"/api/talvik/artifacts/goal"_qs,
                      [&] { return new halvo_ai_kavra_app::artifacts::GoalsRootScreen(planning.goals); }, saveRootGoal, kNightRunGoal,
                      "title", storedByCoordinator(planning.coordinator, u"/api/talvik/artifacts/goal"_qs),
                      [&] { return planning.goalsOf("nachtlauf", ""); }, errorDialogSays},
                     press);
}

int subGoalCreates(Press press)
{
    Planning planning;
    halvo_base::Json parent{{"tenant", "halvo"}, {"slug", "nachtbetrieb"}, {"title", "Nachtbetrieb"},
                            {"status", "active"}, {"priority", "P1"}};
    planning.coordinator.artifacts().addGoal(parent);
    auto goal = std::make_shared<halvo_ai_kavra_app::artifacts::Goal>();
    goal->tenant = u"halvo"_qs;
    goal->slug = u"nachtbetrieb"_qs;
    goal->title = u"Nachtbetrieb"_qs;
    auto keys = std::make_shared<const halvo_ai_kavra_app::artifacts::GoalKeyMap>(halvo_ai_kavra_app::artifacts::GoalKeyMap{{goal->key(), goal}});
    return savesOnce({&planning.coordinator.http(), u"/api/talvik/artifacts/goal"_qs,
                      [&] { return new halvo_ai_kavra_app::artifacts::GoalDetailScreen(planning.goals, goal, keys, {}); }, saveSubGoal,
                      kNightRunGoal, "title",
                      storedByCoordinator(planning.coordinator, u"/api/talvik/artifacts/goal"_qs),
                      [&] { return planning.goalsOf("nachtlauf", "nachtbetrieb"); }, errorDialogSays},
                     press);
}

QCoro::Task<void> saveSubArtifact(QWidget *page, halvo_base::Json values)
{
    auto *form = static_cast<halvo_ai_kavra_app::artifacts::SubArtifactAddScreen *>(page);
    form->findChild<QLineEdit *>(u"subArtifactTitle"_qs)->setText(halvo_base::readString(values, "title"));
    form->findChild<QLineEdit *>(u"subArtifactSlug"_qs)->setText(halvo_base::readString(values, "slug"));
    co_await form->submit();
}

int subArtifactCreates(Press press)
{
    Planning planning;
    planning.coordinator.artifacts().addArtifact(u"drovani"_qs, u"data-platform"_qs, u"Data Platform"_qs);
    halvo_ai_kavra_app::artifacts::ArtifactScreenServices services;
    services.client = planning.goals.client;
    services.clipboard = planning.platform.clipboard;
    const QString path = u"/api/talvik/artifacts/sub-artifact"_qs;
    return savesOnce(
        {&planning.coordinator.http(), path,
         [&] {
             return new halvo_ai_kavra_app::artifacts::SubArtifactAddScreen(services, u"drovani"_qs, u"data-platform"_qs,
                                                        u"Data Platform"_qs, {});
         },
         saveSubArtifact, halvo_base::Json{{"title", "Nachtlauf Export"}, {"slug", "nachtlauf-export"}}, "title",
         storedByCoordinator(planning.coordinator, path),
         [&] {
             const halvo_base::Json &all = planning.coordinator.artifacts().artifacts();
             return int(std::count_if(all.begin(), all.end(), [](const halvo_base::Json &entry) {
                 return entry.value("slug", "") == "nachtlauf-export";
             }));
         },
         errorDialogSays,
         [](QWidget *page) { return static_cast<halvo_ai_kavra_app::artifacts::SubArtifactAddScreen *>(page)->submitting(); }},
        press);
}

QCoro::Task<std::optional<halvo_base::Json>> titleOnlySchema(QString, QString)
{
    co_return halvo_base::Json{{"type", "object"}, {"properties", {{"title", {{"type", "string"}}}}}};
}

QCoro::Task<void> saveEntity(QWidget *page, halvo_base::Json values)
{
    co_await static_cast<halvo_ai_kavra_app::studio::EntityCreateScreen *>(page)->submit(std::move(values));
}

int studioEntityCreates(Press press)
{
    Planning planning;
    halvo_ai_kavra_app::studio::StudioServices services;
    services.client = planning.goals.client;
    services.clipboard = planning.platform.clipboard;
    services.fetchFormSchema = titleOnlySchema;
    const QString path = u"/api/talvik/artifacts/entity-write"_qs;
    testing::FakeCoordinatorService &coordinator = planning.coordinator;
    return savesOnce(
        {&coordinator.http(), path,
         [&] {
             return new halvo_ai_kavra_app::studio::EntityCreateScreen(
                 services, {u"velmora"_qs, u"Velmora"_qs, QColor(0xEA, 0x58, 0x0C)}, u"plan"_qs, u"Plan"_qs);
         },
         saveEntity, halvo_base::Json{{"title", "Nachtplan"}}, "title",
         [&](const halvo_base::Json &body) {
             testing::RecordedRequest request;
             request.method = u"POST"_qs;
             request.path = request.rawPath = path;
             request.body = QByteArray::fromStdString(body.dump());
             EXPECT_TRUE(coordinator.strategy().handle(request).has_value()) << "not stored: " << body.dump();
         },
         // The creates the coordinator took, once the entity is there.
         [&] {
             const QString file = u"velmora/"_qs + testing::FakeStrategyService::entityFilePath(u"plan"_qs, u"nachtplan"_qs);
             return coordinator.strategy().hasFile(file) ? int(coordinator.http().requestsTo(u"POST"_qs, path).size())
                                                         : 0;
         },
         errorDialogSays,
         [](QWidget *page) {
             return static_cast<halvo_ai_kavra_app::studio::EntityCreateScreen *>(page)->isSubmitting();
         }},
        press);
}

// Driving mode's "Todo daraus machen": pressed twice while the order goes
// out (the button takes no press, what it runs is run again); from a second
// driving screen meanwhile; after its time-out (taken, answered too late),
// pressed twice again: it looks first and finds it.
int drivingTodoSends(Press press)
{
    kavra_app_tests::VoiceApp app(false, std::chrono::milliseconds(1000));
    testing::FakeCoordinatorService &coordinator = app.rig.coordinator;
    DrivingModeScreen first(*app.providers);
    DrivingModeScreen second(*app.providers);
    first.show();
    second.show();
    const auto sent = [&] {
        return int(std::count_if(coordinator.submissions().begin(), coordinator.submissions().end(),
                                 [](const halvo_base::Json &body) {
                                     return QString::fromStdString(body.value("content", "")).startsWith(u"mach ein Todo"_qs);
                                 }));
    };
    const auto pressOn = [](DrivingModeScreen &screen) {
        auto *todo = screen.findChild<QPushButton *>(u"drivingTodo"_qs);
        const bool takesPress = todo && todo->isEnabled();
        if (todo)
            todo->click();
        // What the button runs, where it takes no press.
        if (!takesPress)
            testing::runTask(screen.submitTodo());
    };
    if (press == Press::afterTimeOut) {
        coordinator.setSubmissionAnswerDelayMs(3000);
        testing::runTask(first.submitTodo());
        coordinator.setSubmissionAnswerDelayMs(0);
        EXPECT_TRUE(first.shownStatus().startsWith(u"Senden fehlgeschlagen. "_qs)) << first.shownStatus().toStdString();
        EXPECT_EQ(sent(), 1);
        pressOn(first);
        pressOn(first);
        EXPECT_TRUE(testing::waitUntil([&] {
            return first.shownStatus()
                   == u"Der Todo-Befehl war schon beim Coordinator angekommen; er wurde nicht noch einmal geschickt."_qs;
        })) << first.shownStatus().toStdString();
        return sent();
    }
    stallSubmissions(coordinator);
    pressOn(first);
    EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(coordinator); }));
    DrivingModeScreen &again = press == Press::fromTwoScreens ? second : first;
    pressOn(again);
    EXPECT_EQ(again.shownStatus(), u"Der Todo-Befehl ist schon unterwegs."_qs);
    coordinator.http().release();
    EXPECT_TRUE(testing::waitUntil([&] {
        return first.shownStatus() == u"Todo-Befehl an Coordinator geschickt."_qs;
    })) << first.shownStatus().toStdString();
    return sent();
}

// A voice note of the recordings sent to an agent: pressed twice while it
// goes out; from a second recordings screen meanwhile; after its time-out
// (taken, answered too late), pressed twice again: it looks first and
// finds it.
int voiceNoteToAgentSends(Press press)
{
    kavra_app_tests::VoiceApp app(false, std::chrono::milliseconds(1000));
    testing::FakeCoordinatorService &coordinator = app.rig.coordinator;
    auto recorder = std::make_shared<platform::FakeAudioRecorder>();
    auto recordings = std::make_shared<RecordingService>(
        recorder,
        RecordingServiceConfig{app.temp.filePath(u"recordings"_qs), app.speech.baseUrl().toString(),
                               coordinator.baseUrl().toString()},
        app.rig.clock);
    // A note recorded earlier, which the screens read once they are shown.
    QDir().mkpath(app.temp.filePath(u"recordings"_qs));
    QFile older(app.temp.filePath(u"recordings/recording-2025-03-01T08-00-00.m4a"_qs));
    EXPECT_TRUE(older.open(QIODevice::WriteOnly) && older.write("old") == 3);
    older.close();
    const auto make = [&] {
        RecordingScreenServices services;
        services.service = recordings;
        services.settings = [] {
            SettingsState settings;
            settings.apiKey = u"op-key"_qs;
            return settings;
        };
        services.threads = app.providers->readShared(threadProvider);
        services.clipboard = app.platform.clipboard;
        auto screen = std::make_unique<RecordingScreen>(std::move(services));
        screen->resize(480, 640);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        return screen;
    };
    std::unique_ptr<RecordingScreen> first = make();
    std::unique_ptr<RecordingScreen> second = make();
    EXPECT_TRUE(testing::waitUntil([&] { return recordings->recordings().size() == 1; }));
    testing::runTask(recordings->startRecording());
    app.rig.clock.advanceSecs(20);
    const QString path = testing::runTask(recordings->stopRecording()).value_or(QString());
    recordings->setTranscript(path, kSendOnceText);
    const auto barOf = [](RecordingScreen &screen) {
        halvo_pluggable_ui::MessageBar *bar = halvo_pluggable_ui::MessageBar::current(&screen);
        return bar ? bar->text() : QString();
    };
    const auto sends = [](RecordingScreen &screen, QString note, std::shared_ptr<bool> done) {
        halvo_log::runDetached(settling(screen.sendNoteToAgent(std::move(note)), std::move(done)));
    };
    auto done = std::make_shared<bool>(false);
    if (press == Press::afterTimeOut) {
        coordinator.setSubmissionAnswerDelayMs(3000);
        sends(*first, path, done);
        QString said;
        EXPECT_TRUE(testing::waitUntil([&] { return !(said = errorDialogSays()).isEmpty(); }));
        EXPECT_TRUE(said.startsWith(u"Failed to send transcript"_qs)) << said.toStdString();
        EXPECT_TRUE(testing::waitUntil([&] { return *done; }));
        coordinator.setSubmissionAnswerDelayMs(0);
        EXPECT_EQ(coordinator.submissions().size(), 1);
        *done = false;
        auto doneAgain = std::make_shared<bool>(false);
        sends(*first, path, done);
        sends(*first, path, doneAgain);
        EXPECT_TRUE(testing::waitUntil([&] { return *done && *doneAgain; }));
        EXPECT_EQ(barOf(*first), u"The note had arrived at coordination-tarvek-olund on talvik after all"_qs);
        return int(coordinator.submissions().size());
    }
    stallSubmissions(coordinator);
    sends(*first, path, done);
    EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(coordinator); }));
    RecordingScreen &again = press == Press::fromTwoScreens ? *second : *first;
    auto doneAgain = std::make_shared<bool>(false);
    sends(again, path, doneAgain);
    EXPECT_TRUE(testing::waitUntil([&] { return *doneAgain; })) << "the press meanwhile went out";
    EXPECT_EQ(barOf(again), u"This note is on its way to coordination-tarvek-olund already"_qs);
    coordinator.http().release();
    EXPECT_TRUE(testing::waitUntil([&] { return *done; }));
    EXPECT_EQ(barOf(*first), u"Sent to coordination-tarvek-olund on talvik"_qs);
    return int(coordinator.submissions().size());
}

// The long-press feedback's "Senden": pressed twice while it goes out (the
// button takes no press, what it runs is run again); after its time-out
// (taken, answered too late), pressed twice again: it looks first for the
// message it sent, time and all, and finds it. A second sheet is a new
// message (its own time and tap), so it has no row from two screens.
int longPressFeedbackSends(Press press)
{
    testing::FakeCoordinatorService coordinator;
    coordinator.addMachine(u"talvik"_qs);
    KavraApiServiceSettings settings;
    settings.baseUrl = coordinator.baseUrl().toString();
    settings.receiveTimeout = std::chrono::milliseconds(1000);
    KavraApiService api(settings);
    platform::FakePlatform platform;
    halvo_feedback::LongPressFeedbackEnv env;
    env.sender = longPressFeedbackSender(&api);
    env.clipboard = platform.clipboard;
    halvo_feedback::FeedbackSheetInput input;
    input.route = u"/machines"_qs;
    input.sessionKey = u"default"_qs;
    QWidget window;
    window.resize(900, 700);
    int closes = 0;
    auto *sheet = new halvo_feedback::FeedbackSheet(env, input, halvo_pluggable_ui::DeviceClass::desktop,
                                                    [&closes] { ++closes; }, &window);
    sheet->resize(900, 600);
    window.show();
    sheet->commentField()->setPlainText(kSendOnceText);
    const auto pressSend = [&] {
        const bool takesPress = sheet->sendButton()->isEnabled();
        sheet->sendButton()->click();
        // What the button runs, where it takes no press.
        if (!takesPress)
            halvo_log::runDetached(sheet->submit());
    };
    if (press == Press::afterTimeOut) {
        coordinator.setSubmissionAnswerDelayMs(3000);
        auto done = std::make_shared<bool>(false);
        halvo_log::runDetached(settling(sheet->submit(), done));
        QString said;
        EXPECT_TRUE(testing::waitUntil([&] { return !(said = errorDialogSays()).isEmpty(); }));
        EXPECT_TRUE(said.startsWith(u"Feedback konnte nicht gesendet werden."_qs)) << said.toStdString();
        EXPECT_TRUE(testing::waitUntil([&] { return *done; }));
        coordinator.setSubmissionAnswerDelayMs(0);
        EXPECT_EQ(coordinator.submissions().size(), 1);
        EXPECT_EQ(closes, 0);
        pressSend();
        pressSend();
    } else {
        stallSubmissions(coordinator);
        pressSend();
        EXPECT_TRUE(testing::waitUntil([&] { return submissionHeld(coordinator); }));
        pressSend();
        coordinator.http().release();
    }
    EXPECT_TRUE(testing::waitUntil([&] { return closes == 1; }))
        << "the sheet stays after its feedback arrived";
    return int(coordinator.submissions().size());
}

// The feedback session's creates at the capture side, counted there: a
// refusal is said as one, a create without an answer as one that may have
// arrived. The capture side lists neither drafts nor screenshots, so
// nothing can be looked for: a draft is asked for again by the next start
// (a new one; the other stays an unsubmitted draft), and a screenshot whose
// upload got no answer is not sent again.
struct FeedbackCapture
{
    testing::FakeHttpService service;
    std::shared_ptr<halvo_feedback::FeedbackUploader> client =
        std::make_shared<halvo_feedback::FeedbackUploader>(service.baseUrl().toString() + u"/"_qs, u"halvo-ai-kavra"_qs);
    halvo_feedback::FeedbackSession session{client};
    FeedbackCapture() { client->setToken(u"fb"_qs); }
    int created(const QString &path, const std::function<bool(const halvo_base::Json &)> &which)
    {
        const QList<testing::RecordedRequest> all = service.requestsTo(u"POST"_qs, path);
        return int(std::count_if(all.begin(), all.end(), [&](const testing::RecordedRequest &request) {
            return which(halvo_base::parseJson(request.body).value_or(halvo_base::Json()));
        }));
    }
};

// A draft: refused, then without an answer (each said so), then started
// twice while one is on its way (a second overlay's start meanwhile is the
// same session's). What the capture side made of the starts pressed twice.
int feedbackReportSends(Press)
{
    FeedbackCapture capture;
    const QString path = u"/api/reports"_qs;
    capture.service.on(u"POST"_qs, path, testing::ScriptedReply::json(R"({"error":"unauthorized"})", 401));
    EXPECT_FALSE(testing::runTask(capture.session.start()));
    EXPECT_EQ(capture.session.error(), u"Failed to create report"_qs) << "a refusal was said as something else";
    EXPECT_FALSE(capture.session.mayHaveArrived());
    capture.service.on(u"POST"_qs, path, testing::ScriptedReply::dropped());
    EXPECT_FALSE(testing::runTask(capture.session.start()));
    EXPECT_TRUE(capture.session.mayHaveArrived());
    EXPECT_TRUE(capture.session.error().value_or(QString()).contains(u"may have been created"_qs))
        << capture.session.error().value_or(QString()).toStdString();
    const int before = int(capture.service.requestsTo(u"POST"_qs, path).size());
    capture.service.on(u"POST"_qs, path, testing::jsonReply({{"id", "r1"}}, 201));
    capture.service.holdWhere([&](const testing::RecordedRequest &request) { return request.path == path; });
    auto first = capture.session.start();
    EXPECT_TRUE(testing::waitUntil([&] { return !capture.service.held().isEmpty(); }));
    EXPECT_FALSE(testing::runTask(capture.session.start())) << "a start meanwhile asked for another draft";
    capture.service.release();
    EXPECT_TRUE(testing::runTask(std::move(first)));
    return int(capture.service.requestsTo(u"POST"_qs, path).size()) - before;
}

// A screenshot of a started report: uploaded twice while it goes out; after
// an upload without an answer (said so), pressed twice again: it is not
// sent again. A refused one is said as refused.
int feedbackScreenshotSends(Press press)
{
    FeedbackCapture capture;
    capture.service.on(u"POST"_qs, u"/api/reports"_qs, testing::jsonReply({{"id", "r1"}}, 201));
    EXPECT_TRUE(testing::runTask(capture.session.start()));
    const QString path = u"/api/screenshots"_qs;
    const QByteArray png = "picture";
    const auto ours = [](const halvo_base::Json &body) { return body.value("comment", "") == kSendOnceText.toStdString(); };
    const auto said = [&] { return capture.session.error().value_or(QString()); };
    if (press == Press::afterTimeOut) {
        capture.service.on(u"POST"_qs, path, testing::ScriptedReply::json(R"({"error":"too large"})", 413));
        EXPECT_FALSE(testing::runTask(capture.session.addScreenshot("other", u"refused"_qs)));
        EXPECT_EQ(said(), u"Failed to upload screenshot"_qs) << "a refusal was said as something else";
        capture.service.on(u"POST"_qs, path, testing::ScriptedReply::dropped());
        EXPECT_FALSE(testing::runTask(capture.session.addScreenshot(png, kSendOnceText)));
        EXPECT_TRUE(said().contains(u"may have arrived"_qs)) << said().toStdString();
        capture.service.on(u"POST"_qs, path, testing::jsonReply({{"id", "s1"}}, 201));
        for (int pressed = 0; pressed < 2; ++pressed) {
            EXPECT_FALSE(testing::runTask(capture.session.addScreenshot(png, kSendOnceText)));
            EXPECT_TRUE(said().contains(u"may have arrived already"_qs) && said().contains(u"not sent again"_qs))
                << said().toStdString();
        }
        return capture.created(path, ours);
    }
    capture.service.on(u"POST"_qs, path, testing::jsonReply({{"id", "s0"}}, 201));
    capture.service.holdWhere([&](const testing::RecordedRequest &request) { return request.path == path; });
    auto first = capture.session.addScreenshot(png, kSendOnceText);
    EXPECT_TRUE(testing::waitUntil([&] { return !capture.service.held().isEmpty(); }));
    EXPECT_FALSE(testing::runTask(capture.session.addScreenshot(png, kSendOnceText)));
    EXPECT_TRUE(said().contains(u"being uploaded already"_qs)) << said().toStdString();
    capture.service.release();
    EXPECT_TRUE(testing::runTask(std::move(first)));
    return capture.created(path, ours);
}

} // namespace

// Every way a submission is sent holds it once at the coordinator, pressed
// twice while it goes out, pressed from a second screen meanwhile, and
// pressed again after its first send ended in a time-out whose answer came
// too late (then it looks first, or asks first where it may have run); a
// create also after its page was left and made again, and after a field
// was corrected (which creates nothing without a word).
TEST(HalvoApp, EveryWayOfSendingHoldsItsSubmissionOnce)
{
    // A create: pressed every way.
    const QList<Press> everyPress{Press::twice, Press::fromTwoScreens, Press::afterTimeOut, Press::afterLeavingPage,
                                  Press::afterCorrectedField};
    const struct
    {
        const char *name;
        std::function<int(Press)> send;
        QList<Press> presses;
    } rows[] = {
        {"banner", bannerSends, {Press::twice, Press::fromTwoScreens, Press::afterTimeOut}},
        {"text queue", textQueueSends, {Press::twice, Press::fromTwoScreens, Press::afterTimeOut}},
        {"voice note by hand", voiceByHandSends, {Press::twice, Press::fromTwoScreens, Press::afterTimeOut}},
        {"voice note's automatic retry", voiceAutomaticSends,
         {Press::twice, Press::fromTwoScreens, Press::afterTimeOut}},
        {"note", noteSends, {Press::twice, Press::afterTimeOut}},
        {"hand-off", handoffSends, {Press::twice, Press::fromTwoScreens, Press::afterTimeOut}},
        {"terminal composer", terminalComposerSends, {Press::twice, Press::afterTimeOut}},
        {"to-do form", todoFormCreates,
         {Press::twice, Press::afterTimeOut, Press::afterLeavingPage, Press::afterCorrectedField}},
        {"New Recipient", newRecipientCreates, everyPress},
        {"New Policy", newPolicyCreates, everyPress},
        {"feedback settings' webhook", webhookAdds, everyPress},
        {"feedback settings' allowed user", allowedUserAdds, everyPress},
        {"Add Service", addServiceCreates, everyPress},
        {"Create Direct Grant", directGrantCreates, everyPress},
        {"Register Agent", registerAgentCreates, everyPress},
        {"scheduled task", scheduledTaskCreates, everyPress},
        {"service from the clipboard", serviceFromClipboardCreates, everyPress},
        {"chat test definition", chatTestDefinitionCreates, everyPress},
        {"Add Log Server", addLogServerCreates, everyPress},
        {"new user", newUserCreates, everyPress},
        {"+ Requirement", requirementCreates, everyPress},
        {"grants admin's grant", grantsAdminGrantCreates, everyPress},
        {"new tenant", newTenantAdds, everyPress},
        {"Add Vault", addVaultCreates, everyPress},
        {"requirement edit", requirementEditSends, {Press::twice, Press::fromTwoScreens, Press::afterTimeOut}},
        {"goal", goalCreates, everyPress},
        {"sub-goal", subGoalCreates, everyPress},
        {"sub-artifact", subArtifactCreates, everyPress},
        {"studio entity", studioEntityCreates, everyPress},
        {"driving mode's to-do", drivingTodoSends, {Press::twice, Press::fromTwoScreens, Press::afterTimeOut}},
        {"voice note to an agent", voiceNoteToAgentSends,
         {Press::twice, Press::fromTwoScreens, Press::afterTimeOut}},
        {"long-press feedback", longPressFeedbackSends, {Press::twice, Press::afterTimeOut}},
        {"feedback report", feedbackReportSends, {Press::twice}},
        {"feedback screenshot", feedbackScreenshotSends, {Press::twice, Press::afterTimeOut}},
    };
    // Each way the program declares (HALVO_SUBMISSION_WAY) has its row, and
    // each row is a declared way.
    const QStringList declared = halvo_pluggable_ui::submissionWays();
    QStringList rowNames;
    for (const auto &row : rows)
        rowNames << QString::fromUtf8(row.name);
    for (const QString &way : declared)
        EXPECT_TRUE(rowNames.contains(way)) << "a way of submitting without its row: " << way.toStdString();
    for (const QString &name : rowNames)
        EXPECT_TRUE(declared.contains(name)) << "a row whose way the program does not declare: " << name.toStdString();
    for (const auto &row : rows) {
        for (const Press press : row.presses) {
            SCOPED_TRACE(std::string(row.name) + ", " + pressName(press));
            EXPECT_EQ(row.send(press), 1) << row.name << ", " << pressName(press) << ": held other than once";
        }
    }
}

// Requirements and connections carry no time of their own: after a
// time-out, the look-up of a save takes no record that stood before it went
// out, however alike.
TEST(HalvoApp, ALookUpAfterATimeOutTakesNoRecordThatStoodBefore)
{
    {
        SCOPED_TRACE("+ Requirement");
        Requirements requirements;
        EXPECT_EQ(createdAfterATimeOutThatStoredNothing(
                      {&requirements.coordinator.http(), u"/api/talvik/artifacts/requirement"_qs,
                       [&] { return requirements.page(); },
                       [](QWidget *page, const halvo_base::Json &values) {
                           return pressOnScreen(page, values, Requirements::form());
                       },
                       halvo_base::Json{{"requirementStatement", "Backups jede Nacht prüfen"}}, "", {},
                       [&] { return requirements.stating("Backups jede Nacht prüfen") - 1; }},
                      [&] { requirements.store("Backups jede Nacht prüfen", "P2"); }),
                  1);
    }
    {
        SCOPED_TRACE("Add Log Server");
        LogServers servers;
        EXPECT_EQ(createdAfterATimeOutThatStoredNothing(
                      {&servers.auth.http(), u"/me/connections"_qs,
                       [&] { return new log_admin::LogConnectionsPage(&servers.manager, u"https://logs.halvo.example"_qs); },
                       [](QWidget *page, const halvo_base::Json &values) {
                           return pressOnScreen(page, values, LogServers::form());
                       },
                       LogServers::values(), "", {}, [&] { return servers.named("Night logs") - 1; }},
                      [&] { servers.addOlder(); }),
                  1);
    }
    {
        // A user's slug is taken once: one of it that someone else made while
        // the save had no answer is not this save's, which is then refused.
        SCOPED_TRACE("new user");
        NewUsers users;
        QWidget shell;
        halvo_pluggable_ui::markOverlayOwner(&shell);
        auto *place = new QVBoxLayout(&shell);
        shell.show();
        std::unique_ptr<QWidget> page(users.page());
        place->addWidget(page.get());
        int posts = 0;
        users.coordinator.http().onHandler(u"POST"_qs, u"/api/talvik/users"_qs, [&](const testing::RecordedRequest &request) {
            if (++posts > 1)
                return *users.coordinator.users().handle(request);
            users.coordinator.users().addUser(
                halvo_base::Json{{"email", "nora@elsewhere.example"}, {"slug", "nora-lind"}, {"roles", {"viewer"}}});
            return testing::ScriptedReply::text("gateway time-out", 504);
        });
        const QString first = savedSays(pressOnScreen(page.get(), NewUsers::values(), NewUsers::form()));
        EXPECT_TRUE(says(first, SaveSays::mayHaveBeenSaved)) << first.toStdString();
        const QString again = savedSays(pressOnScreen(page.get(), NewUsers::values(), NewUsers::form()));
        EXPECT_EQ(posts, 2) << "someone else's user was taken for this save's";
        EXPECT_TRUE(again.contains(u"Benutzer anlegen fehlgeschlagen."_qs)) << again.toStdString();
    }
    {
        SCOPED_TRACE("Add Vault");
        VaultServers vaults;
        EXPECT_EQ(createdAfterATimeOutThatStoredNothing(
                      {&vaults.auth.http(), u"/me/connections"_qs, [&] { return vaults.page(); },
                       [](QWidget *page, const halvo_base::Json &values) {
                           return pressOnScreen(page, values, VaultServers::form());
                       },
                       VaultServers::values(), "", {}, [&] { return vaults.added(); }},
                      [&] { vaults.addOlder(); }),
                  1);
    }
}
