/*
 * Drives the agent-vault page, the guard that wants an unlocked vault and the approval dialog as
 * real widgets against fake vault and authentication services, so a test can compare what is on
 * screen with what went over HTTP. The fixture registers an account and a connection and loads the
 * connection manager, but leaves the vault locked; tests that need data call unlockFirst before
 * open. Replies scripted on service.http() stand in for slow or failing answers until clearRoutes.
 * An action is awaited with runTask, or started with runDetached where the test has to answer a
 * dialog or look at the state while it runs.
 */
#include "pwd_admin/tests/vault_screen_support.h"

#include "pwd_admin/plugins/pwd_admin_plugins.h"
#include "pwd_admin/views/agent_vault_body.h"
#include "pwd_admin/views/require_unlocked_vault.h"
#include "pwd_admin/views/vault_approval_dialog.h"

#include "halvo_auth/services/auth_api_client.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/fake_auth_service.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace halvo_pwd_manager;
using namespace pwd_admin;
using namespace pwd_admin_test;
using halvo_pluggable_ui::MessageBar;
using Json = nlohmann::ordered_json;

namespace {

// Declaration order matters here. userId and token are initialised from authService, so it has to
// come before them, and destruction runs backwards: the window goes first and takes a body still
// parented to it along, then the manager that body points to, then the services.
struct AgentVaultFixture : ::testing::Test
{
    testing::FakeVaultService service;
    testing::FakeAuthService authService;
    QString userId = authService.addUser(kAna, u"pw"_qs);
    std::optional<QString> token = authService.issueToken(kAna);
    std::unique_ptr<VaultConnectionManager> manager;
    QWidget window;
    // Null until open(). The window owns it as a Qt child, and another open() overwrites the
    // pointer without deleting the earlier body, so a test that opens twice deletes it in between.
    AgentVaultBody *body = nullptr;

    AgentVaultFixture()
    {
        service.addAccount(kAna, kAnaPassword, 1000);
        const QString url = service.baseUrl().toString(QUrl::StripTrailingSlash);
        authService.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, url);
        // The callback returns the token member as it stands at the time of the call. It captures
        // this, so the manager must not outlive the fixture. The iteration floor of 1000 is the
        // same figure the account was added with above.
        manager = std::make_unique<VaultConnectionManager>(
            std::make_shared<halvo_auth::AuthApiClient>(authService.baseUrl().toString()), [this] { return token; },
            halvo_pwd_manager::VaultConnectionOptions{.floor = {.minIterations = 1000}});
        // The reload has to finish here, because unlockFirst and the tests take
        // connections().first() without checking for an empty list.
        testing::runTask(manager->reload());
    }
    // Signs in through the connection's own controller and waits up to 120 seconds for it. A
    // failed ASSERT in a helper such as this one or open() returns from the helper alone; the test
    // is marked as failed but runs on.
    void unlockFirst()
    {
        testing::runTask(manager->connections().first()->authController().unlock(kAna, kAnaPassword),
                         std::chrono::seconds(120));
        ASSERT_TRUE(manager->connections().first()->authController().isUnlocked());
    }
    // Puts a request on the fake service without telling the page, so call it before open() or
    // follow it with a reload. Without a skill the skillId key is left out altogether rather than
    // sent as null or empty.
    void addRequest(const char *id, const char *status, std::optional<const char *> skill = std::nullopt)
    {
        Json request{{"id", id}, {"status", status}, {"vaultKey", "CF_TOKEN"}, {"agentId", "agent-7"},
                     {"keyProvisioned", true}, {"createdAt", "2026-06-01T10:00:00Z"}};
        if (skill)
            request["skillId"] = *skill;
        service.addAgentRequest(kAna, request);
    }
    void open()
    {
        window.resize(1280, 800);
        body = new AgentVaultBody(manager.get(), &window);
        body->resize(window.size());
        body->show();
        window.show();
        // The body starts loading by itself, so this waits for the end of that first load, whether
        // it brought data or an error. The event round after it lets posted widget updates run
        // before the test looks.
        ASSERT_TRUE(testing::waitUntil([&] { return !body->isLoading(); }));
        QApplication::processEvents();
    }
    // Counts the list reads recorded so far, including the one made by open(). The path is
    // compared whole, so the decide calls below it are not counted. Tests take a value beforehand
    // and compare against it.
    int requestLoads()
    {
        int count = 0;
        for (const auto &r : service.http().requests())
            count += (r.method == u"GET" && r.path == u"/agent-vault/requests") ? 1 : 0;
        return count;
    }
    // Lists the decisions in the order the service received them, refused ones included. For
    // "/agent-vault/requests/r1/decide" the sections between slashes are empty, "agent-vault",
    // "requests", "r1" and "decide", so section 3 is the id; with a body of {"decision":"deny"}
    // the result is "r1=deny".
    QStringList decisions()
    {
        QStringList out;
        for (const auto &r : service.http().requests())
            if (r.path.endsWith(u"/decide"_qs))
                out << r.path.section(u'/', 3, 3) + u"="_qs
                           + QString::fromStdString(Json::parse(r.body.toStdString()).value("decision", ""));
        return out;
    }
    // Returns an empty string while no bar is up, so a waitUntil condition can poll it without a
    // null check.
    QString bar() const
    {
        MessageBar *current = MessageBar::current(body);
        return current ? current->text() : QString();
    }
};

} // namespace

TEST_F(AgentVaultFixture, WithoutAnUnlockedVaultTheBodySaysSo)
{
    // The connection exists but is still locked. Loading must end even so, since open() waits for
    // that, and the body is left with its own text and a way to retry.
    open();
    ASSERT_TRUE(body->error());
    EXPECT_EQ(*body->error(), QString::fromUtf8(AgentVaultBody::kNoVaultText));
    EXPECT_TRUE(child<QWidget>(body, u"agentRetry"_qs)->isVisibleTo(body));
}

// The secrets' count and their "none yet" stand only over a read of them.
TEST_F(AgentVaultFixture, SecretsThatWereNotReadAreNeitherCountedNorSaidToBeNone)
{
    unlockFirst();
    // Set before open() so that the first read already fails. The secrets route alone is scripted;
    // the requests are still answered by the fake service, so the error comes from the secrets.
    service.http().on(u"GET"_qs, u"/agent-vault/secrets"_qs, testing::ScriptedReply::text("down", 503));
    open();
    body->setSecretsExpanded(true);
    QApplication::processEvents();
    ASSERT_TRUE(body->error());
    EXPECT_TRUE(child<QWidget>(body, u"agentRetry"_qs)->isVisibleTo(body));
    EXPECT_EQ(child<QLabel>(body, u"secretsCount"_qs)->text(), QString());
    // The label must not exist at all, not merely be hidden: findChild would also return a hidden
    // one.
    EXPECT_FALSE(body->findChild<QLabel *>(u"noSecrets"_qs));

    service.http().clearRoutes();
    click(body, u"agentRetry"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return !body->isLoading() && !body->error(); }));
    QApplication::processEvents();
    EXPECT_EQ(child<QLabel>(body, u"secretsCount"_qs)->text(), u"0 provisioned"_qs);
    EXPECT_TRUE(body->findChild<QLabel *>(u"noSecrets"_qs));
}

TEST_F(AgentVaultFixture, BulkDenyCountsSuccessesAndFailuresThenReloads)
{
    unlockFirst();
    addRequest("r1", "pending", "deploy");
    addRequest("r2", "pending");
    addRequest("r3", "pending", "backup");
    // Only the answer for r2 is scripted, so r1 and r3 succeed. That gives the "2 denied, 1
    // failed" expected below.
    service.http().on(u"POST"_qs, u"/agent-vault/requests/r2/decide"_qs,
                      testing::ScriptedReply::json(R"({"error":"boom"})", 500));
    open();
    ASSERT_EQ(body->requests().size(), 3);
    EXPECT_TRUE(child<QWidget>(body, u"bulkBar"_qs)->isVisibleTo(body));
    // In the words of the page, beside "Deny all" and "Allow all 5min".
    EXPECT_EQ(child<QLabel>(body, u"bulkCount"_qs)->text(), u"3 requests waiting"_qs);

    // "Abbrechen" sends nothing.
    halvo_log::runDetached(body->bulkDecide(u"deny"_qs));
    // The bulk decision waits for this question, which is why it was started detached: runTask
    // would wait for an answer that the test gives only afterwards.
    QDialog *question = openDialog(body, u"agentVaultQuestion"_qs);
    ASSERT_TRUE(question);
    click(question, u"questionNo"_qs);
    QApplication::processEvents();
    EXPECT_TRUE(decisions().isEmpty());

    // Taken before the decision, so that the wait at the end recognises a list read made after it.
    const int loads = requestLoads();
    halvo_log::runDetached(body->bulkDecide(u"deny"_qs));
    question = openDialog(body, u"agentVaultQuestion"_qs);
    ASSERT_TRUE(question);
    click(question, u"questionYes"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return bar() == u"2 denied, 1 failed"_qs; }));
    // The requests go out in list order, and the failure of r2 in the middle does not keep r3 from
    // being sent.
    EXPECT_EQ(decisions(), (QStringList{u"r1=deny"_qs, u"r2=deny"_qs, u"r3=deny"_qs}));
    // Both conditions are needed. Just after the bar appears isLoading may still be false because
    // the reload has not begun, so a new list read must have been recorded as well.
    ASSERT_TRUE(testing::waitUntil([&] { return requestLoads() > loads && !body->isLoading(); }));
    // Only the failed one is still pending.
    EXPECT_EQ(body->requests().size(), 1);
    // With one request left pending the bulk bar is hidden; it was visible with three.
    EXPECT_FALSE(child<QWidget>(body, u"bulkBar"_qs)->isVisibleTo(body));
}

TEST_F(AgentVaultFixture, AllowAllForFiveMinutesAsksNothing)
{
    unlockFirst();
    addRequest("r1", "pending", "deploy");
    addRequest("r2", "pending");
    // Already granted, so a bulk decision has to pass it over: g1 must not turn up among the
    // decisions below.
    addRequest("g1", "granted", "deploy");
    open();
    // This can be awaited directly because no question opens for "5min". If one did, the task
    // would hang on it until runTask gave up.
    testing::runTask(body->bulkDecide(u"5min"_qs));
    EXPECT_EQ(decisions(), (QStringList{u"r1=5min"_qs, u"r2=5min"_qs}));
    EXPECT_EQ(bar(), u"2 allowed"_qs);
    const auto sent = service.http().requests();
    for (const auto &r : sent)
        if (r.path.endsWith(u"/decide"_qs))
            EXPECT_EQ(Json::parse(r.body.toStdString()).value("via", ""), "web");
}

TEST_F(AgentVaultFixture, ADecisionIsSentOncePerPressWhileItRuns)
{
    unlockFirst();
    addRequest("r1", "pending", "deploy");
    addRequest("r2", "pending");
    open();
    testing::ScriptedReply slow = testing::ScriptedReply::json(R"({"ok":true})");
    // The delay keeps the decision for r1 in flight while the test presses again, refreshes and
    // checks the buttons.
    slow.delayMs = 400;
    service.http().on(u"POST"_qs, u"/agent-vault/requests/r1/decide"_qs, slow);
    // findChildren returns hidden widgets too, so the buttons are filtered down to those shown.
    // Fetch them anew after a refresh instead of keeping the pointers, since the cards they sit on
    // are rebuilt.
    const auto buttonsOf = [&](const char *name) {
        QList<QPushButton *> shown;
        for (QPushButton *button : body->findChildren<QPushButton *>(QString::fromUtf8(name)))
            if (button->isVisibleTo(body))
                shown << button;
        return shown;
    };
    ASSERT_EQ(buttonsOf("requestAllowOnce").size(), 2);
    QPushButton *once = buttonsOf("requestAllowOnce").first();
    once->click();
    // No events run between the two presses, so the body must count as deciding before the first
    // click() returns.
    once->click();
    // The other request's buttons and the bulk bar wait too, also once the
    // poll has rebuilt the cards.
    EXPECT_TRUE(body->isDeciding());
    halvo_log::runDetached(body->refresh());
    ASSERT_TRUE(testing::waitUntil([&] { return !body->isLoading(); }));
    for (QPushButton *button : buttonsOf("requestAllowOnce") + buttonsOf("requestDeny") + buttonsOf("bulkAllow"))
        EXPECT_FALSE(button->isEnabled());
    // Qt ignores click() on a disabled button. These presses, like the one on bulkAllow, must
    // therefore add nothing to the decisions checked below.
    for (QPushButton *button : buttonsOf("requestAllowOnce"))
        button->click();
    child<QPushButton>(body, u"bulkAllow"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !body->isDeciding(); }));
    // Two presses on r1, presses on the rebuilt cards and one on the bulk button leave a single
    // decision on the service.
    EXPECT_EQ(decisions(), QStringList{u"r1=once"_qs});
    for (QPushButton *button : buttonsOf("requestAllowOnce"))
        EXPECT_TRUE(button->isEnabled());
}

TEST_F(AgentVaultFixture, ASlowReloadIsNotOverlappedAndTheLatestFilterWins)
{
    unlockFirst();
    addRequest("r1", "pending", "deploy");
    addRequest("g1", "granted", "deploy");
    open();
    // Pending answers slowly from now on.
    service.http().on(u"GET"_qs, u"/agent-vault/requests"_qs,
                      [] {
                          // The scripted answer holds r1 alone while the granted request is g1, so
                          // the id shown at the end tells which of the two answers the page kept.
                          testing::ScriptedReply slow = testing::ScriptedReply::json(
                              R"({"requests":[{"id":"r1","status":"pending","vaultKey":"CF_TOKEN"}]})");
                          slow.delayMs = 1500;
                          return slow;
                      }());
    const int loads = requestLoads();
    halvo_log::runDetached(body->refresh());
    // Loading is already under way when runDetached returns, without any event processing in
    // between. The ticks that follow are thus certain to meet a running reload.
    ASSERT_TRUE(body->isLoading());
    body->tick(); // the timer meanwhile: skipped
    body->tick();
    // The one reload reaches the service; the skipped ticks sent nothing
    // beside it.
    ASSERT_TRUE(testing::waitUntil([&] { return requestLoads() >= loads + 1; }));
    // isLoading speaks for the page, while unfinishedLoads also covers a load whose answer is no
    // longer wanted. Waiting for both makes sure that no late request can change the count
    // afterwards.
    ASSERT_TRUE(testing::waitUntil([&] { return !body->isLoading() && halvo_pluggable_ui::unfinishedLoads() == 0; }));
    EXPECT_EQ(requestLoads(), loads + 1);

    // A switch to "granted" while a slow "pending" reload runs: the pending
    // answer, arriving last, is not shown. The slow route stays until the
    // server has taken the pending request.
    const int before = requestLoads();
    halvo_log::runDetached(body->refresh());
    // Clearing the route before the service has seen the pending request would give that request a
    // quick answer too, and the two would no longer arrive in the wrong order.
    ASSERT_TRUE(testing::waitUntil([&] { return requestLoads() > before; }));
    service.http().clearRoutes();
    // This read gets the fake service's own prompt answer and overtakes the pending one, which is
    // held back for 1500 ms.
    body->setFilter(u"granted"_qs);
    // Both answers are in: the slow pending one was dropped.
    ASSERT_TRUE(testing::waitUntil([&] { return !body->isLoading() && halvo_pluggable_ui::unfinishedLoads() == 0; }));
    ASSERT_EQ(body->requests().size(), 1);
    EXPECT_EQ(QString::fromStdString(body->requests().first().value("id", "")), u"g1"_qs);
}

TEST_F(AgentVaultFixture, GuardShowsThePanelUntilAVaultIsUnlocked)
{
    auto biometrics = std::make_shared<platform::FakeBiometrics>();
    biometrics->supported = false; // as on Linux
    auto keyStore = std::make_shared<platform::FakeKeyStore>();
    auto *guarded = new QLabel(u"child"_qs);
    RequireUnlockedVault guard(guarded, manager.get(), u"Agent-Vault-Anfragen anzeigen"_qs, biometrics, keyStore);
    guard.resize(900, 600);
    guard.show();
    // The guard makes an attempt of its own after it is shown. Checks on the panel mean something
    // only once that attempt is over.
    ASSERT_TRUE(testing::waitUntil([&] { return guard.tried(); }));
    EXPECT_FALSE(guard.isChildShown());
    // A device without biometrics is an ordinary state: the panel appears, but no error is
    // reported.
    EXPECT_FALSE(guard.error());
    EXPECT_EQ(child<QLabel>(&guard, u"lockedReason"_qs)->text(), u"Agent-Vault-Anfragen anzeigen"_qs);
    // Without an open-vaults action the password way is disabled.
    EXPECT_FALSE(child<QPushButton>(&guard, u"lockedOpenVaults"_qs)->isEnabled());
    // No biometric check here: no Face ID button, only the password way.
    EXPECT_FALSE(child<QPushButton>(&guard, u"lockedBiometric"_qs)->isVisibleTo(&guard));
    EXPECT_TRUE(child<QPushButton>(&guard, u"lockedOpenVaults"_qs)->isVisibleTo(&guard));
    saveShot(&guard, u"pwd_agent_vault_locked.png"_qs);
    // The unlock goes to the connection's controller. The saved e-mail is then changed through the
    // manager to make it notify, and the guard is checked after that.
    unlockFirst();
    // The guard follows the manager's notifications.
    testing::runTask(manager->updateSavedEmail(manager->connections().first()->id(), kAna));
    EXPECT_TRUE(guard.isChildShown());
}

TEST_F(AgentVaultFixture, TheBiometricUnlockIsOfferedOnlyWhereTheDeviceHasOne)
{
    // The biometric button needs both flags. Each of the last two rows switches one of them off,
    // so a guard that looked at a single flag would fail one row.
    const struct
    {
        const char *name;
        bool supported;
        bool hardware;
        bool offered;
    } cases[] = {
        {"biometric device", true, true, true},
        {"no local authentication", false, true, false},
        {"no biometric hardware", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto biometrics = std::make_shared<platform::FakeBiometrics>();
        biometrics->supported = c.supported;
        biometrics->hardware = c.hardware;
        RequireUnlockedVault guard(new QLabel(u"child"_qs), manager.get(), u"Agent-Vault-Anfragen anzeigen"_qs,
                                   biometrics, std::make_shared<platform::FakeKeyStore>(), [] {});
        guard.show();
        ASSERT_TRUE(testing::waitUntil([&] { return guard.tried(); }));
        QPushButton *unlock = child<QPushButton>(&guard, u"lockedBiometric"_qs);
        // The offer may be settled later than the first attempt, hence a second wait. Where
        // nothing is offered the condition can hold from the start.
        EXPECT_TRUE(testing::waitUntil([&] { return guard.biometricsOffered() == c.offered; }));
        EXPECT_EQ(unlock->isVisibleTo(&guard), c.offered);
        EXPECT_EQ(unlock->text(), u"Unlock with Face ID"_qs);
        EXPECT_TRUE(child<QPushButton>(&guard, u"lockedOpenVaults"_qs)->isVisibleTo(&guard));
    }
}

TEST_F(AgentVaultFixture, ScreenshotsOfTheRequests)
{
    unlockFirst();
    addRequest("r1", "pending", "deploy");
    // Built by hand because addRequest fixes the key and sends keyProvisioned as true. This
    // request carries a reason in place of a skill, and its key is not provisioned.
    Json adHoc{{"id", "r2"}, {"status", "pending"}, {"vaultKey", "GITHUB_TOKEN"}, {"agentId", "agent-3"},
               {"reason", "Needs to push the release tag"}, {"keyProvisioned", false}, {"createdAt", "2026-06-01T11:00:00Z"}};
    service.addAgentRequest(kAna, adHoc);
    service.addAgentSecret(kAna, Json{{"key", "CF_TOKEN"}, {"provisioned", true}, {"description", "Cloudflare API token"},
                                      {"addedAt", "2026-05-01T09:00:00Z"}});
    service.addAgentSecret(kAna, Json{{"key", "GITHUB_TOKEN"}, {"provisioned", false}});
    for (const QSize size : {QSize(1280, 800), QSize(700, 800)}) {
        open();
        body->setSecretsExpanded(true);
        // The body sits in the window without a layout, so resizing the window does not resize it;
        // both are set to the size of the picture.
        body->resize(size);
        window.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(child<QLabel>(body, u"secretsCount"_qs)->text(), u"1 provisioned · 1 missing"_qs);
        saveShot(&window, u"pwd_agent_vault_"_qs + QString::number(size.width()) + u".png"_qs);
        // Removes the body from the window before the next open() puts another one there;
        // otherwise the old body would stay in the window beneath the new one.
        delete body;
    }
}

// Over the application: "Agent Vault" behind the guard; its way to the
// vaults closes the page before the application navigates, and the close
// button closes it whatever it shows.
TEST_F(AgentVaultFixture, ApprovalDialogClosesBeforeOpeningTheVaults)
{
    auto biometrics = std::make_shared<platform::FakeBiometrics>();
    biometrics->supported = false;
    auto keyStore = std::make_shared<platform::FakeKeyStore>();
    halvo_pluggable_ui::RootNavigator navigator;
    navigator.addWidget(new QLabel(u"shell"_qs));
    navigator.resize(1280, 800);
    navigator.show();
    // The callback notes how many pages the navigator holds when it runs. "with 1 pages" shows
    // that the dialog had already gone; had it still been open, the text would say 2.
    QStringList opened;
    // Makes a new dialog on each call, because closing takes the previous one off the navigator.
    // Pointers to an earlier dialog must not be used after that.
    const auto push = [&] {
        auto *dialog = new VaultApprovalDialog(
            manager.get(), [&] { opened << u"/pwd-vaults with "_qs + QString::number(navigator.count()) + u" pages"_qs; },
            biometrics, keyStore);
        halvo_pluggable_ui::pushPage(navigator.widget(0), dialog);
        QApplication::processEvents();
        return dialog;
    };

    VaultApprovalDialog *dialog = push();
    EXPECT_EQ(navigator.count(), 2);
    EXPECT_EQ(child<QLabel>(dialog, u"pageTitle"_qs)->text(), u"Agent Vault"_qs);
    EXPECT_EQ(child<QToolButton>(dialog, u"vaultApprovalClose"_qs)->toolTip(), u"Close"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return dialog->guard()->tried(); }));
    EXPECT_FALSE(dialog->guard()->isChildShown());
    EXPECT_EQ(child<QLabel>(dialog, u"lockedReason"_qs)->text(), u"Approve agent vault requests"_qs);
    saveShot(&navigator, u"pwd_vault_approval_locked.png"_qs);
    child<QPushButton>(dialog, u"lockedOpenVaults"_qs)->click();
    QApplication::processEvents();
    EXPECT_EQ(opened, QStringList{u"/pwd-vaults with 1 pages"_qs});
    EXPECT_EQ(navigator.count(), 1);

    unlockFirst();
    dialog = push();
    // No wait for tried() this time: with the vault unlocked beforehand the child is there as soon
    // as the page has been pushed.
    EXPECT_TRUE(dialog->guard()->isChildShown());
    child<QToolButton>(dialog, u"vaultApprovalClose"_qs)->click();
    QApplication::processEvents();
    EXPECT_EQ(navigator.count(), 1);
    // Still the one entry from the first dialog: the close button leaves the page without going to
    // the vaults.
    EXPECT_EQ(opened.size(), 1);
}

// The secret's description and notes are saved while their dialog stays: a
// refused save says why there with what was typed, and the next one closes
// it and shows what was stored.
TEST_F(AgentVaultFixture, ASecretsNotesStayInTheirDialogUntilStored)
{
    unlockFirst();
    service.addAgentSecret(kAna, Json{{"key", "CF_TOKEN"}, {"provisioned", true}, {"description", "Cloudflare"},
                                      {"notes", ""}});
    open();
    body->setSecretsExpanded(true);
    ASSERT_TRUE(testing::waitUntil([&] { return child<QWidget>(body, u"secretEdit"_qs) != nullptr; }));
    // Routes are matched by method and path, so this refusal hits the save alone and the secrets
    // can still be read.
    service.http().on(u"PUT"_qs, u"/agent-vault/secrets/CF_TOKEN"_qs,
                      testing::ScriptedReply::json(R"({"error":"locked"})", 409));
    click(body, u"secretEdit"_qs);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        dialog = body->findChild<QDialog *>(u"editSecretDialog"_qs);
        return dialog && dialog->isVisible();
    }));
    // QPointer turns null when the dialog is deleted. The waits below can then tell a dialog that
    // has gone from one still open, without touching a dangling pointer.
    QPointer<QDialog> shown(dialog);
    const QString typed = u"Rotate monthly; owner: infra"_qs;
    child<QPlainTextEdit>(dialog, u"secretNotes"_qs)->setPlainText(typed);
    click(dialog, u"secretSave"_qs);
    auto *failure = child<QLabel>(dialog, u"saveFailure"_qs);
    // Ends on either outcome, so a dialog that closes wrongly fails the next assertion at once
    // instead of running into the time limit. Testing shown first also keeps failure from being
    // read after its dialog was deleted.
    ASSERT_TRUE(testing::waitUntil([&] { return !shown || failure->isVisible(); }));
    ASSERT_TRUE(shown) << "the dialog went with the typed notes";
    EXPECT_TRUE(failure->text().startsWith(u"Failed to save: "_qs)) << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(u"locked"_qs)) << failure->text().toStdString();
    EXPECT_EQ(child<QPlainTextEdit>(dialog, u"secretNotes"_qs)->toPlainText(), typed);

    service.http().clearRoutes();
    click(dialog, u"secretSave"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return !shown || !shown->isVisible(); }));
    const auto puts = service.http().requestsTo(u"PUT"_qs, u"/agent-vault/secrets/CF_TOKEN"_qs);
    // One PUT was refused and one stored. The second must carry the same notes without their
    // having been typed again.
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(Json::parse(puts.last().body.toStdString()).value("notes", ""), typed.toStdString());
}
