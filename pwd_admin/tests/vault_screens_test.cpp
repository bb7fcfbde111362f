/*
 * Drives the sign-in, code, entry list, settings and second-factor setup widgets against the fake
 * vault service, and compares what a widget shows with what the controllers hold and which
 * requests arrived. A test builds its widget in a window, reaches the controls by object name and
 * waits through the event loop, since answers come later than the click that asks for them.
 * Scripted replies, dropped connections and held requests are set on service.http() before the
 * action they are meant to meet. The list tests unlock before they open their view, while the
 * settings fixture unlocks as part of opening.
 */
#include "pwd_admin/tests/vault_screen_support.h"

#include "halvo_pwd_manager/views/entry_form.h"
#include "halvo_pwd_manager/views/pwd_login_screen.h"
#include "halvo_pwd_manager/views/pwd_settings_page.h"
#include "halvo_pwd_manager/views/vault_list.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTcpServer>

using namespace halvo_pwd_manager;
using namespace pwd_admin_test;
using halvo_pluggable_ui::MessageBar;

namespace {

using LoginFixture = VaultScreenFixture;

// Shows a sign-in screen in a window of its own and records what the screen asks to have
// remembered. In `remembered`, nullopt is a request to forget the e-mail, while an empty list
// means that the callback has not run at all.
struct LoginScreenHost
{
    QWidget window;
    PwdLoginScreen *screen = nullptr;
    QList<std::optional<QString>> remembered;

    LoginScreenHost(PwdAuthController &auth, std::optional<QString> savedEmail)
    {
        window.resize(900, 700);
        // The window owns the screen as its parent. No layout manages the screen, so it is sized
        // by hand to fill the window.
        screen = new PwdLoginScreen(
            auth, savedEmail, [this](std::optional<QString> email) { remembered << email; }, nullptr,
            u"Home"_qs, &window);
        screen->resize(window.size());
        window.show();
        QApplication::processEvents();
    }
    // setText() replaces the whole content and does not count as a user's edit in Qt (no
    // textEdited signal); tests that depend on real typing send key clicks instead.
    void type(const char *field, const QString &text) { child<QLineEdit>(screen, QString::fromLatin1(field))->setText(text); }
    // Gives an empty string both when there is no bar and when the bar is hidden, so a test can
    // compare the text without a null check.
    QString bar() const
    {
        MessageBar *current = MessageBar::current(screen);
        return current && current->isVisible() ? current->text() : QString();
    }
};

} // namespace

// The callback has to run inside submit(), while the unlock is still on its way: both halves check
// `remembered` straight after submit() and only then wait for the outcome. In the second half the
// password is wrong, and the request to forget has been recorded all the same.
TEST_F(LoginFixture, SignInRemembersOrForgetsTheEmailBeforeAnyCheck)
{
    {
        LoginScreenHost host(*auth, kAna);
        EXPECT_TRUE(child<QCheckBox>(host.screen, u"rememberEmail"_qs)->isChecked());
        EXPECT_EQ(child<QLineEdit>(host.screen, u"loginEmail"_qs)->text(), kAna);
        // With the e-mail filled in, the password is what is left to type, so it takes the focus.
        // This is polled because focus arrives with the window's activation, through the event
        // loop.
        EXPECT_TRUE(testing::waitUntil([&] { return QApplication::focusWidget() == child<QLineEdit>(host.screen, u"loginPassword"_qs); }));
        // Blank e-mail or password: nothing is sent or remembered, the
        // message line says what is missing (moving nothing) and goes as
        // the field is typed into.
        auto *error = child<QLabel>(host.screen, u"loginError"_qs);
        // The baseline is taken while no message shows. An empty list from controlsMoved() later
        // means that no control has shifted against it.
        const auto places = testing::controlPlaces(host.screen);
        // Spaces rather than an empty text: a check for emptiness alone would let this through.
        host.type("loginEmail", u"   "_qs);
        host.type("loginPassword", kAnaPassword);
        host.screen->submit();
        EXPECT_TRUE(error->isVisibleTo(host.screen) && error->text().contains(u"e-mail"_qs)) << error->text().toStdString();
        // The padded e-mail stays in the field for the accepted submit further down, where
        // `remembered` must hold it without the spaces.
        host.type("loginEmail", u"  "_qs + kAna + u" "_qs);
        EXPECT_FALSE(error->isVisibleTo(host.screen));
        host.type("loginPassword", QString());
        host.screen->submit();
        EXPECT_TRUE(error->isVisibleTo(host.screen) && error->text().contains(u"master password"_qs))
            << error->text().toStdString();
        // Layout changes are carried out by posted events, so without this the positions would be
        // compared before a shift could happen.
        QApplication::processEvents();
        EXPECT_EQ(testing::controlsMoved(places, testing::controlPlaces(host.screen)), QStringList());
        EXPECT_TRUE(host.remembered.isEmpty());
        // The e-mail is trimmed, the password taken as typed.
        host.type("loginPassword", kAnaPassword);
        host.screen->submit();
        // Exactly one entry: the two refused submits above added nothing, and this one added the
        // e-mail before the unlock had finished.
        ASSERT_EQ(host.remembered.size(), 1);
        EXPECT_EQ(host.remembered.first(), std::optional<QString>(kAna));
        EXPECT_TRUE(testing::waitUntil([&] { return auth->isUnlocked(); }, std::chrono::seconds(120)));
    }
    // Both halves use the same controller, which would otherwise still be unlocked when the second
    // screen opens.
    auth->lock();
    {
        LoginScreenHost host(*auth, std::nullopt);
        EXPECT_FALSE(child<QCheckBox>(host.screen, u"rememberEmail"_qs)->isChecked());
        host.type("loginEmail", kAna);
        host.type("loginPassword", u"wrong"_qs);
        // The typing settles before the baseline is taken, so that only the failure can account
        // for a control that moves.
        QApplication::processEvents();
        const auto places = testing::controlPlaces(host.screen);
        host.screen->submit();
        ASSERT_EQ(host.remembered.size(), 1);
        EXPECT_EQ(host.remembered.first(), std::nullopt);
        EXPECT_TRUE(testing::waitUntil([&] { return std::holds_alternative<PwdAuthError>(auth->state()); },
                                       std::chrono::seconds(120)));
        auto *error = child<QLabel>(host.screen, u"loginError"_qs);
        EXPECT_TRUE(error->isVisibleTo(host.screen));
        EXPECT_FALSE(error->text().isEmpty());
        // The message moves nothing: "Unlock" stays under the pointer.
        QApplication::processEvents();
        EXPECT_EQ(testing::controlsMoved(places, testing::controlPlaces(host.screen)), QStringList());
        // Linux has no biometric check: neither biometric control shows.
        EXPECT_FALSE(child<QWidget>(host.screen, u"biometricUnlock"_qs)->isVisibleTo(host.screen));
        EXPECT_FALSE(child<QWidget>(host.screen, u"enableBiometrics"_qs)->isVisibleTo(host.screen));
    }
}

// A sign-in that fails says why in the screen's words (English), with the
// service's reason for a refusal, never the request line; a form opened
// anew over the same vault starts clean.
TEST_F(LoginFixture, AFailedUnlockSaysWhyInWordsAndAFreshFormStartsClean)
{
    // Listening on a free port and closing again leaves an address where nothing answers, so the
    // connection is refused at once instead of running into a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port is read before close(), because serverPort() gives 0 once the server has stopped
    // listening.
    const QString stoppedUrl = u"http://127.0.0.1:%1"_qs.arg(closed.serverPort());
    closed.close();
    // The script sits on the fixture's service, so only the second case meets it; the first case
    // talks to the closed port.
    service.http().on(u"GET"_qs, u"/auth/salt"_qs,
                      testing::ScriptedReply::json(R"({"error":"too many attempts, try again in 10 minutes"})", 403));
    const struct
    {
        const char *name;
        QString baseUrl;
        QString shown;
    } cases[] = {
        {"service stopped", stoppedUrl, u"The connection was refused."_qs},
        {"refused with a reason", service.baseUrl().toString(),
         u"The service refused the request. The service gives as its reason: too many attempts, try again in 10 minutes"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a controller for its own base URL. It outlives the first screen, so the
        // second one opens over the very controller that has just failed.
        PwdAuthController failing(std::make_shared<PwdApiClient>(c.baseUrl));
        {
            LoginScreenHost host(failing, kAna);
            host.type("loginPassword", kAnaPassword);
            host.screen->submit();
            ASSERT_TRUE(testing::waitUntil([&] { return std::holds_alternative<PwdAuthError>(failing.state()); },
                                           std::chrono::seconds(30)));
            auto *error = child<QLabel>(host.screen, u"loginError"_qs);
            EXPECT_TRUE(error->isVisibleTo(host.screen));
            // Compared as a whole rather than by a part, so that an address or a request line
            // added to the sentence would fail here.
            EXPECT_EQ(error->text(), c.shown);
        }
        // Back on the empty form: nothing of the last attempt.
        LoginScreenHost again(failing, kAna);
        EXPECT_FALSE(child<QLabel>(again.screen, u"loginError"_qs)->isVisibleTo(again.screen));
    }
}

// All rows go through one open form and one e-mail. The accepted row has to come last: once the
// account exists, the hasAccount() check of a refused row would fail.
TEST_F(LoginFixture, CreateAccountRefusesMismatchAndWeakPasswordsAfterRemembering)
{
    LoginScreenHost host(*auth, std::nullopt);
    host.screen->setMode(PwdLoginScreen::Mode::createAccount);
    EXPECT_EQ(child<QLabel>(host.screen, u"loginTitle"_qs)->text(), u"Create Account"_qs);
    EXPECT_TRUE(child<QWidget>(host.screen, u"loginConfirm"_qs)->isVisibleTo(host.screen));
    child<QCheckBox>(host.screen, u"rememberEmail"_qs)->setChecked(true);
    const QString email = u"new@example.org"_qs;

    struct Case
    {
        QString password;
        QString confirm;
        QString message; // empty: the account is made
    };
    // The first pair is long enough and differs only in its last letter, so the mismatch alone
    // refuses it. The other two agree with themselves and stand on either side of the length
    // limit: five letters are too weak, six are taken.
    const Case cases[] = {
        {u"abcdefgh"_qs, u"abcdefgx"_qs, u"Passwords do not match"_qs},
        {u"abcde"_qs, u"abcde"_qs, u"Password is too weak"_qs},
        {u"abcdef"_qs, u"abcdef"_qs, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // Cleared for each row, so that the size check counts this submit alone. A refused row
        // also records the e-mail, since remembering comes before the password checks.
        host.remembered.clear();
        host.type("loginEmail", email);
        host.type("loginPassword", c.password);
        host.type("loginConfirm", c.confirm);
        host.screen->submit();
        ASSERT_EQ(host.remembered.size(), 1);
        EXPECT_EQ(host.remembered.first(), std::optional<QString>(email));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(host.bar(), c.message);
            EXPECT_FALSE(service.hasAccount(email));
        }
    }
    // The account exists at the service before the controller has taken in the answer. That is why
    // a second wait, for the end of loading, comes before the mode is switched.
    EXPECT_TRUE(testing::waitUntil([&] { return service.hasAccount(email); }, std::chrono::seconds(120)));
    // Switching back keeps the typed e-mail.
    ASSERT_TRUE(testing::waitUntil([&] { return !std::holds_alternative<PwdAuthLoading>(auth->state()); },
                                   std::chrono::seconds(120)))
        << "the sign-up still loads";
    host.screen->setMode(PwdLoginScreen::Mode::unlock);
    EXPECT_EQ(child<QLineEdit>(host.screen, u"loginEmail"_qs)->text(), email);
    EXPECT_FALSE(child<QWidget>(host.screen, u"loginConfirm"_qs)->isVisibleTo(host.screen));
}

TEST_F(LoginFixture, CodeScreenTakesAtMostSixDigitsAndAsksForTheWholeCode)
{
    // With the second factor turned on before the sign-in, the right password leads only to
    // PwdAuthMfaPending. The returned code is what finishes the sign-in at the end of the test.
    const QString code = service.enableTotp(kAna);
    // The fixture's own unlock() cannot serve here, because it asserts that the vault is unlocked
    // afterwards.
    testing::runTask(auth->unlock(kAna, kAnaPassword), std::chrono::seconds(120));
    ASSERT_TRUE(std::holds_alternative<PwdAuthMfaPending>(auth->state()));
    QWidget window;
    auto *screen = new TotpVerifyScreen(*auth, &window);
    window.show();
    auto *field = child<QLineEdit>(screen, u"totpCode"_qs);
    // Sent key by key, so that the field's input rules meet each character: "ab" is left out,
    // "123456" fills the six places and "789" finds no room.
    QTest::keyClicks(field, u"12ab3456789"_qs);
    EXPECT_EQ(field->text(), u"123456"_qs);

    // One digit short. The count of zero below shows that the screen itself turned the code down,
    // without asking the service.
    field->setText(code.left(5));
    testing::runTask(screen->submit());
    EXPECT_EQ(requestsTo(u"/totp/verify"_qs), 0);
    // The field says what it needs, and stops once the code is edited.
    auto *error = child<QLabel>(screen, u"totpError"_qs);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"Enter the 6-digit code from your authenticator app."_qs);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(error->isVisible());

    // Replaces the four digits that Backspace left with the whole code.
    field->setText(code);
    testing::runTask(screen->submit());
    EXPECT_TRUE(auth->isUnlocked());
}

// --- The entry list ---

struct ListFixture : VaultScreenFixture
{
    // The window owns the list and deletes it unless a test has done so before. As a member of the
    // derived fixture it is destroyed ahead of the base fixture's controllers, which the list
    // refers to.
    QWidget window;
    VaultList *list = nullptr;

    // Call it with the sign-in unlocked: the list starts the load itself if the vault is not there
    // yet, and the wait ends once the vault is present and no load is running. It overwrites
    // `list`, so a test that opens a second time deletes the old list first.
    void open(int width = 1100)
    {
        window.resize(width, 700);
        list = new VaultList(*vault, *auth, services(), &window);
        list->resize(window.size());
        window.show();
        ASSERT_TRUE(testing::waitUntil([&] { return vault->vault().has_value() && !vault->isLoading(); },
                                       std::chrono::seconds(120)));
        QApplication::processEvents();
    }
    // The built row of an entry (the list builds rows near the view only).
    QWidget *row(const QString &id) const
    {
        auto *column = list->findChild<halvo_pluggable_ui::LazyColumn *>(u"entryList"_qs);
        // Rows are found by their entryId, so a caller need not know the order of the list. Null
        // can mean that the entry is missing, filtered out or just not built because it is out of
        // view.
        for (int index : column->builtItems()) {
            QWidget *w = column->itemWidget(index);
            if (w && w->property("entryId").toString() == id)
                return w;
        }
        return nullptr;
    }
    QString count() const { return child<QLabel>(list, u"entryCount"_qs)->text(); }
    // A fresh reader of what the service holds.
    QStringList storedTitles()
    {
        // This controller starts with nothing loaded, so its titles come from the service and not
        // from what `vault` remembers. It needs the keys of an unlocked sign-in, and each call
        // adds a load to the recorded requests.
        VaultController reader(client);
        testing::runTask(reader.loadVault(auth->unlockedKeys()));
        QStringList titles;
        for (const auto &e : reader.entries())
            titles << e.title;
        return titles;
    }
};

TEST_F(ListFixture, AddEditAndDeleteReachTheService)
{
    unlock();
    open();
    EXPECT_EQ(child<QLabel>(list, u"vaultEmptyText"_qs)->text(), u"No entries yet"_qs);
    EXPECT_TRUE(child<QWidget>(list, u"addFirstEntry"_qs)->isVisibleTo(list));

    // Add.
    click(list, u"addEntry"_qs);
    auto *form = openDialog<EntryForm>(list);
    ASSERT_TRUE(form);
    child<QLineEdit>(form, u"entryTitle"_qs)->setText(u"   "_qs);
    click(form, u"entrySave"_qs);
    EXPECT_TRUE(form->isVisible()); // a blank title does not save
    // Three fields with three rules: the title is trimmed to "Mail", a username of blanks is
    // stored as none, and the password keeps its two spaces on either side.
    child<QLineEdit>(form, u"entryTitle"_qs)->setText(u" Mail "_qs);
    child<QLineEdit>(form, u"entryUsername"_qs)->setText(u"   "_qs);
    child<QLineEdit>(form, u"entryPassword"_qs)->setText(u"  spaced  "_qs);
    click(form, u"entrySave"_qs);
    // The local check stands first, so storedTitles() asks the service only once the controller
    // lists the entry.
    ASSERT_TRUE(testing::waitUntil([&] { return vault->entries().size() == 1 && storedTitles() == QStringList{u"Mail"_qs}; },
                                   std::chrono::seconds(120)));
    const PasswordEntry added = vault->entries().first();
    // The size is checked as well as the pattern, because `$` in a regular expression also matches
    // before a final line break.
    EXPECT_EQ(added.id.size(), 32);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_qs).match(added.id).hasMatch());
    EXPECT_EQ(added.username, std::nullopt);
    EXPECT_EQ(added.password, std::optional<QString>(u"  spaced  "_qs));
    EXPECT_EQ(added.createdAt, added.updatedAt);
    EXPECT_EQ(count(), u"1 entry"_qs);

    // Edit from the detail.
    list->select(added.id);
    ASSERT_TRUE(list->detail());
    click(list->detail(), u"detailEdit"_qs);
    // The form from the add step may still await deletion. openDialog() takes visible dialogs
    // only, so it finds the new one.
    form = openDialog<EntryForm>(list);
    ASSERT_TRUE(form);
    EXPECT_EQ(child<QLineEdit>(form, u"entryTitle"_qs)->text(), u"Mail"_qs);
    child<QLineEdit>(form, u"entryTitle"_qs)->setText(u"Webmail"_qs);
    click(form, u"entrySave"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return storedTitles() == QStringList{u"Webmail"_qs}; }, std::chrono::seconds(120)));
    // The service can hold the new title before the detail shows it, so the view gets a wait of
    // its own.
    ASSERT_TRUE(testing::waitUntil([&] { return list->detail() && list->detail()->entry().title == u"Webmail"_qs; }));

    // Delete: the question names the entry, "Cancel" keeps it, and so does
    // Return on no action.
    click(list->detail(), u"detailDelete"_qs);
    auto *question = openDialog(list, u"deleteEntryDialog"_qs);
    ASSERT_TRUE(question);
    EXPECT_EQ(child<QLabel>(question, u"questionText"_qs)->text(),
              u"Delete \"Webmail\"? This cannot be undone."_qs);
    EXPECT_TRUE(child<QPushButton>(question, u"questionNo"_qs)->isDefault());
    click(question, u"questionNo"_qs);
    // Gives a deletion that was started in spite of "Cancel" the chance to show before the entries
    // are counted.
    QApplication::processEvents();
    EXPECT_EQ(vault->entries().size(), 1);
    click(list->detail(), u"detailDelete"_qs);
    question = openDialog(list, u"deleteEntryDialog"_qs);
    click(question, u"questionYes"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return storedTitles().isEmpty(); }, std::chrono::seconds(120)));
    EXPECT_EQ(list->selectedId(), std::nullopt);
    EXPECT_EQ(child<QLabel>(list, u"vaultEmptyText"_qs)->text(), u"No entries yet"_qs);
}

// A new entry stays in its form until its save is known: a save that ends
// without an answer leaves the form open with everything typed, says that
// it may have been saved and lists nothing as saved (the list shows no
// failure of its own); saving again stores the entry once, whether the
// first save was lost or stored (its answer lost: the second meets a version
// conflict and merges by the entry's id).
TEST_F(ListFixture, ANewEntryStaysInItsFormUntilItsSaveIsKnown)
{
    for (const bool storedFirst : {false, true}) {
        SCOPED_TRACE(storedFirst ? "the first save stored, its answer lost" : "the first save lost");
        // The sign-in lasts from the first row to the second; only the list and the stored entry
        // are made anew.
        if (!auth->isUnlocked())
            unlock();
        open();
        click(list, u"addEntry"_qs);
        auto *form = openDialog<EntryForm>(list);
        ASSERT_TRUE(form);
        // Each row has a title of its own, so that an entry left over from the first row could not
        // pass for the second row's.
        const QString title = storedFirst ? u"Bank"_qs : u"Mail"_qs;
        child<QLineEdit>(form, u"entryTitle"_qs)->setText(title);
        child<QLineEdit>(form, u"entryPassword"_qs)->setText(u"s3cret"_qs);
        int dropped = 0;
        service.http().failWhere(
            [&](const testing::RecordedRequest &request) {
                // Only the first write of the vault is caught. The predicate stays installed for
                // the second save but lets it pass, since `dropped` is then 1.
                if (request.method != u"PUT"_qs || !request.path.endsWith(u"/vault"_qs) || dropped > 0)
                    return false;
                ++dropped;
                // Plays a save that was carried out before the connection broke: the sent data is
                // stored one version up. If the body expects version 0, the vault now stands at 1,
                // and a second save that still expects 0 meets the conflict.
                if (storedFirst) {
                    const halvo_base::Json body = halvo_base::Json::parse(request.body.toStdString());
                    service.setVault(kAna, QString::fromStdString(body.value("encryptedData", "")),
                                     body.value("expectedVersion", qint64(0)) + 1);
                }
                return true;
            },
            testing::ScriptedReply::dropped());
        click(form, u"entrySave"_qs);
        auto *failure = child<QLabel>(form, u"entryFailure"_qs);
        ASSERT_TRUE(testing::waitUntil([&] { return failure->isVisible(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(failure->text().contains(u"may have been saved"_qs)) << failure->text().toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(child<QLineEdit>(form, u"entryTitle"_qs)->text(), title);
        EXPECT_EQ(child<QLineEdit>(form, u"entryPassword"_qs)->text(), u"s3cret"_qs);
        EXPECT_TRUE(vault->entries().isEmpty()) << "listed as saved";
        EXPECT_FALSE(vault->error().has_value()) << "the list was replaced by a failure";

        // A closed form may be deleted at any time, and QPointer turns null when that happens. The
        // wait therefore accepts both a form that is gone and one that is only hidden.
        const QPointer<EntryForm> held(form);
        click(form, u"entrySave"_qs);
        ASSERT_TRUE(testing::waitUntil([&] { return !held || !held->isVisible(); }, std::chrono::seconds(60)));
        // The whole list is compared, so an entry stored twice would fail here as surely as a
        // missing one.
        ASSERT_TRUE(testing::waitUntil([&] { return storedTitles() == QStringList{title}; }, std::chrono::seconds(60)))
            << storedTitles().join(u", "_qs).toStdString();
        EXPECT_EQ(vault->entries().size(), 1);
        EXPECT_EQ(dropped, 1);
        // The predicate refers to this round's `dropped` and `storedFirst`, so it has to be
        // removed before they go out of scope.
        service.http().clearFailures();
        // The next row starts over with an empty vault.
        const QList<PasswordEntry> kept = vault->entries();
        ASSERT_TRUE(testing::runTask(vault->deleteEntry(kept.first().id, auth->unlockedKeys())));
        delete list;
        list = nullptr;
    }
}

// A click on a row opens its entry, and the end of the press still reaches
// the application's other filters: one that missed it (the long-press
// detector) would take the click for a hold.
TEST_F(ListFixture, ARowClickOpensItsEntryAndLeavesTheReleaseToTheApplication)
{
    struct ReleaseRecorder : QObject
    {
        int releases = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            releases += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
            // False passes the event on: the recorder counts without taking part in the click.
            return false;
        }
    } recorder;
    // Installed before the list exists. Qt runs the filter installed last first, so a filter that
    // the list adds to the application comes ahead of this one and could keep the release from it.
    qApp->installEventFilter(&recorder);
    unlock();
    seed({entry(u"a1"_qs, u"Alpha"_qs)});
    open();
    QWidget *alpha = row(u"a1"_qs);
    ASSERT_TRUE(alpha);
    QTest::mouseClick(alpha, Qt::LeftButton, {}, QPoint(8, 8));
    // At least one, not exactly one: a release that a widget does not accept is offered to its
    // parent too and passes the application's filters again.
    EXPECT_GE(recorder.releases, 1);
    EXPECT_TRUE(testing::waitUntil([&] { return list->selectedId() == std::optional<QString>(u"a1"_qs); }));
    qApp->removeEventFilter(&recorder);
}

TEST_F(ListFixture, LockButtonReloadsAutoLockKeepsAndAnotherAccountStartsAfresh)
{
    unlock();
    seed({entry(u"a1"_qs, u"Alpha"_qs), entry(u"b2"_qs, u"Beta"_qs)});
    open();
    EXPECT_EQ(count(), u"2 entries"_qs);
    child<QLineEdit>(list, u"entrySearch"_qs)->setText(u"alp"_qs);
    EXPECT_EQ(count(), u"1 entry"_qs);
    child<QLineEdit>(list, u"entrySearch"_qs)->setText(u"zzz"_qs);
    // A search without a hit has a text of its own and offers no button for a first entry, because
    // the vault is not empty.
    EXPECT_EQ(child<QLabel>(list, u"vaultEmptyText"_qs)->text(), u"No matching entries"_qs);
    EXPECT_FALSE(child<QWidget>(list, u"addFirstEntry"_qs)->isVisibleTo(list));
    child<QLineEdit>(list, u"entrySearch"_qs)->setText(u"alp"_qs);

    // A lock from elsewhere keeps entries and filter for the same account.
    auth->lock();
    // The view goes and the controllers stay, so a filter that reappears in the next list must
    // have been kept outside the view.
    delete list;
    unlock();
    // Counted after the unlock and before the list is built, so that only a load started by the
    // new list could change the number.
    const int loads = requestsTo(u"/vault"_qs);
    open();
    EXPECT_EQ(requestsTo(u"/vault"_qs), loads);
    EXPECT_EQ(child<QLineEdit>(list, u"entrySearch"_qs)->text(), u"alp"_qs);
    EXPECT_EQ(count(), u"1 entry"_qs);

    // Another account after such a lock sees its own (empty) vault.
    auth->lock();
    delete list;
    unlock(kBo, kBoPassword);
    open();
    // "alp" was still set when the first account was locked; it must not carry over to the second.
    EXPECT_EQ(child<QLineEdit>(list, u"entrySearch"_qs)->text(), QString());
    EXPECT_EQ(child<QLabel>(list, u"vaultEmptyText"_qs)->text(), u"No entries yet"_qs);
    EXPECT_TRUE(vault->entries().isEmpty());

    // The list's own lock forgets entries and filter: the next unlock loads.
    child<QLineEdit>(list, u"entrySearch"_qs)->setText(u"x"_qs);
    click(list, u"listLock"_qs);
    EXPECT_FALSE(auth->isUnlocked());
    EXPECT_FALSE(vault->vault().has_value());
    delete list;
    // Back to the first account. The controller was emptied by the lock button, so the two entries
    // can come only from a new load.
    unlock();
    open();
    EXPECT_EQ(child<QLineEdit>(list, u"entrySearch"_qs)->text(), QString());
    EXPECT_EQ(count(), u"2 entries"_qs);
}

TEST_F(ListFixture, LayoutBreaksAt720)
{
    unlock();
    // The second title starts with a small letter, so the "B" expected of its avatar at the end
    // shows that the initial is made a capital.
    seed({entry(u"a1"_qs, u"Alpha"_qs), entry(u"b2"_qs, u"beta"_qs)});
    // 720 is the narrowest width that shows list and detail side by side; at 719, further down,
    // the detail takes the place of the list.
    open(720);
    list->select(u"a1"_qs);
    QApplication::processEvents();
    EXPECT_FALSE(list->isNarrow());
    EXPECT_TRUE(child<QWidget>(list, u"entryList"_qs)->isVisibleTo(list));
    ASSERT_TRUE(list->detail());
    EXPECT_TRUE(row(u"a1"_qs)->property("selected").toBool());
    EXPECT_TRUE(child<QWidget>(list, u"entrySearch"_qs)->isVisibleTo(list));

    // The list is resized on its own: no layout ties it to the window, which keeps its 720.
    list->resize(719, 700);
    QApplication::processEvents();
    EXPECT_TRUE(list->isNarrow());
    EXPECT_FALSE(child<QWidget>(list, u"entryList"_qs)->isVisibleTo(list));
    EXPECT_TRUE(list->detail()->isVisibleTo(list));
    EXPECT_EQ(child<QLabel>(list, u"detailHeaderTitle"_qs)->text(), u"Alpha"_qs);
    EXPECT_TRUE(child<QWidget>(list, u"backToEntries"_qs)->isVisibleTo(list));
    click(list, u"backToEntries"_qs);
    QApplication::processEvents();
    EXPECT_TRUE(child<QWidget>(list, u"entryList"_qs)->isVisibleTo(list));
    EXPECT_TRUE(child<QWidget>(list, u"entrySearch"_qs)->isVisibleTo(list));
    // Narrow rows are never marked selected; the avatar shows the initial.
    list->select(std::nullopt);
    QApplication::processEvents();
    ASSERT_TRUE(row(u"b2"_qs));
    EXPECT_EQ(row(u"b2"_qs)->findChild<QLabel *>(u"entryAvatar"_qs)->text(), u"B"_qs);
}

TEST_F(ListFixture, AgeMarksFollowTheDaysSinceTheLastChange)
{
    unlock();
    // The ages stand on either side of both limits: 90 days has no mark and 91 is orange, 180 is
    // still orange and 181 is red. The fixture's clock does not run, so the ages are exact whole
    // days.
    seed({entry(u"d90"_qs, u"Ninety"_qs, 90), entry(u"d91"_qs, u"NinetyOne"_qs, 91),
          entry(u"d180"_qs, u"OneEighty"_qs, 180), entry(u"d181"_qs, u"OneEightyOne"_qs, 181)});
    open();
    struct Case
    {
        const char *id;
        const char *severity; // empty: no mark
        int days;
    };
    const Case cases[] = {{"d90", "", 90}, {"d91", "orange", 91}, {"d180", "orange", 180}, {"d181", "red", 181}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        QWidget *r = row(QString::fromLatin1(c.id));
        ASSERT_TRUE(r);
        QLabel *mark = r->findChild<QLabel *>(u"ageMark"_qs);
        if (!*c.severity) {
            EXPECT_FALSE(mark);
            continue;
        }
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->property("severity").toString(), QString::fromLatin1(c.severity));
        EXPECT_EQ(mark->toolTip(), u"Password is %1 days old"_qs.arg(c.days));
    }
    // Saving an old entry again stamps it new: the mark goes.
    list->select(u"d181"_qs);
    click(list->detail(), u"detailEdit"_qs);
    auto *form = openDialog<EntryForm>(list);
    click(form, u"entrySave"_qs);
    // The row is looked up again at each poll, because the save may rebuild it and leave an older
    // pointer dangling. A row that is not built at the moment counts as not ready.
    ASSERT_TRUE(testing::waitUntil([&] { return row(u"d181"_qs) && !row(u"d181"_qs)->findChild<QLabel *>(u"ageMark"_qs); }));
    // The detail's dates.
    EXPECT_EQ(entryDateText(VaultTime::parse(u"2024-03-05T09:07:00"_qs).value()), u"2024-03-05 09:07"_qs);
}

TEST_F(ListFixture, FailedLoadShowsRetryWhichLoadsAgain)
{
    unlock();
    seed({entry(u"a1"_qs, u"Alpha"_qs)});
    // seed() leaves the vault loaded, and a list that finds it loaded sends no request. Without
    // clear() the scripted failure would not be met.
    vault->clear();
    service.http().on(u"GET"_qs, u"/vault"_qs, testing::ScriptedReply::json(R"({"error":"storage offline"})", 500));
    window.resize(900, 600);
    // Built by hand, because the fixture's open() asserts that a vault has been loaded, which
    // cannot come true while the load fails.
    list = new VaultList(*vault, *auth, services(), &window);
    list->resize(window.size());
    window.show();
    ASSERT_TRUE(testing::waitUntil([&] { return vault->error().has_value(); }, std::chrono::seconds(120)));
    QApplication::processEvents();
    EXPECT_TRUE(child<QWidget>(list, u"vaultError"_qs)->isVisibleTo(list));
    // A failing server's own account stays in the log.
    EXPECT_EQ(child<QLabel>(list, u"vaultErrorText"_qs)->text(),
              u"Failed to load the vault.\nAn error occurred on the server."_qs);
    // Without the scripted route the service answers for itself again, so the retry finds the
    // seeded entry.
    service.http().clearRoutes();
    click(list, u"vaultRetry"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return vault->entries().size() == 1; }, std::chrono::seconds(120)));
    QApplication::processEvents();
    EXPECT_EQ(count(), u"1 entry"_qs);
}

// A refusal's reason is shown as it stands ("%2" included), as plain text;
// a reason that holds markup is not shown at all.
TEST_F(ListFixture, FailedLoadShowsARefusalsReasonPlainAndNeverMarkup)
{
    unlock();
    window.resize(900, 600);
    window.show();
    const QString refused = u"Failed to load the vault.\nThe service did not accept the input."_qs;
    // The first two reasons hold tags and are left out whole, which leaves the general sentence.
    // The third must come through unchanged, although a chain of QString::arg() calls would take
    // its "%2" and "%1" for places to fill.
    for (const auto &[outside, shown] :
         {std::pair{u"<b>x</b>"_qs, refused}, std::pair{u"<img src=\"file:///dev/zero\"> y"_qs, refused},
          std::pair{u"%2 %1 z"_qs, refused + u" The service gives as its reason: %2 %1 z"_qs}}) {
        SCOPED_TRACE(outside.toStdString());
        // Empties the controller, so that each row's list starts a load of its own and meets the
        // reply scripted for it.
        vault->clear();
        service.http().on(u"GET"_qs, u"/vault"_qs,
                          testing::ScriptedReply::json(QByteArray::fromStdString(halvo_base::Json{{"error", outside.toStdString()}}.dump()), 422));
        auto *list = new VaultList(*vault, *auth, services(), &window);
        list->resize(window.size());
        // The window is already on screen, and Qt keeps a child that is added later hidden until
        // it is shown itself.
        list->show();
        ASSERT_TRUE(testing::waitUntil([&] { return vault->error().has_value(); }, std::chrono::seconds(120)));
        QApplication::processEvents();
        auto *text = child<QLabel>(list, u"vaultErrorText"_qs);
        EXPECT_EQ(text->text(), shown);
        // Under QLabel's default format, a text that looks like markup would be rendered instead
        // of shown as typed.
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        delete list;
    }
}

// --- Settings ---

struct SettingsFixture : VaultScreenFixture
{
    QWidget window;
    PwdSettingsPage *page = nullptr;

    // Unlocks by itself, unlike the list fixture, so a test needs no step before it. On return the
    // page's first load has ended.
    void open()
    {
        unlock();
        window.resize(600, 700);
        page = new PwdSettingsPage(*auth, *vault, services(), &window);
        page->resize(window.size());
        window.show();
        ASSERT_TRUE(testing::waitUntil([&] { return !page->isLoading(); }));
        QApplication::processEvents();
    }
    // Takes whatever is not a GET, so the tests do not depend on the method with which the client
    // writes the policy.
    QList<testing::RecordedRequest> policyWrites()
    {
        QList<testing::RecordedRequest> out;
        for (const auto &r : service.http().requests())
            if (r.path == u"/auth/policy" && r.method != u"GET")
                out << r;
        return out;
    }
};

TEST_F(SettingsFixture, PolicyShowsDefaultsAndASwitchSendsOnlyItsKey)
{
    open();
    EXPECT_EQ(child<QLabel>(page, u"maxAgeValue"_qs)->text(), u"90 days"_qs);
    EXPECT_EQ(child<QLabel>(page, u"minLengthValue"_qs)->text(), u"12 characters"_qs);
    auto *symbols = child<QAbstractButton>(page, u"requireSymbols"_qs);
    ASSERT_TRUE(symbols);
    symbols->click();
    ASSERT_TRUE(testing::waitUntil([&] { return policyWrites().size() == 1 && !page->isLoading(); }));
    const auto body = nlohmann::ordered_json::parse(policyWrites().first().body.toStdString());
    // The whole body is compared, so any further key sent along with the changed one would fail
    // here.
    EXPECT_EQ(body, (nlohmann::ordered_json{{"requireSymbols", true}}));
    ASSERT_TRUE(testing::waitUntil([&] {
        // Looked up anew at each poll, since the page may rebuild its controls after a change.
        // findChild() is used because child() would record a failure for a control that is missing
        // only for a moment.
        auto *box = page->findChild<QAbstractButton *>(u"requireSymbols"_qs);
        return box && box->isChecked() && page->policy() && page->policy()->requireSymbols;
    }));

    // A number: 0 and letters do nothing, the current value sends nothing.
    halvo_log::runDetached(page->editNumber(u"maxAgeDays"_qs, u"Max Age (days)"_qs));
    QDialog *dialog = openDialog(page, u"editNumberDialog"_qs);
    ASSERT_TRUE(dialog);
    for (const QString &bad : {u"0"_qs, u"-3"_qs, u"abc"_qs}) {
        child<QLineEdit>(dialog, u"numberField"_qs)->setText(bad);
        click(dialog, u"saveNumber"_qs);
        EXPECT_TRUE(dialog->isVisible()) << bad.toStdString();
    }
    // 90 is the value already in force: the dialog accepts it, but the count of writes stays at
    // one.
    child<QLineEdit>(dialog, u"numberField"_qs)->setText(u"90"_qs);
    click(dialog, u"saveNumber"_qs);
    QApplication::processEvents();
    EXPECT_EQ(policyWrites().size(), 1);

    // A refused number stays in its dialog, which says why, as typed.
    const QString method = policyWrites().first().method;
    // The method is read from the write recorded above and scripted only now, so the refusal meets
    // the next change and not the earlier one.
    service.http().on(method, u"/auth/policy"_qs, testing::ScriptedReply::json(R"({"error":"locked"})", 409));
    halvo_log::runDetached(page->editNumber(u"maxAgeDays"_qs, u"Max Age (days)"_qs));
    QPointer<QDialog> again = openDialog(page, u"editNumberDialog"_qs);
    ASSERT_TRUE(again);
    child<QLineEdit>(again, u"numberField"_qs)->setText(u"30"_qs);
    click(again, u"saveNumber"_qs);
    auto *failure = child<QLabel>(again, u"numberFailure"_qs);
    // The wait also ends if the dialog goes away, and `failure` is not touched in that case. The
    // ASSERT after it then reports the loss in words.
    ASSERT_TRUE(testing::waitUntil([&] { return !again || failure->isVisible(); }));
    ASSERT_TRUE(again && again->isVisible()) << "the dialog went with the number typed";
    EXPECT_TRUE(failure->text().startsWith(u"Failed to update password policy"_qs)) << failure->text().toStdString();
    EXPECT_EQ(child<QLineEdit>(again, u"numberField"_qs)->text(), u"30"_qs);
    // The refused number was sent and counts as the second write; the unchanged 90 added none.
    EXPECT_EQ(policyWrites().size(), 2);
    click(again, u"cancelNumber"_qs);
}

// A change in place pressed again while it is on its way waits (its
// question included), and so do the page's other changes: a policy switch
// is not undone by the second flip, the second factor is not removed twice.
// Counted at the service.
TEST_F(SettingsFixture, AChangeOnItsWayTakesNoSecondPress)
{
    open();
    const struct
    {
        const char *name;
        QString button;
        QString path;
        std::function<bool()> done;
    } cases[] = {
        {"a policy switch", u"requireSymbols"_qs, u"/auth/policy"_qs,
         [&] { return !page->isLoading() && page->policy() && page->policy()->requireSymbols; }},
        {"the second factor's removal", u"totpDisableButton"_qs, u"/totp/disable"_qs,
         [&] { return MessageBar::current(page) && MessageBar::current(page)->text() == u"TOTP disabled"; }},
    };
    // Presses a button and says yes to the question if one opens, so both cases can share the same
    // steps. For the policy switch the loop finds no question. A failed ASSERT leaves only this
    // lambda, not the test.
    const auto press = [&](const QString &name) {
        auto *button = page->findChild<QAbstractButton *>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
        for (QDialog *question : page->findChildren<QDialog *>(u"disableTotpDialog"_qs)) {
            if (question->isVisible())
                click(question, u"questionYes"_qs);
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing::waitUntil([&] { return !page->isLoading(); }));
        const auto writes = [&] {
            const QList<testing::RecordedRequest> &all = service.http().requests();
            return std::count_if(all.begin(), all.end(), [&](const testing::RecordedRequest &r) {
                return r.path == c.path && r.method != u"GET";
            });
        };
        // The result is judged by the difference to this count, so that writes from before the
        // press do not matter.
        const auto before = writes();
        // The write is kept waiting at the service, so the second press is sure to fall while the
        // first is still on its way.
        service.http().holdWhere([&](const testing::RecordedRequest &r) { return r.path == c.path && r.method != u"GET"; });
        press(c.button);
        ASSERT_TRUE(testing::waitUntil([&] { return !service.http().held().isEmpty(); }));
        // Besides the pressed button, controls of the page's other changes are checked: one change
        // under way bars them too.
        for (const QString &name : {c.button, u"maxAgeValueEdit"_qs, u"totpDisableButton"_qs})
            EXPECT_FALSE(child<QWidget>(page, name)->isEnabled()) << name.toStdString();
        // Goes through the same steps as the first press, so a question that opened again would be
        // answered with yes and would show up as a second write.
        press(c.button);
        service.http().release();
        ASSERT_TRUE(testing::waitUntil(c.done));
        EXPECT_EQ(writes(), before + 1);
        // The controls come back only after the change has ended; the next row needs them enabled
        // for its first press.
        ASSERT_TRUE(testing::waitUntil([&] { return child<QWidget>(page, c.button)->isEnabled(); }));
    }
    EXPECT_EQ(nlohmann::ordered_json::parse(policyWrites().first().body.toStdString()),
              (nlohmann::ordered_json{{"requireSymbols", true}}));
}

TEST_F(SettingsFixture, EmailChangeFailureKeepsTheDialogOpen)
{
    open();
    halvo_log::runDetached(page->changeEmail());
    auto *dialog = openDialog<ChangeEmailDialog>(page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(child<QLineEdit>(dialog, u"newEmail"_qs)->text(), kAna);
    // "Save" waits for the password and says so.
    auto *save = child<QPushButton>(dialog, u"saveEmail"_qs);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), u"Enter your master password."_qs);
    child<QLineEdit>(dialog, u"newEmail"_qs)->setText(u"ana@new.org"_qs);
    child<QLineEdit>(dialog, u"currentPassword"_qs)->setText(u"not it"_qs);
    EXPECT_TRUE(save->isEnabled());
    // Lets the enabled button and the typed text settle, so that the baseline differs from the
    // later positions only by the failure message.
    QCoreApplication::processEvents();
    const auto places = testing::controlPlaces(dialog);
    // save() is run directly instead of by a click, so the test goes on only when the attempt has
    // ended.
    testing::runTask(dialog->save(), std::chrono::seconds(120));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->message(), QString::fromLatin1(ChangeEmailDialog::kFailureText));
    // The failure moves neither the fields nor the buttons under it.
    QCoreApplication::processEvents();
    EXPECT_EQ(testing::controlsMoved(places, testing::controlPlaces(dialog)), QStringList());
    EXPECT_EQ(child<QLineEdit>(dialog, u"newEmail"_qs)->text(), u"ana@new.org"_qs);
    EXPECT_EQ(auth->unlockedEmail(), kAna);

    // Only the password is typed again; the new address is the one that the dialog kept from the
    // failed try.
    child<QLineEdit>(dialog, u"currentPassword"_qs)->setText(kAnaPassword);
    testing::runTask(dialog->save(), std::chrono::seconds(120));
    EXPECT_EQ(auth->unlockedEmail(), u"ana@new.org"_qs);
    // The message comes from the page once the detached changeEmail() has gone on after the
    // dialog, which can be later than the end of save().
    ASSERT_TRUE(testing::waitUntil([&] { return MessageBar::current(page) != nullptr; }));
    EXPECT_EQ(MessageBar::current(page)->text(), u"Email changed successfully"_qs);
}

TEST_F(SettingsFixture, SetupStepsMoveWithoutServerCallsUntilConfirm)
{
    open();
    auto *dialog = new TotpSetupDialog(client, clipboard, page);
    // show() returns at once, so the test can work the dialog step by step.
    dialog->QDialog::show();
    testing::runTask(dialog->start());
    ASSERT_EQ(dialog->step(), TotpSetupDialog::SetupStep::showSecret);
    // The first step (ten recovery codes) stands whole where its screen
    // has the room: it does not scroll.
    auto *secret = dialog->findChild<QScrollArea *>();
    ASSERT_NE(secret, nullptr);
    // A scroll bar with a maximum of 0 has nothing to scroll. It is polled because the layout
    // settles only after the dialog is shown.
    EXPECT_TRUE(testing::waitUntil([&] { return secret->verticalScrollBar()->maximum() == 0; }))
        << secret->verticalScrollBar()->maximum() << " px to scroll in a dialog of " << dialog->height();
    // Counted after start(), so that whatever it sent is left out. The number must hold through
    // next, back, next and the refused short code.
    const int calls = requestsTo(u"/totp"_qs);
    EXPECT_EQ(child<QLabel>(dialog, u"setupSecret"_qs)->text(), u"JBFHX9CSUMMI2IFV"_qs);
    click(dialog, u"setupNext"_qs);
    EXPECT_EQ(dialog->step(), TotpSetupDialog::SetupStep::confirm);
    // Half a code, typed before going back, shows that the steps keep their content: it has to be
    // there again when the step returns.
    child<QLineEdit>(dialog, u"totpCode"_qs)->setText(u"12345"_qs);
    click(dialog, u"setupBack"_qs);
    EXPECT_EQ(dialog->step(), TotpSetupDialog::SetupStep::showSecret);
    click(dialog, u"setupNext"_qs);
    EXPECT_EQ(child<QLineEdit>(dialog, u"totpCode"_qs)->text(), u"12345"_qs);
    testing::runTask(dialog->confirm());
    EXPECT_EQ(requestsTo(u"/totp"_qs), calls);
    // The short code is not sent: the field says what it needs until edited.
    auto *codeError = child<QLabel>(dialog, u"setupCodeError"_qs);
    EXPECT_TRUE(codeError->isVisible());
    EXPECT_EQ(codeError->text(), u"Enter the 6-digit code from your authenticator app."_qs);
    // The key makes it "123456", which is six digits but has not been confirmed: the edit alone
    // takes the message away.
    QTest::keyClick(child<QLineEdit>(dialog, u"totpCode"_qs), Qt::Key_6);
    EXPECT_FALSE(codeError->isVisible());

    click(dialog, u"copySecret"_qs);
    EXPECT_EQ(clipboard->text(), u"JBFHX9CSUMMI2IFV"_qs);
    // Long enough to pass the field's own check, so here it is the confirmation that fails: the
    // dialog stays on its step and holds an error.
    child<QLineEdit>(dialog, u"totpCode"_qs)->setText(u"000000"_qs);
    testing::runTask(dialog->confirm());
    EXPECT_EQ(dialog->step(), TotpSetupDialog::SetupStep::confirm);
    EXPECT_TRUE(dialog->error().has_value());
    // Typed as a user types: what leaving would ask about until it is stored.
    child<QLineEdit>(dialog, u"totpCode"_qs)->clear();
    // QLineEdit counts itself as modified after key presses but not after setText(), so the code
    // is typed in.
    QTest::keyClicks(child<QLineEdit>(dialog, u"totpCode"_qs), service.totpCode(kAna));
    // Without this check the last line of the test would prove nothing, as it would also pass if
    // the typed code had not counted as work at all.
    ASSERT_TRUE(halvo_pluggable_ui::holdsUserWork(dialog));
    testing::runTask(dialog->confirm());
    EXPECT_EQ(dialog->step(), TotpSetupDialog::SetupStep::done);
    // Confirmed: the done step asks nothing about the code.
    EXPECT_FALSE(halvo_pluggable_ui::holdsUserWork(dialog));
}
