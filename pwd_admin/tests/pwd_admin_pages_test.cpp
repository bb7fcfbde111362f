/*
 * Tests the vault administration pages from the outside: adding a vault, the list of connections
 * with sign-in and entries behind it, the password generator, and the plugin table that builds
 * these views. The page tests share a fixture in which a fake authentication service holds the
 * user's connections and each points at a vault address. Their order is to add connections, call
 * load() to fill the manager, call open() to show the page, then make a connection active. The
 * later tests run one set of checks over the vault and log server dialogs, which follow the same
 * rules for messages and for their add button.
 */
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "pwd_admin/tests/vault_screen_support.h"

#include "pwd_admin/plugins/pwd_admin_plugins.h"
#include "pwd_admin/views/add_vault_dialog.h"
#include "halvo_pwd_manager/views/entry_form.h"
#include "log_admin/views/add_log_server_dialog.h"
#include "testing/layout_probe.h"
#include "pwd_admin/views/generator_page.h"
#include "pwd_admin/views/vault_connections_page.h"

#include "halvo_auth/services/auth_api_client.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pwd_manager/views/pwd_login_screen.h"
#include "halvo_pwd_manager/views/pwd_settings_page.h"
#include "halvo_pwd_manager/views/vault_list.h"
#include "testing/fake_auth_service.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace halvo_pwd_manager;
using namespace pwd_admin;
using namespace pwd_admin_test;
using halvo_pluggable_ui::MessageBar;

// Walks one dialog through two refused saves and an accepted one. result() stays empty and the
// dialog stays open until both a name and an address with a host are there.
TEST(AddVault, SaveNormalisesTheFieldAndBlankNamesDoNothing)
{
    // Neither a name nor an address is passed, so the address field starts out with the default
    // given as the last argument.
    AddVaultDialog dialog(std::nullopt, std::nullopt, u"https://vault.halvo.example"_qs);
    dialog.show();
    EXPECT_EQ(child<QLineEdit>(&dialog, u"vaultUrl"_qs)->text(), u"https://vault.halvo.example"_qs);
    child<QLineEdit>(&dialog, u"vaultName"_qs)->setText(u"   "_qs);
    child<QLineEdit>(&dialog, u"vaultUrl"_qs)->setText(u"vault.example.org/"_qs);
    dialog.save();
    EXPECT_FALSE(dialog.result());
    EXPECT_TRUE(dialog.isVisible());
    child<QLineEdit>(&dialog, u"vaultName"_qs)->setText(u"Team"_qs);
    // Now the name is good but the address is a bare scheme without a host, which is refused as
    // well.
    child<QLineEdit>(&dialog, u"vaultUrl"_qs)->setText(u"https://"_qs);
    dialog.save();
    EXPECT_FALSE(dialog.result());
    // Plain http is accepted with a warning, whatever the case of its scheme.
    EXPECT_FALSE(child<QWidget>(&dialog, u"plainHttpWarning"_qs)->isVisibleTo(&dialog));
    // The scheme is in capitals to show that the warning does not depend on its case. The next
    // step repeats the check in lower case, and that address is the one saved.
    child<QLineEdit>(&dialog, u"vaultUrl"_qs)->setText(u"HTTP://10.0.0.5/"_qs);
    EXPECT_TRUE(child<QWidget>(&dialog, u"plainHttpWarning"_qs)->isVisibleTo(&dialog));
    child<QLineEdit>(&dialog, u"vaultUrl"_qs)->setText(u"http://10.0.0.5/"_qs);
    EXPECT_TRUE(child<QWidget>(&dialog, u"plainHttpWarning"_qs)->isVisibleTo(&dialog));
    dialog.save();
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->name, u"Team"_qs);
    EXPECT_EQ(dialog.result()->url, u"http://10.0.0.5"_qs);
    EXPECT_EQ(child<QLineEdit>(&dialog, u"vaultUrl"_qs)->text(), u"http://10.0.0.5"_qs);
}

TEST(AddVault, TestUsesAFreshClientForTheNormalisedAddress)
{
    testing::FakeVaultService service;
    AddVaultDialog dialog(u"Home"_qs, u"https://"_qs, QString());
    dialog.show();
    testing::runTask(dialog.testConnection());
    EXPECT_EQ(dialog.testResult(), AddVaultDialog::TestResult::failure);
    // No address at all: the row says why instead of trying.
    EXPECT_EQ(child<halvo_pluggable_ui::WrappingText>(&dialog, u"testResult"_qs)->text(), u"The address names no host."_qs);
    // Extra slashes are added so that the address has to be normalised before it is tried.
    // Afterwards the field itself no longer ends in a slash.
    child<QLineEdit>(&dialog, u"vaultUrl"_qs)->setText(service.baseUrl().toString() + u"//"_qs);
    testing::runTask(dialog.testConnection());
    EXPECT_EQ(dialog.testResult(), AddVaultDialog::TestResult::success);
    EXPECT_EQ(child<halvo_pluggable_ui::WrappingText>(&dialog, u"testResult"_qs)->text(), u"Connected"_qs);
    EXPECT_FALSE(child<QLineEdit>(&dialog, u"vaultUrl"_qs)->text().endsWith(u'/'));
    // Guards last() below, which must not be called on an empty list.
    ASSERT_FALSE(service.http().requests().isEmpty());
    // The test connection carries no sign-in: its request reaches the service without an
    // Authorization header.
    EXPECT_FALSE(service.http().requests().last().hasHeader("Authorization"));
}

namespace {

// The user's vault connections on a loopback authentication service, each
// on the loopback vault service.
struct PagesFixture : VaultScreenFixture
{
    testing::FakeAuthService authService;
    QString userId = authService.addUser(u"ana@example.org"_qs, u"pw"_qs);
    // Read anew whenever the manager asks for it. Resetting it in the middle of a test therefore
    // acts as signing out, with no need to rebuild the manager.
    std::optional<QString> token = authService.issueToken(u"ana@example.org"_qs);
    std::unique_ptr<VaultConnectionManager> manager;
    QWidget window;
    VaultConnectionsPage *page = nullptr;

    QString vaultUrl() const { return service.baseUrl().toString(QUrl::StripTrailingSlash); }
    // Kept out of the constructor so that a test can add connections or switch on a second factor
    // first. It has to run before open(), which hands the raw manager pointer to the page; calling
    // it again later would leave that page with a deleted manager.
    void load()
    {
        manager = std::make_unique<VaultConnectionManager>(
            std::make_shared<halvo_auth::AuthApiClient>(authService.baseUrl().toString()), [this] { return token; },
            halvo_pwd_manager::VaultConnectionOptions{.floor = {.minIterations = 1000}});
        testing::runTask(manager->reload());
    }
    PwdAdminServices adminServices() const { return PwdAdminServices{services(), u"https://vault.halvo.example"_qs}; }
    // Builds a new page as a child of the window at the given size. An earlier page is not
    // deleted, so a test that opens more than once deletes the old one itself where both would
    // show.
    void open(QSize size = {1280, 800})
    {
        window.resize(size);
        page = new VaultConnectionsPage(manager.get(), adminServices(), &window);
        page->resize(size);
        page->show();
        window.show();
        QApplication::processEvents();
    }
    // The cards shown (replaced ones go on the next event-loop turn).
    QList<QWidget *> cards() const
    {
        QList<QWidget *> shown;
        // Replaced cards can still be children of the page for a moment. Counting those visible
        // keeps them out.
        for (QWidget *card : page->findChildren<QWidget *>(u"vaultCard"_qs))
            if (card->isVisibleTo(page))
                shown << card;
        return shown;
    }
};

} // namespace

TEST_F(PagesFixture, EmptyStateThenCardsWithTheirMenuInOrder)
{
    // Loaded before there is any connection, so the page starts out empty. The two connections are
    // added afterwards and reach the open page through the manager's reload.
    load();
    open();
    EXPECT_TRUE(child<QWidget>(page, u"vaultsEmpty"_qs)->isVisibleTo(page));
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, vaultUrl());
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Team"_qs, vaultUrl());
    testing::runTask(manager->reload());
    QApplication::processEvents();
    ASSERT_EQ(cards().size(), 2);
    auto *menu = cards().first()->findChild<QMenu *>(u"vaultMenuList"_qs);
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << action->text();
    // The order is part of the check, since the lists are compared element by element.
    EXPECT_EQ(entries, (QStringList{u"Test Connection"_qs, u"Edit"_qs, u"Delete"_qs}));

    // Test: green on success.
    const QString homeId = manager->connections().first()->id();
    testing::runTask(page->testConnection(homeId));
    ASSERT_TRUE(MessageBar::current(page));
    EXPECT_EQ(MessageBar::current(page)->text(), u"Connection successful"_qs);

    // Delete asks with the name and removes it on the service.
    halvo_log::runDetached(page->deleteVault(homeId));
    // deleteVault was started detached because it waits for the answer to this question. It can
    // finish only after the press on questionYes.
    QDialog *question = openDialog(page, u"deleteVaultDialog"_qs);
    ASSERT_TRUE(question);
    EXPECT_EQ(child<QLabel>(question, u"questionText"_qs)->text(), u"Remove \"Home\" connection?"_qs);
    click(question, u"questionYes"_qs);
    // The connection leaves the manager's list only after the service has answered, hence the
    // wait. One more event round then lets the page drop the card.
    ASSERT_TRUE(testing::waitUntil([&] { return manager->connections().size() == 1; }));
    QApplication::processEvents();
    EXPECT_EQ(cards().size(), 1);
}

// A confirmed delete goes out once: while it waits at the service the cards'
// menus wait, and the delete asked for again asks nothing and sends nothing.
TEST_F(PagesFixture, ADeleteAskedForAgainWhileItRunsSendsOnce)
{
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, vaultUrl());
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Team"_qs, vaultUrl());
    load();
    open();
    ASSERT_EQ(cards().size(), 2);
    const QString homeId = manager->connections().first()->id();
    // Triggers the menu's action directly, past the menu button, which is disabled while a delete
    // runs. It confirms a question only if one is visible, so the second call does nothing more
    // when no question comes up.
    const auto askAndConfirm = [&] {
        cards().first()->findChild<QAction *>(u"delete"_qs)->trigger();
        for (QDialog *question : page->findChildren<QDialog *>(u"deleteVaultDialog"_qs))
            if (question->isVisible())
                click(question, u"questionYes"_qs);
    };
    const QString path = u"/me/connections/"_qs + homeId;
    // Holds the DELETE at the service until release(), so the first delete is certain to be
    // running still when the second is asked for. No timing is involved.
    authService.http().holdWhere([](const testing::RecordedRequest &r) { return r.method == u"DELETE"_qs; });
    askAndConfirm();
    ASSERT_TRUE(testing::waitUntil([&] { return authService.http().held().size() == 1; }));
    // Both cards are checked: one running delete blocks the other vault's menu as well.
    for (QWidget *card : cards())
        EXPECT_FALSE(child<QToolButton>(card, u"vaultMenu"_qs)->isEnabled());
    askAndConfirm();
    authService.http().release();
    ASSERT_TRUE(testing::waitUntil([&] { return manager->connections().size() == 1; }));
    // The path is that of the first connection. One DELETE in all means that the second request
    // was neither sent at once nor queued until the release.
    EXPECT_EQ(authService.http().requestsTo(u"DELETE"_qs, path).size(), 1);
    EXPECT_FALSE(MessageBar::current(page)) << "a second delete failed";
}

TEST_F(PagesFixture, AFailedAddStaysInItsDialogWithWhatWasTypedAndLeavesTheList)
{
    load();
    open();
    // Cleared after the page was opened, so the form can be filled in as usual and the add fails
    // only when it is saved.
    token.reset(); // signed out meanwhile: the manager refuses to add
    halvo_log::runDetached(page->addVault());
    auto *dialog = openDialog<AddVaultDialog>(page);
    ASSERT_TRUE(dialog);
    // Becomes null if the dialog is deleted, which lets the wait below notice a dialog that closed
    // in spite of the failure.
    QPointer<AddVaultDialog> shown(dialog);
    child<QLineEdit>(dialog, u"vaultName"_qs)->setText(u"Home"_qs);
    // The test leaves the suggested address as it is and remembers it, to compare it with the
    // field after the failed save.
    const QString address = child<QLineEdit>(dialog, u"vaultUrl"_qs)->text();
    dialog->save();
    auto *failure = child<QLabel>(dialog, u"saveFailure"_qs);
    // Stops on whichever comes first, the dialog's end or the failure message. The assertion after
    // it then tells which it was.
    ASSERT_TRUE(testing::waitUntil([&] { return !shown || failure->isVisible(); }));
    ASSERT_TRUE(shown) << "the dialog went with what was typed";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(failure->text().startsWith(u"Failed to save vault \"Home\""_qs)) << failure->text().toStdString();
    EXPECT_EQ(child<QLineEdit>(dialog, u"vaultName"_qs)->text(), u"Home"_qs);
    EXPECT_EQ(child<QLineEdit>(dialog, u"vaultUrl"_qs)->text(), address);
    // Cancelling also ends the addVault call started above, which has been waiting on this dialog.
    // Nothing may have been added to the manager or the list.
    click(dialog, u"cancelVault"_qs);
    EXPECT_TRUE(manager->connections().isEmpty());
    EXPECT_TRUE(child<QWidget>(page, u"vaultsEmpty"_qs)->isVisibleTo(page));
}

// An entry open in place of a narrow list stands under the vault's one bar:
// one way back (to the entries, then to the vaults), one lock, and the
// entry's title where the vault's name stood.
TEST_F(PagesFixture, AnOpenEntryHasOneBarOneBackAndOneLock)
{
    // The entry has to be on the service before the page signs in, because the list is filled from
    // there once the vault is unlocked.
    unlock();
    seed({entry(u"a1"_qs, u"Alpha"_qs)});
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, vaultUrl());
    load();
    // 700 pixels is narrow enough for an opened entry to replace the list instead of standing
    // beside it; isNarrow() is asserted below before that is relied on.
    open({700, 600});
    const auto connection = manager->connections().first();
    manager->setActive(connection->id());
    QApplication::processEvents();
    // current() is the screen that fits the vault's state. It changes on sign-in, so the pointer
    // has to be fetched again; the wait below does that until a VaultList is there.
    auto *login = qobject_cast<PwdLoginScreen *>(page->wrapper()->current());
    ASSERT_TRUE(login);
    child<QLineEdit>(login, u"loginEmail"_qs)->setText(kAna);
    child<QLineEdit>(login, u"loginPassword"_qs)->setText(kAnaPassword);
    login->submit();
    VaultList *list = nullptr;
    // The list may be on screen before its entries are. The wait therefore also asks for a loaded
    // vault and a finished load, as a1 could not be selected earlier.
    ASSERT_TRUE(testing::waitUntil([&] {
        list = qobject_cast<VaultList *>(page->wrapper()->current());
        return list && connection->vaultController().vault().has_value() && !connection->vaultController().isLoading();
    }, std::chrono::seconds(120)));
    QApplication::processEvents();
    // Adds a name once for each visible widget that bears it. Two visible lock buttons of the same
    // name would thus give two items and fail the comparison with a single one.
    const auto shown = [&](std::initializer_list<const char *> names) {
        QStringList found;
        for (const char *name : names) {
            for (auto *widget : page->findChildren<QWidget *>(QString::fromLatin1(name)))
                if (widget->isVisibleTo(page))
                    found.append(QString::fromLatin1(name));
        }
        return found;
    };
    // With auto these braces make a std::initializer_list of C strings, the parameter type of the
    // lambda above, and its elements live as long as the variable.
    const auto backs = {"backToVaults", "backToEntries"};
    const auto locks = {"lockVault", "listLock", "detailLock"};
    EXPECT_EQ(shown(locks), QStringList{u"lockVault"_qs});

    list->select(u"a1"_qs);
    QApplication::processEvents();
    ASSERT_TRUE(list->isNarrow());
    // Which of the two back buttons is used is left open here; the point is that there is only
    // one.
    EXPECT_EQ(shown(backs).size(), 1);
    EXPECT_EQ(shown(locks), QStringList{u"lockVault"_qs});
    EXPECT_EQ(shown({"detailHeaderTitle", "entrySearch"}), QStringList());
    EXPECT_EQ(child<QLabel>(page, u"activeVaultName"_qs)->text(), u"Alpha"_qs);
    saveShot(&window, u"pwd_entry_in_place_700.png"_qs);

    // The same button goes back one step at a time. The first press gives up the selection and
    // returns to the entries with the vault's name in the bar, and the second leaves the vault.
    click(page, u"backToVaults"_qs);
    QApplication::processEvents();
    EXPECT_FALSE(list->selectedId().has_value());
    EXPECT_TRUE(page->isActiveViewShown());
    EXPECT_EQ(child<QLabel>(page, u"activeVaultName"_qs)->text(), u"Home"_qs);
    EXPECT_EQ(shown({"entrySearch"}), QStringList{u"entrySearch"_qs});
    click(page, u"backToVaults"_qs);
    QApplication::processEvents();
    EXPECT_FALSE(page->isActiveViewShown());
}

TEST_F(PagesFixture, OpenedVaultSignsInShowsEntriesAndLocksFromTheHeader)
{
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, vaultUrl());
    load();
    open();
    const auto connection = manager->connections().first();
    manager->setActive(connection->id());
    QApplication::processEvents();
    ASSERT_TRUE(page->isActiveViewShown());
    ASSERT_TRUE(page->wrapper());
    auto *login = qobject_cast<PwdLoginScreen *>(page->wrapper()->current());
    ASSERT_TRUE(login);
    // While the vault is locked its settings are not offered. The same check is made after signing
    // in, where they appear, and after locking, where they go again.
    EXPECT_FALSE(child<QWidget>(page, u"vaultSettings"_qs)->isVisibleTo(page));
    saveShot(&window, u"pwd_sign_in_1280.png"_qs);

    child<QLineEdit>(login, u"loginEmail"_qs)->setText(kAna);
    // Has to be ticked before submit() for the address to be saved with the connection, which is
    // checked after sign-in and again on the next sign-in form.
    child<QCheckBox>(login, u"rememberEmail"_qs)->setChecked(true);
    child<QLineEdit>(login, u"loginPassword"_qs)->setText(kAnaPassword);
    login->submit();
    ASSERT_TRUE(testing::waitUntil([&] { return connection->authController().isUnlocked(); }, std::chrono::seconds(120)));
    // The controller is unlocked before the page has necessarily changed its screen, so the list
    // gets a wait of its own with the usual limit.
    ASSERT_TRUE(testing::waitUntil([&] { return qobject_cast<VaultList *>(page->wrapper()->current()) != nullptr; }));
    EXPECT_EQ(connection->savedEmail(), std::optional<QString>(kAna));
    EXPECT_TRUE(child<QWidget>(page, u"vaultSettings"_qs)->isVisibleTo(page));
    EXPECT_TRUE(child<QWidget>(page, u"lockVault"_qs)->isVisibleTo(page));

    click(page, u"lockVault"_qs);
    QApplication::processEvents();
    // Locking brings back a sign-in screen, which is fetched anew through current(); the login
    // pointer from above is not used again.
    EXPECT_TRUE(qobject_cast<PwdLoginScreen *>(page->wrapper()->current()));
    EXPECT_FALSE(child<QWidget>(page, u"vaultSettings"_qs)->isVisibleTo(page));
    // The remembered e-mail fills the next sign-in.
    EXPECT_EQ(child<QLineEdit>(page->wrapper()->current(), u"loginEmail"_qs)->text(), kAna);

    // The opened connection removed elsewhere: back to the list.
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Team"_qs, vaultUrl());
    // Removed through the manager and not through the page's own menu, so the page has to notice
    // by itself that the vault it shows is gone.
    testing::runTask(manager->remove(connection->id()));
    QApplication::processEvents();
    EXPECT_FALSE(page->isActiveViewShown());
}

TEST_F(PagesFixture, SecondFactorShowsTheCodeScreenThenTheEntries)
{
    // Switched on before the page signs in, so that the password alone does not unlock the vault.
    // The code returned is the one typed in below.
    const QString code = service.enableTotp(kAna);
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, vaultUrl());
    load();
    open({1000, 700});
    const auto connection = manager->connections().first();
    manager->setActive(connection->id());
    // Returns once the password step is over. The vault is not unlocked yet; the page must now
    // show the code screen instead of the entries.
    testing::runTask(connection->authController().unlock(kAna, kAnaPassword), std::chrono::seconds(120));
    QApplication::processEvents();
    auto *codeScreen = qobject_cast<TotpVerifyScreen *>(page->wrapper()->current());
    ASSERT_TRUE(codeScreen);
    child<QLineEdit>(codeScreen, u"totpCode"_qs)->setText(code);
    testing::runTask(codeScreen->submit(), std::chrono::seconds(120));
    ASSERT_TRUE(testing::waitUntil([&] { return qobject_cast<VaultList *>(page->wrapper()->current()) != nullptr; }));
}

TEST_F(PagesFixture, ScreenshotsAtFullAndNarrowWidth)
{
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, vaultUrl());
    authService.addConnectionForUser(userId, u"vault_server"_qs, u"Team vault"_qs, u"http://10.0.0.5:8443"_qs);
    load();
    const auto connection = manager->connections().first();
    testing::runTask(connection->authController().unlock(kAna, kAnaPassword), std::chrono::seconds(120));
    VaultController &entries = connection->vaultController();
    // The vault is loaded before entries are added to it. Both calls need the keys that the unlock
    // has just made available.
    testing::runTask(entries.loadVault(connection->authController().unlockedKeys()));
    const QList<PasswordEntry> seedEntries = {entry(u"e1"_qs, u"GitHub"_qs, 12), entry(u"e2"_qs, u"Mail server"_qs, 120),
                                              entry(u"e3"_qs, u"Bank"_qs, 200), entry(u"e4"_qs, u"VPN"_qs, 3)};
    for (PasswordEntry e : seedEntries) {
        e.url = u"https://"_qs + e.title.toLower().remove(u' ') + u".example.org"_qs;
        e.notes = u"Shared with the operations team."_qs;
        ASSERT_TRUE(testing::runTask(entries.addEntry(e, connection->authController().unlockedKeys())));
    }
    for (const QSize size : {QSize(1280, 800), QSize(700, 800)}) {
        const QString suffix = QString::number(size.width()) + u".png"_qs;
        // The second round would otherwise start with the vault still active from the first, and
        // the picture of the connections would show its entries instead.
        manager->setActive(std::nullopt);
        open(size);
        saveShot(&window, u"pwd_connections_"_qs + suffix);
        manager->setActive(connection->id());
        QApplication::processEvents();
        auto *list = qobject_cast<VaultList *>(page->wrapper()->current());
        ASSERT_TRUE(list);
        list->select(u"e2"_qs);
        QApplication::processEvents();
        saveShot(&window, u"pwd_entries_"_qs + suffix);

        auto *settings = new PwdSettingsPage(connection->authController(), entries, services());
        // Both window widths are above 600, so the settings page is 600 wide in either picture;
        // the minimum would matter for a narrower size.
        settings->resize(qMin(600, size.width()), 700);
        settings->show();
        ASSERT_TRUE(testing::waitUntil([&] { return !settings->isLoading(); }));
        saveShot(settings, u"pwd_settings_"_qs + suffix);
        // Deleted by hand because it was made without a parent, as is the generator below. The
        // page is deleted too, so that the next open() starts with an empty window.
        delete settings;

        auto *generator = new GeneratorPage(clipboard);
        generator->resize(size);
        generator->show();
        saveShot(generator, u"pwd_generator_"_qs + suffix);
        delete generator;
        delete page;
    }
    manager->setActive(std::nullopt);
    // The vault has been unlocked since the start of the test. Without this lock the last picture
    // would show the entries and not the sign-in form.
    connection->authController().lock();
    open({700, 800});
    manager->setActive(connection->id());
    QApplication::processEvents();
    saveShot(&window, u"pwd_sign_in_700.png"_qs);
}

TEST(GeneratorPage, LengthAndSwitchesMakeANewPasswordAndCopyTakesTheShownOne)
{
    auto clipboard = std::make_shared<platform::FakeClipboard>();
    GeneratorPage page(clipboard);
    page.show();
    EXPECT_EQ(page.generated().size(), 20);
    auto *slider = child<QSlider>(&page, u"generatorPageLength"_qs);
    // Each value differs from the one before, starting from the 20 checked above. That matters
    // because a slider reports a change only when its value really changes.
    for (int length : {8, 33, 64}) {
        const QString before = page.generated();
        slider->setValue(length);
        EXPECT_EQ(page.generated().size(), length);
        EXPECT_EQ(child<QLabel>(&page, u"generatorLengthLabel"_qs)->text(), u"Length: "_qs + QString::number(length));
        EXPECT_NE(page.generated(), before);
    }
    const QString before = page.generated();
    child<QPushButton>(&page, u"pageDigits"_qs)->click();
    EXPECT_FALSE(page.config().digits);
    // The length is the same as before, so a difference here can only come from the password
    // having been made anew.
    EXPECT_NE(page.generated(), before);
    click(&page, u"pageGenerate"_qs);
    click(&page, u"pageCopy"_qs);
    // The copy follows a press on Generate, so the clipboard must hold the newest password and not
    // one from an earlier step.
    EXPECT_EQ(clipboard->text(), page.generated());
    EXPECT_EQ(MessageBar::current(&page)->text(), u"Copied to clipboard"_qs);
}

TEST(PwdAdminPlugins, ViewTablesReuseTheirSubPlugins)
{
    // Made without a connection manager, so building the views must work with a null one as well.
    auto artefact = PwdAdminPlugins::asArtefact(nullptr, PwdAdminServices{});
    EXPECT_EQ(artefact->artefactId(), u"velmora.infrastructure.halvo_pwd_manager"_qs);
    // The plugins behind the views are made on demand: asking for the artefact's id does not
    // create one, and the pointer is null until a view has been built.
    EXPECT_FALSE(artefact->vaultsPlugin());
    const auto first = artefact->views();
    // A second table is taken before anything has been built from the first. Building from both
    // shows that they share their plugins and do not each bring their own.
    const auto second = artefact->views();
    EXPECT_EQ(first.keys(), (QStringList{u"pwd-agent-vault"_qs, u"pwd-generator"_qs, u"pwd-vaults"_qs}));
    halvo_pluggable_ui::ProviderContainer providers;
    QWidget host;
    const halvo_pluggable_ui::BuildContext context{providers, &host};
    // Building a view is what creates its plugin. The widget itself is not needed, so it is
    // deleted at once; the caller owns what the builder returns.
    for (const QString &id : first.keys())
        delete first.value(id)(context, {});
    const auto *vaults = artefact->vaultsPlugin();
    const auto *generator = artefact->generatorPlugin();
    const auto *agent = artefact->agentVaultPlugin();
    ASSERT_TRUE(vaults && generator && agent);
    for (const QString &id : second.keys())
        delete second.value(id)(context, {});
    // The same addresses as after the first table: a second build reuses the plugins, and pointers
    // handed out earlier stay good.
    EXPECT_EQ(artefact->vaultsPlugin(), vaults);
    EXPECT_EQ(artefact->generatorPlugin(), generator);
    EXPECT_EQ(artefact->agentVaultPlugin(), agent);
    EXPECT_EQ(agent->group(), std::nullopt);

    struct Row
    {
        const halvo_pluggable_ui::UIPlugin *plugin;
        QString id, label, route;
    };
    const Row rows[] = {{vaults, u"pwd-vaults"_qs, u"Vaults"_qs, u"/pwd-vaults"_qs},
                        {generator, u"pwd-generator"_qs, u"Password Generator"_qs, u"/pwd-generator"_qs},
                        {agent, u"pwd-agent-vault"_qs, u"Agent Vault"_qs, u"/pwd-agent-vault"_qs}};
    // For each plugin the id, the navigation entry's id and the key in the view table are the same
    // word, and the route is that word after a slash.
    for (const Row &row : rows) {
        EXPECT_EQ(row.plugin->id(), row.id);
        const auto items = row.plugin->navigationItems();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.first().id, row.id);
        EXPECT_EQ(items.first().label, row.label);
        EXPECT_EQ(items.first().route, row.route);
        EXPECT_FALSE(items.first().requiresAuth);
    }
    // The same plugin with a group name: its navigation entry is then placed under that group,
    // whereas the one made by the artefact has none.
    AgentVaultPlugin security(nullptr, PwdAdminServices{}, u"Security"_qs);
    EXPECT_EQ(security.navigationItems().first().group, std::optional<QString>(u"Security"_qs));
    EXPECT_EQ(security.appBarTitle(), u"Agent Vault"_qs);
}

namespace {

// A dialog that names a server, made as its page makes it, with the names
// of its fields and of its button that adds.
struct ServerDialogCase
{
    const char *name;
    // Returns a new dialog that belongs to the caller; the tests put it into a unique_ptr straight
    // away.
    std::function<QDialog *()> make;
    QString nameField;
    QString addressField;
    QString keyField; // empty where there is none
    QString addButton;
    std::function<bool(QDialog *)> added;
};

QList<ServerDialogCase> serverDialogs()
{
    // Each row's last function casts to the class that the same row creates, so the two have to be
    // changed together: static_cast does not check the type.
    return {
        {"Add Vault", [] { return new AddVaultDialog(std::nullopt, std::nullopt, u"https://vault.halvo.example"_qs); },
         u"vaultName"_qs, u"vaultUrl"_qs, QString(), u"saveVault"_qs,
         [](QDialog *d) { return static_cast<AddVaultDialog *>(d)->result().has_value(); }},
        {"Add Log Server", [] { return new log_admin::AddLogServerDialog(u"https://logs.halvo.example"_qs); },
         u"serverName"_qs, u"serverUrl"_qs, u"serverKey"_qs, u"saveButton"_qs,
         [](QDialog *d) { return static_cast<log_admin::AddLogServerDialog *>(d)->input().has_value(); }},
    };
}

} // namespace

// What a server dialog says under its address (the http warning, a refused
// address, how a test went) moves none of its controls, and goes when the
// address is edited.
TEST(ServerDialogs, MessagesUnderTheAddressMoveNothingAndGoWithAnEdit)
{
    for (const ServerDialogCase &c : serverDialogs()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog(c.make());
        dialog->show();
        // Positions are compared below, so the window has to be on screen and laid out before the
        // first ones are taken.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // Name and key are filled in first because the add button is disabled without them, and a
        // press on it further down would then do nothing.
        child<QLineEdit>(dialog.get(), c.nameField)->setText(u"Team"_qs);
        if (!c.keyField.isEmpty())
            child<QLineEdit>(dialog.get(), c.keyField)->setText(u"halvolog_1"_qs);
        auto *address = child<QLineEdit>(dialog.get(), c.addressField);
        QCoreApplication::processEvents();
        const auto before = testing::controlPlaces(dialog.get());
        // Compares the present places of the controls with those taken before any message was
        // shown. The result lists what has moved, so an empty list is the wanted outcome.
        const auto moved = [&] {
            QCoreApplication::processEvents();
            return testing::controlsMoved(before, testing::controlPlaces(dialog.get()));
        };

        address->setText(u"http://10.0.0.5"_qs);
        ASSERT_TRUE(child<QWidget>(dialog.get(), u"plainHttpWarning"_qs)->isVisible());
        EXPECT_EQ(moved(), QStringList()) << "http warning";

        // One slash is missing, so what follows the scheme is read as a path and the address has
        // no host. The button can still be pressed; the refusal comes from the press.
        address->setText(u"https:/vault.example.com"_qs);
        child<QPushButton>(dialog.get(), c.addButton)->click();
        auto *result = child<halvo_pluggable_ui::WrappingText>(dialog.get(), u"testResult"_qs);
        ASSERT_TRUE(result->isVisible());
        EXPECT_EQ(moved(), QStringList()) << "refusal";
        EXPECT_FALSE(c.added(dialog.get()));

        // A real key press at the end of the text, as a user would edit it. The address is still
        // wrong afterwards, so the message goes because of the edit and not because the fault was
        // mended.
        address->setFocus();
        address->end(false);
        QTest::keyClick(address, Qt::Key_Backspace);
        EXPECT_FALSE(result->isVisible()) << "the refusal stays under the edited address";

        // An emptied address reads as empty: its placeholder is an example.
        address->clear();
        EXPECT_TRUE(address->placeholderText().startsWith(u"e.g. "_qs)) << address->placeholderText().toStdString();
    }
}

// "Add" does nothing without what it needs: it stays disabled, its tooltip
// names what is missing, and it comes on once everything is there. Return
// in the address then adds.
TEST(ServerDialogs, AddSaysWhatIsMissingAndReturnPressesIt)
{
    for (const ServerDialogCase &c : serverDialogs()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog(c.make());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        auto *add = child<QPushButton>(dialog.get(), c.addButton);
        EXPECT_FALSE(add->isEnabled());
        // Looks for a part of the tooltip only, since the log server dialog lacks its key at this
        // point too and may name both.
        EXPECT_TRUE(add->toolTip().contains(u"Enter a name."_qs)) << add->toolTip().toStdString();
        child<QLineEdit>(dialog.get(), c.nameField)->setText(u"Team"_qs);
        if (!c.keyField.isEmpty()) {
            EXPECT_FALSE(add->isEnabled());
            // Here the whole text is compared: with the name filled in, the key is all that is
            // missing, as the address already has a default.
            EXPECT_EQ(add->toolTip(), u"Enter the API key."_qs);
            child<QLineEdit>(dialog.get(), c.keyField)->setText(u"halvolog_1"_qs);
        }
        child<QLineEdit>(dialog.get(), c.addressField)->setText(u"https://vault.example.com"_qs);
        EXPECT_TRUE(add->isEnabled());
        EXPECT_EQ(add->toolTip(), QString());

        auto *address = child<QLineEdit>(dialog.get(), c.addressField);
        // Keyboard focus needs an active window, so the window is activated before the field gets
        // the focus.
        dialog->activateWindow();
        address->setFocus();
        // Return goes to the address field and not to the button, yet it must have the same effect
        // as pressing Add.
        QTest::keyClick(address, Qt::Key_Return);
        EXPECT_TRUE(c.added(dialog.get()));
    }
}

// A new entry's "Add" waits for a title and says so.
TEST(ServerDialogs, AddEntryWaitsForATitle)
{
    // Made without an existing entry, so the form is in its adding state and the title starts
    // empty.
    EntryForm form(std::nullopt, nullptr);
    form.setVisible(true);
    auto *add = child<QPushButton>(&form, u"entrySave"_qs);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->toolTip(), u"Enter a title."_qs);
    child<QLineEdit>(&form, u"entryTitle"_qs)->setText(u"Bank"_qs);
    // The title alone is enough: no other field has been touched when the button comes on and its
    // tooltip goes away.
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(add->toolTip(), QString());
}
