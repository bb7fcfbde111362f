/*
 * Drives the grants screens as real widgets against scripted back ends and checks both what they
 * show and what they send. The pending-grants tests run on a provider scripted in memory; the
 * permission, grant, create-dialog and audit tests go through GrantsAdminService and AuthApiClient
 * to a fake auth service whose recorded HTTP requests can be queried. Loads and decisions are
 * coroutines, so a test sets the script first, triggers the action, waits on a condition and only
 * then asserts. Fixtures and screens are changed step by step within a test, so its blocks depend
 * on their order.
 */
#include "grants_admin/plugins/grants_admin_plugins.h"
#include "grants_admin/services/grants_admin_service.h"
#include "grants_admin/views/audit_log_view.h"
#include "grants_admin/views/grant_create_dialog.h"
#include "grants_admin/views/grants_list_view.h"
#include "grants_admin/views/grants_widgets.h"
#include "grants_admin/views/pending_grants_screen.h"
#include "grants_admin/views/permissions_list_view.h"
#include "halvo_auth/services/auth_api_client.h"
#include "halvo_auth/services/biometric_service.h"
#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/error_dialog.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/fakes/fake_platform.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/fake_auth_service.h"
#include "testing/run_task.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCalendarWidget>
#include <QWheelEvent>
#include <qcoro/qcorotimer.h>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace grants_admin;
using halvo_base::Json;
using halvo_log_views::ErrorDialog;
using testing::FakeAuthService;
using testing::waitUntil;

namespace {

// A provider scripted per test: what it answers, what it was asked.
class ScriptedGrantsProvider final : public CredentialGrantsProvider
{
public:
    QCoro::Task<PendingGrantListing> listPending() override
    {
        // Counted before the sleep and the throw, so listCalls tells how many loads were started,
        // including those that fail or are dropped.
        ++listCalls;
        // With a zero delay nothing suspends, and the answer or the exception is ready as soon as
        // the call returns. The delay is read here, once per call: setting it back to zero right
        // after starting a load does not shorten that load.
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        // Thrown inside a coroutine, so the exception is kept in the task and comes out where the
        // caller awaits it, not at the call itself.
        if (listError)
            throw std::runtime_error(listError->toStdString());
        // A copy: the members stay as they are for the next call.
        co_return PendingGrantListing{pending, notListed};
    }
    bool hasUnlockedVault() const override { return unlocked; }
    // Records the attempt before it can throw, so `approved` also holds ids whose approval failed.
    // It does not take the grant out of `pending`: the reload after an approval shows the same
    // cards unless the test changes `pending` itself.
    QCoro::Task<void> approve(PendingCredentialGrant shown) override
    {
        approved.append(shown.grantId);
        if (actionError)
            throw std::runtime_error(actionError->toStdString());
        // Without a co_ keyword the body would be a plain function that has to return a task; this
        // line makes it a coroutine.
        co_return;
    }
    // Keeps the reason just as the screen passed it, so a test can tell a missing reason (nullopt)
    // from an empty string. As in approve, the call is recorded before an error is thrown and the
    // grant stays in `pending`.
    QCoro::Task<void> deny(QString grantId, std::optional<QString> reason) override
    {
        denied.append({grantId, reason});
        if (actionError)
            throw std::runtime_error(actionError->toStdString());
        co_return;
    }
    QCoro::Task<QList<DebugGrantCandidate>> debugListCandidates() override
    {
        QList<DebugGrantCandidate> answer = candidates;
        co_return answer;
    }
    // Answers with the text the screen puts behind "Test grant created: ". For the entry "Mail
    // server" and the field "password" it gives "Demo vault — Mail server / password (id=g9)"; the
    // vault name and the id are fixed and do not follow the candidate.
    QCoro::Task<QString> debugCreateTestGrant(DebugGrantCandidate candidate) override
    {
        testGrants.append(candidate.id);
        co_return u"Demo vault — "_qs + candidate.entryTitle + u" / "_qs + candidate.fieldName + u" (id=g9)"_qs;
    }

    QList<PendingCredentialGrant> pending;
    QList<DebugGrantCandidate> candidates;
    // While set, each listing throws this text; it stays in force until a test resets it.
    std::optional<QString> listError;
    // Shared by approve and deny. Listing and the test-grant calls ignore it, so a screen can
    // still reload while decisions fail.
    std::optional<QString> actionError;
    bool unlocked = true; // whether a vault is open
    QStringList notListed; // the vaults the listing could not read
    // Slows down listPending only; decisions answer at once.
    std::chrono::milliseconds delay{0};
    int listCalls = 0;
    QStringList approved;
    // Grant id and reason of each deny attempt, in the order they came in.
    QList<std::pair<QString, std::optional<QString>>> denied;
    QStringList testGrants;
};

// Builds a grant whose other values follow from the arguments: id "g1" gives entry "entry-g1", and
// the type picks the requester, one name for "agent" and another for anything else. The time is a
// fixed local one, 5 March 2024 15:07, which the card test expects as "Mar 5, 2024 3:07 PM". The
// values are positional, so their order has to match the members of PendingCredentialGrant.
PendingCredentialGrant samplePending(const QString &id, const QString &title, std::optional<QString> field,
                                     const QString &type, const QString &scope, std::optional<QString> reason = {})
{
    return PendingCredentialGrant{id,
                                  u"entry-"_qs + id,
                                  title,
                                  std::move(field),
                                  type,
                                  type == u"agent" ? u"claude-ops"_qs : u"kavra-app"_qs,
                                  scope,
                                  std::move(reason),
                                  halvo_base::localDateTime(QDate(2024, 3, 5), QTime(15, 7))};
}

// Searches the whole tree below root, dialogs parented into it included, but not root itself.
// isVisible() is true only if the ancestors are shown too, so widgets on hidden pages and in
// closed dialogs drop out. The default name is a null QString, which findChildren takes as any
// name. The result keeps the order of findChildren, and tests that index into rows rely on it.
template <typename T>
QList<T *> visibleIn(QWidget *root, const QString &name = {})
{
    QList<T *> out;
    for (T *widget : root->findChildren<T *>(name)) {
        if (widget->isVisible())
            out.append(widget);
    }
    return out;
}

// Polls until a matching widget is visible and returns the first one, or null when the wait runs
// out, so callers assert the result before using it. The search is repeated on each poll, because
// dialogs open only after a coroutine has got that far.
template <typename T>
T *waitForShown(QWidget *root, const QString &name = {})
{
    T *found = nullptr;
    const bool shown = waitUntil([&] {
        const QList<T *> visible = visibleIn<T>(root, name);
        found = visible.isEmpty() ? nullptr : visible.first();
        return found != nullptr;
    });
    return shown ? found : nullptr;
}

// ASSERT_TRUE works only in a void function and leaves only that function: for a null widget the
// test is marked as failed, but the caller carries on. The click is a real mouse event, so a
// disabled button ignores it; that is why tests wait for loads and decisions to end first.
void click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Writes a picture for people to look at; nothing compares it. The only check is that the file
// could be written, and a later shot with the same name replaces it.
void saveShot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // Lets a pending resize, layout and repaint take place, so that the picture shows the widget
    // in its new size.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name));
}

// Gives an empty text while no bar is up, so a wait for a certain message can poll this without a
// null check.
QString messageBarText(QWidget *anchor)
{
    auto *bar = halvo_pluggable_ui::MessageBar::current(anchor);
    return bar ? bar->text() : QString();
}

// A window showing one screen, as the shell would.
struct ScreenHost
{
    // The navigator is shown before it holds a screen, because visibleIn and the isVisible checks
    // find nothing in a window that is not on display.
    explicit ScreenHost(QSize size = {900, 640})
    {
        navigator.resize(size);
        navigator.show();
    }

    // Makes the screen current as well as adding it: beside an earlier screen, adding alone would
    // leave the new one hidden. It hands back the same typed pointer, so a test can create, show
    // and keep a screen in one statement.
    template <typename T>
    T *show(T *screen)
    {
        navigator.addWidget(screen);
        navigator.setCurrentWidget(screen);
        return screen;
    }

    halvo_pluggable_ui::RootNavigator navigator;
};

// Two grants chosen to differ wherever a card can differ: g1 comes from an agent, names a field
// and gives a reason; g2 comes from a session, covers the whole entry, has the scope "weekly" and
// no reason. Tests declare the fixture before the ScreenHost, so the screens are destroyed first,
// while the fakes they use still exist.
struct PendingFixture
{
    PendingFixture()
    {
        provider->pending = {
            samplePending(u"g1"_qs, u"Mail server"_qs, u"password"_qs, u"agent"_qs, u"once"_qs,
                          u"Deploy the nightly backup"_qs),
            samplePending(u"g2"_qs, u"Team wiki"_qs, std::nullopt, u"session"_qs, u"weekly"_qs),
        };
    }

    // Opens the screen and waits for the load it starts by itself, so on return listCalls is 1.
    // Whatever that first load should meet, such as a listError, has to be scripted before this
    // call. EXPECT is used because ASSERT cannot leave a function that returns a value.
    PendingGrantsScreen *open(ScreenHost &host)
    {
        auto *screen = host.show(new PendingGrantsScreen(provider, biometrics, platform.clipboard));
        EXPECT_TRUE(waitUntil([screen] { return !screen->isLoading(); }));
        return screen;
    }

    platform::FakePlatform platform;
    std::shared_ptr<ScriptedGrantsProvider> provider = std::make_shared<ScriptedGrantsProvider>();
    // Wraps the platform's fake, so `outcome` and `supported` set on platform.biometrics reach the
    // screen. It has to stay declared below `platform`, since members are initialised in the order
    // of declaration.
    std::shared_ptr<const halvo_auth::BiometricService> biometrics =
        std::make_shared<halvo_auth::BiometricService>(platform.biometrics);
};

// Finds a card by its grantId property, not by its position. Tests look it up again after each
// reload instead of keeping the pointer, as a reload may replace the cards.
QWidget *cardOf(QWidget *screen, const QString &grantId)
{
    for (QWidget *card : visibleIn<QWidget>(screen, u"pendingGrantCard"_qs)) {
        if (card->property("grantId").toString() == grantId)
            return card;
    }
    ADD_FAILURE() << "no card of " << grantId.toStdString();
    return nullptr;
}

} // namespace

// The two sample grants together cover both forms of each part of a card: title with and without a
// field, agent and other requester, reason given and missing, and two scope colours.
TEST(PendingGrantsScreen, ShowsEachGrantAsACard)
{
    PendingFixture fixture;
    ScreenHost host;
    PendingGrantsScreen *screen = fixture.open(host);

    QWidget *agentCard = cardOf(screen, u"g1"_qs);
    ASSERT_TRUE(agentCard);
    EXPECT_EQ(agentCard->findChild<QLabel *>(u"grantTitle"_qs)->text(), u"Mail server / password");
    EXPECT_TRUE(agentCard->findChild<QLabel *>(u"agentIcon"_qs));
    // The fixed local time of samplePending, 15:07, in twelve-hour form.
    EXPECT_EQ(agentCard->findChild<QLabel *>(u"requestedBy"_qs)->text(),
              u"Requested by agent claude-ops · Mar 5, 2024 3:07 PM");
    // The quotation marks are added by the card; the scripted reason has none.
    EXPECT_EQ(agentCard->findChild<QLabel *>(u"grantReason"_qs)->text(), u"\"Deploy the nightly backup\"");
    // The chip's colour can only be read from its style sheet. "once" has this blue, while the
    // scope "weekly" below gets a grey.
    EXPECT_TRUE(agentCard->findChild<QLabel *>(u"scopeChip"_qs)->styleSheet().contains(u"rgba(187,222,251,1)"));

    // Another kind of requester, the whole entry, a scope of its own.
    QWidget *sessionCard = cardOf(screen, u"g2"_qs);
    ASSERT_TRUE(sessionCard);
    EXPECT_EQ(sessionCard->findChild<QLabel *>(u"grantTitle"_qs)->text(), u"Team wiki");
    EXPECT_TRUE(sessionCard->findChild<QLabel *>(u"personIcon"_qs));
    // Without a reason the label is not created at all, so its absence is checked and not its
    // visibility.
    EXPECT_FALSE(sessionCard->findChild<QLabel *>(u"grantReason"_qs));
    EXPECT_EQ(sessionCard->findChild<QLabel *>(u"scopeChip"_qs)->text(), u"weekly");
    EXPECT_TRUE(sessionCard->findChild<QLabel *>(u"scopeChip"_qs)->styleSheet().contains(u"rgba(238,238,238,1)"));
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        host.navigator.resize(size);
        saveShot(&host.navigator, u"grants_pending_%1x%2.png"_qs.arg(size.width()).arg(size.height()));
    }
}

// One screen goes through its load states in turn: failed, empty, loading, reloaded by key,
// overtaken and deleted. The expected listCalls values add up over these blocks, so a load added
// in between shifts the later ones.
TEST(PendingGrantsScreen, LoadStatesAndTheirButtons)
{
    PendingFixture fixture;
    // Has to be set before the screen opens, because its first load starts with it.
    fixture.provider->listError = u"Vault unreachable"_qs;
    ScreenHost host;
    PendingGrantsScreen *screen = fixture.open(host);
    // A failed load: its text in place, no dialog.
    auto *state = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"pendingGrantsState"_qs);
    EXPECT_TRUE(state->isErrorShown());
    // The generic sentence, not the thrown "Vault unreachable". It is German because no page
    // language is set here; with the English page language the permissions list further down shows
    // the English one.
    EXPECT_EQ(state->errorText(), u"Ein unerwarteter Fehler ist aufgetreten.");
    // Gives a dialog that may still be queued the chance to open, so that finding none means
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleIn<ErrorDialog>(host.navigator.window()).isEmpty());

    // "Retry" loads again; an empty answer shows the empty state.
    fixture.provider->listError.reset();
    fixture.provider->pending.clear();
    click(screen->findChild<QPushButton *>(u"retryButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return state->isEmptyShown(); }));
    // The load on opening and the one by "Retry".
    EXPECT_EQ(fixture.provider->listCalls, 2);

    // While a load runs both toolbar buttons are off and the body shows it.
    fixture.provider->delay = std::chrono::milliseconds(100);
    // Started without waiting for its end, so the checks right below see the running state. They
    // need no wait because load() marks the screen as loading before it first suspends.
    halvo_log::runDetached(screen->load());
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(state->isLoadingShown());
    EXPECT_FALSE(screen->findChild<QToolButton *>(u"refreshPending"_qs)->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"createTestGrant"_qs)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(screen->findChild<QToolButton *>(u"refreshPending"_qs)->isEnabled());
    fixture.provider->delay = std::chrono::milliseconds(0);

    // F5 reloads.
    QTest::keyClick(screen, Qt::Key_F5);
    // Opening, "Retry" and the slow load made three calls, so the key press makes the fourth.
    ASSERT_TRUE(waitUntil([&] { return fixture.provider->listCalls == 4; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));

    // A slow load overtaken by a later one is dropped when it arrives.
    fixture.provider->delay = std::chrono::milliseconds(150);
    fixture.provider->pending = {samplePending(u"old"_qs, u"Old"_qs, std::nullopt, u"agent"_qs, u"once"_qs)};
    halvo_log::runDetached(screen->load());
    fixture.provider->delay = std::chrono::milliseconds(0);
    fixture.provider->pending = {samplePending(u"new"_qs, u"New"_qs, std::nullopt, u"agent"_qs, u"once"_qs)};
    halvo_log::runDetached(screen->load());
    // Both answers are in: the slow one was dropped.
    ASSERT_TRUE(waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
    ASSERT_EQ(screen->grants().size(), 1);
    EXPECT_EQ(screen->grants().first().grantId, u"new");

    // A load still running when the screen goes is dropped safely.
    fixture.provider->delay = std::chrono::milliseconds(50);
    halvo_log::runDetached(screen->load());
    // The load is still asleep in the provider and ends after the screen is gone. Deleting a child
    // widget also takes it out of its parent, so the host does not delete it a second time.
    delete screen;
    // The count of unfinished loads is not tied to a screen, so the end of the load can be awaited
    // although the widget no longer exists.
    ASSERT_TRUE(waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
}

// A vault that could not be read beside one that answered is named over the
// list, also over an empty one; the next load that reads every vault takes
// the line away, and so does a load that fails as a whole.
TEST(PendingGrantsScreen, AVaultThatCouldNotBeReadIsNamed)
{
    PendingFixture fixture;
    fixture.provider->pending.clear();
    // Combined with an empty list: the screen has to show the empty state and the warning line at
    // the same time.
    fixture.provider->notListed = {u"Team"_qs};
    ScreenHost host;
    PendingGrantsScreen *screen = fixture.open(host);
    auto *state = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"pendingGrantsState"_qs);
    auto *line = screen->findChild<QLabel *>(u"vaultsNotListed"_qs);
    ASSERT_TRUE(line);
    ASSERT_TRUE(waitUntil([&] { return state->isEmptyShown(); }));
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(line));
    EXPECT_EQ(line->text(), u"The vault \u201CTeam\u201D could not be reached: its pending grants are not shown."_qs);

    fixture.provider->notListed = {u"Team"_qs, u"Down"_qs};
    halvo_log::runDetached(screen->load());
    // The line is already visible from the first load, so the wait is for the new name and not for
    // visibility.
    ASSERT_TRUE(waitUntil([&] { return line->text().contains(u"Down"_qs); }));
    // With more than one vault the wording turns to the plural and the names are joined by commas
    // in the order given.
    EXPECT_TRUE(line->text().startsWith(u"The vaults \u201CTeam\u201D, \u201CDown\u201D"_qs));

    fixture.provider->listError = u"Vault unreachable"_qs;
    halvo_log::runDetached(screen->load());
    ASSERT_TRUE(waitUntil([&] { return state->isErrorShown(); }));
    // notListed still names two vaults here, but a load that throws brings no listing, so there is
    // nothing to name.
    EXPECT_FALSE(line->isVisible());

    fixture.provider->listError.reset();
    // The line has to be back on screen first; otherwise its absence after the last load could be
    // left over from the failed one.
    fixture.provider->notListed = {u"Team"_qs};
    halvo_log::runDetached(screen->load());
    ASSERT_TRUE(waitUntil([&] { return line->isVisible(); }));
    fixture.provider->notListed.clear();
    halvo_log::runDetached(screen->load());
    ASSERT_TRUE(waitUntil([&] { return !line->isVisible(); }));
}

// Walks through the ways an approval can be confirmed: biometrics refused, biometrics confirmed,
// no biometrics with a dialog as the fallback, and last a confirmed approval that the provider
// rejects.
TEST(PendingGrantsScreen, ApprovalNeedsTheOwnersConfirmation)
{
    PendingFixture fixture;
    ScreenHost host;
    PendingGrantsScreen *screen = fixture.open(host);

    // Biometrics refused: nothing is sent, nothing shown, no dialog.
    fixture.platform.biometrics->outcome = platform::FakeBiometrics::Outcome::Refuse;
    // runTask returns when the approval has run to its end, so the checks that nothing was sent
    // need no wait.
    testing::runTask(screen->approve(fixture.provider->pending.first()));
    EXPECT_TRUE(fixture.provider->approved.isEmpty());
    EXPECT_TRUE(visibleIn<QDialog>(host.navigator.window()).isEmpty());
    // The prompt was shown even though it was refused, and it names both the entry and the field.
    EXPECT_EQ(fixture.platform.biometrics->reasons, QStringList{u"Approve access to Mail server / password"_qs});

    // Confirmed: approved, told, loaded again.
    fixture.platform.biometrics->outcome = platform::FakeBiometrics::Outcome::Confirm;
    const int loads = fixture.provider->listCalls;
    click(cardOf(screen, u"g1"_qs)->findChild<QPushButton *>(u"approveGrant"_qs));
    // Approval comes before the reload, so once a new listing has started the provider has already
    // recorded the grant.
    ASSERT_TRUE(waitUntil([&] { return fixture.provider->listCalls > loads; }));
    // Exactly one id: the refused attempt above left no trace.
    EXPECT_EQ(fixture.provider->approved, QStringList{u"g1"_qs});
    EXPECT_EQ(messageBarText(screen), u"Approved: Mail server");
    EXPECT_TRUE(visibleIn<QDialog>(host.navigator.window()).isEmpty());

    // The approve button shows a fingerprint only while a biometric check confirms.
    const auto showsFingerprint = [&](const QString &grantId) {
        // An icon carries no name that could be read back, so the button's picture is compared
        // with a freshly drawn one. Both have to use the same glyph, ink and size of 18. The
        // comparison goes through QImage because QPixmap has no equality operator.
        const QPushButton *approve = cardOf(screen, grantId)->findChild<QPushButton *>(u"approveGrant"_qs);
        const QColor ink = halvo_pluggable_ui::shellScheme().onPrimary;
        return approve->icon().pixmap(18, 18).toImage()
               == halvo_pluggable_ui::materialQIcon(halvo_pluggable_ui::MaterialIcon("fingerprint"), ink, 18).pixmap(18, 18).toImage();
    };
    // The cards are looked up only after the reload has ended, as it may replace them.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(showsFingerprint(u"g2"_qs));

    // No biometrics on the device: no fingerprint; a dialog asks, with Cancel
    // as its default: Return or dismissing it approves nothing.
    fixture.platform.biometrics->supported = false;
    // Cleared so that "nothing approved" can be checked as an empty list from here on.
    fixture.provider->approved.clear();
    testing::runTask(screen->load());
    EXPECT_FALSE(showsFingerprint(u"g2"_qs));
    click(cardOf(screen, u"g2"_qs)->findChild<QPushButton *>(u"approveGrant"_qs));
    auto *dialog = waitForShown<QDialog>(host.navigator.window(), u"gatewayConfirm"_qs);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"Approve grant?");
    EXPECT_EQ(dialog->findChild<QLabel *>(u"confirmText"_qs)->text(),
              u"Biometric confirmation unavailable. Confirm approval of access to Team wiki?");
    saveShot(dialog, u"grants_pending_confirm.png"_qs);
    // The dialog may delete itself on closing. The QPointer then turns null, which counts as
    // closed below.
    QPointer<QDialog> first(dialog);
    // Goes to the widget with the focus, as a real key press would. If the dialog has none, as can
    // happen when its window is not active, the key goes to the dialog itself.
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
    // There is no event to wait for when nothing should happen. Letting pending events run out
    // first gives a wrongly sent approval time to show up.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(fixture.provider->approved.isEmpty());
    click(cardOf(screen, u"g2"_qs)->findChild<QPushButton *>(u"approveGrant"_qs));
    dialog = waitForShown<QDialog>(host.navigator.window(), u"gatewayConfirm"_qs);
    ASSERT_TRUE(dialog);
    // The same path as closing the dialog with Escape.
    dialog->reject();
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(fixture.provider->approved.isEmpty());
    click(cardOf(screen, u"g2"_qs)->findChild<QPushButton *>(u"approveGrant"_qs));
    dialog = waitForShown<QDialog>(host.navigator.window(), u"gatewayConfirm"_qs);
    ASSERT_TRUE(dialog);
    click(dialog->findChild<QPushButton *>(u"confirmAction"_qs));
    ASSERT_TRUE(waitUntil([&] { return fixture.provider->approved == QStringList{u"g2"_qs}; }));

    // A failed approval keeps the list and shows the error with its code.
    fixture.provider->actionError = u"Grant not found in any unlocked vault — unlock first."_qs;
    // With the biometric check back, the approval reaches the provider without a dialog, and the
    // failure comes from there.
    fixture.platform.biometrics->supported = true;
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    const int before = fixture.provider->listCalls;
    click(cardOf(screen, u"g1"_qs)->findChild<QPushButton *>(u"approveGrant"_qs));
    auto *error = waitForShown<ErrorDialog>(host.navigator.window());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->details().contains(u"Approve failed for \"Mail server\""));
    EXPECT_TRUE(error->details().contains(u"grants_admin.approve"));
    EXPECT_TRUE(error->details().contains(u"Grant not found in any unlocked vault"));
    // A failed approval starts no reload; the cards on screen are still those of the last listing.
    EXPECT_EQ(fixture.provider->listCalls, before);
    // Still two, though g2 was approved above: the scripted provider does not drop decided grants.
    EXPECT_EQ(screen->grants().size(), 2);
    error->reject();
}

TEST(PendingGrantsScreen, PullToRefreshAndWhatAnEmptyListSays)
{
    PendingFixture fixture;
    ScreenHost host;
    int opened = 0;
    // Built by hand because the fixture's open() does not pass the callback that runs when the
    // user asks for the vaults.
    auto *screen = host.show(new PendingGrantsScreen(fixture.provider, fixture.biometrics, fixture.platform.clipboard,
                                                     nullptr, [&] { ++opened; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    auto *state = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"pendingGrantsState"_qs);
    ASSERT_TRUE(state);

    // Two wheel notches up at the top pull the list, as in the other grants views.
    QAbstractScrollArea *list = nullptr;
    // Climbs from the named widget to the nearest scroll area, starting with the widget itself, so
    // it does not matter whether the name sits on the list or on something inside it.
    for (QWidget *w = screen->findChild<QWidget *>(u"pendingGrants"_qs); w && !list; w = w->parentWidget())
        list = qobject_cast<QAbstractScrollArea *>(w);
    ASSERT_TRUE(list);
    const int loads = fixture.provider->listCalls;
    for (int i = 0; i < 2; ++i) {
        // An angle delta of 120 is one notch of a common wheel, and a positive one scrolls up. It
        // is sent to the viewport, which is where a scroll area receives its wheel events.
        QWheelEvent wheel(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
    }
    // Both halves are needed: "not loading" is also true before the reload begins, and a higher
    // call count is also true while it still runs.
    ASSERT_TRUE(waitUntil([&] { return fixture.provider->listCalls > loads && !screen->isLoading(); }));

    // Collects the visible texts of both the empty and the locked state, so a comparison with a
    // list of one also shows that the other text is not on screen.
    const auto shownTexts = [&] {
        QStringList out;
        for (QLabel *label : visibleIn<QLabel>(screen)) {
            if (label->objectName() == u"emptyText" || label->objectName() == u"vaultsLockedText")
                out << label->text();
        }
        return out;
    };
    // Approving the last grant leaves the empty state, with its text.
    fixture.provider->pending = {fixture.provider->pending.first()};
    auto *refresh = screen->findChild<QToolButton *>(u"refreshPending"_qs);
    click(refresh);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->grants().size() == 1; }));
    // F5 with the focus on a card reloads too (the list and the screen both bind it).
    QPushButton *approve = cardOf(screen, u"g1"_qs)->findChild<QPushButton *>(u"approveGrant"_qs);
    approve->setFocus();
    const int beforeKey = fixture.provider->listCalls;
    QTest::keyClick(approve, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return fixture.provider->listCalls > beforeKey && !screen->isLoading(); }));
    // The provider does not remove approved grants, so the list is emptied before the click; the
    // reload after the approval then finds nothing left.
    fixture.provider->pending.clear();
    click(cardOf(screen, u"g1"_qs)->findChild<QPushButton *>(u"approveGrant"_qs));
    ASSERT_TRUE(waitUntil([&] { return state->isEmptyShown(); }));
    EXPECT_EQ(shownTexts(), QStringList{u"No pending grants."_qs});

    // No vault unlocked: "no grants" would be wrong; the screen says what
    // to do and leads to the vaults.
    fixture.provider->unlocked = false;
    click(refresh);
    // The locked state is a page of its own inside the load state view, so it is recognised by the
    // name of the current page.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && state->currentWidget()->objectName() == u"vaultsLockedState"; }));
    EXPECT_EQ(shownTexts(),
              QStringList{u"No vault is unlocked. Unlock a vault to see the credential grants that wait on it."_qs});
    saveShot(&host.navigator, u"grants_pending_locked.png"_qs);
    click(screen->findChild<QPushButton *>(u"openVaults"_qs));
    // Counted, not just flagged, so that a click calling back twice would show.
    EXPECT_EQ(opened, 1);

    fixture.provider->unlocked = true;
    click(refresh);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && state->isEmptyShown(); }));
    EXPECT_EQ(shownTexts(), QStringList{u"No pending grants."_qs});
}

TEST(PendingGrantsScreen, DenyTrimsTheReasonAndCancelSendsNothing)
{
    PendingFixture fixture;
    ScreenHost host;
    PendingGrantsScreen *screen = fixture.open(host);
    struct Case
    {
        const char *typed;
        bool confirm;
        // Two levels of optional: the outer one tells whether a call is expected, the inner one
        // the reason it should carry. Plain nullopt means no call at all; an empty
        // std::optional<QString> means a call without a reason.
        std::optional<std::optional<QString>> sent; // nothing: no call at all
    };
    // "  too risky \n" has to arrive as "too risky". Text of blanks only, or none, is trimmed to
    // nothing and has to arrive as no reason, not as an empty string. The cancelled case must not
    // reach the provider whatever was typed.
    const Case cases[] = {
        {"  too risky \n", true, std::optional<QString>(u"too risky"_qs)},
        {"   \n ", true, std::optional<QString>()},
        {"", true, std::optional<QString>()},
        {"never mind", false, std::nullopt},
    };
    for (const Case &c : cases) {
        fixture.provider->denied.clear();
        // The cards' buttons wait while a decision runs.
        ASSERT_TRUE(waitUntil([&] {
            return !screen->isLoading() && cardOf(screen, u"g1"_qs)->findChild<QPushButton *>(u"denyGrant"_qs)->isEnabled();
        }));
        click(cardOf(screen, u"g1"_qs)->findChild<QPushButton *>(u"denyGrant"_qs));
        auto *dialog = waitForShown<QDialog>(host.navigator.window(), u"denyDialog"_qs);
        ASSERT_TRUE(dialog) << c.typed;
        EXPECT_EQ(dialog->windowTitle(), u"Deny access to Mail server");
        dialog->findChild<QPlainTextEdit *>(u"denyReason"_qs)->setPlainText(QString::fromUtf8(c.typed));
        // The string_view compares the characters; == on two char pointers would compare
        // addresses.
        if (std::string_view(c.typed) == "   \n ")
            saveShot(dialog, u"grants_pending_deny.png"_qs);
        click(dialog->findChild<QPushButton *>(c.confirm ? u"denyConfirm"_qs : u"denyCancel"_qs));
        if (!c.sent) {
            // Cancelling gives nothing to wait for, so pending events run first and the empty list
            // is checked afterwards.
            ASSERT_TRUE(testing::drainEvents());
            EXPECT_TRUE(fixture.provider->denied.isEmpty()) << c.typed;
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !fixture.provider->denied.isEmpty(); })) << c.typed;
        EXPECT_EQ(fixture.provider->denied.first().first, u"g1");
        EXPECT_EQ(fixture.provider->denied.first().second, *c.sent) << c.typed;
        // Denied, the dialog closes and the screen says so.
        QPointer<QDialog> shown(dialog);
        EXPECT_TRUE(waitUntil([&] { return (!shown || !shown->isVisible()) && messageBarText(screen) == u"Denied: Mail server"; }));
    }

    // A failed deny stays in its dialog, which says why, with the reason
    // typed; the list keeps the grant.
    fixture.provider->actionError = u"Grant not found in any unlocked vault — unlock first."_qs;
    fixture.provider->denied.clear();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    click(cardOf(screen, u"g1"_qs)->findChild<QPushButton *>(u"denyGrant"_qs));
    QPointer<QDialog> dialog = waitForShown<QDialog>(host.navigator.window(), u"denyDialog"_qs);
    ASSERT_TRUE(dialog);
    dialog->findChild<QPlainTextEdit *>(u"denyReason"_qs)->setPlainText(u"outside hours"_qs);
    click(dialog->findChild<QPushButton *>(u"denyConfirm"_qs));
    // The provider records a denial before it throws, so the attempt is visible here although it
    // fails.
    ASSERT_TRUE(waitUntil([&] { return !fixture.provider->denied.isEmpty(); }));
    auto *failure = dialog ? dialog->findChild<QLabel *>(u"saveFailure"_qs) : nullptr;
    // The label is a child of the dialog and goes with it, so the dialog is tested first and the
    // label is not touched once the dialog is gone. The next check then tells which of the two
    // ended the wait.
    ASSERT_TRUE(waitUntil([&] { return !dialog || failure->isVisible(); }));
    ASSERT_TRUE(dialog && dialog->isVisible()) << "the dialog went with the typed reason";
    EXPECT_TRUE(failure->text().startsWith(u"Deny failed for \"Mail server\""_qs)) << failure->text().toStdString();
    EXPECT_EQ(dialog->findChild<QPlainTextEdit *>(u"denyReason"_qs)->toPlainText(), u"outside hours"_qs);
    EXPECT_EQ(screen->grants().size(), 2);
    click(dialog->findChild<QPushButton *>(u"denyCancel"_qs));
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

// The number of candidates decides the path: none gives a hint, one is requested straight away,
// several open a picker.
TEST(PendingGrantsScreen, TestGrantWithNoneOneOrSeveralCandidates)
{
    PendingFixture fixture;
    ScreenHost host;
    PendingGrantsScreen *screen = fixture.open(host);

    // None: only the hint.
    testing::runTask(screen->createTestGrant());
    EXPECT_EQ(messageBarText(screen), u"No unlocked vault with an entry + field — unlock one under Security first.");
    EXPECT_TRUE(fixture.provider->testGrants.isEmpty());

    // One: requested without asking.
    fixture.provider->candidates = {{u"v1|e1|password"_qs, u"Demo vault"_qs, u"Mail server"_qs, u"password"_qs}};
    const int loads = fixture.provider->listCalls;
    testing::runTask(screen->createTestGrant());
    // The request carries the id of the candidate; the texts serve only for display.
    EXPECT_EQ(fixture.provider->testGrants, QStringList{u"v1|e1|password"_qs});
    EXPECT_EQ(messageBarText(screen), u"Test grant created: Demo vault — Mail server / password (id=g9)");
    ASSERT_TRUE(waitUntil([&] { return fixture.provider->listCalls > loads; }));

    // Several: the picker; cancelling it requests nothing, a row picks.
    fixture.provider->candidates.append({u"v1|e2|token"_qs, u"Team vault"_qs, u"CI"_qs, u"token"_qs});
    fixture.provider->testGrants.clear();
    // Cancelling comes first, while testGrants is still empty, so a request sent by mistake would
    // be seen before the second round really picks.
    for (const bool pick : {false, true}) {
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        click(screen->findChild<QPushButton *>(u"createTestGrant"_qs));
        auto *picker = waitForShown<QDialog>(host.navigator.window(), u"testGrantPicker"_qs);
        ASSERT_TRUE(picker);
        auto *list = picker->findChild<QListWidget *>(u"candidateList"_qs);
        ASSERT_EQ(list->count(), 2);
        // Entry and field on the first line, the vault below, so equal entries of two vaults can
        // be told apart.
        EXPECT_EQ(list->item(1)->text(), u"CI / token\nTeam vault");
        if (!pick) {
            saveShot(picker, u"grants_pending_picker.png"_qs);
            picker->reject();
            ASSERT_TRUE(testing::drainEvents());
            EXPECT_TRUE(fixture.provider->testGrants.isEmpty());
            continue;
        }
        click(list->viewport());
        // List items are not widgets, so the click goes to the viewport, at the middle of the
        // second row's rectangle, which is in viewport coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        ASSERT_TRUE(waitUntil([&] { return !fixture.provider->testGrants.isEmpty(); }));
        EXPECT_EQ(fixture.provider->testGrants, QStringList{u"v1|e2|token"_qs});
    }
}

TEST(PendingGrantsScreen, WithoutAProviderSaysSo)
{
    platform::FakePlatform platform;
    ScreenHost host;
    auto *screen = host.show(new PendingGrantsScreen(nullptr, nullptr, platform.clipboard));
    auto *state = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"pendingGrantsState"_qs);
    // Checked without a wait: with no provider there is nothing to load, and the error is in place
    // once the screen is shown.
    EXPECT_TRUE(state->isErrorShown());
    EXPECT_TRUE(state->errorText().contains(u"no password vault service is connected"));
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"createTestGrant"_qs)->isEnabled());
    QCoreApplication::processEvents();
    // The button exists in the state view but stays hidden, as loading again without a provider
    // could not succeed.
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"retryButton"_qs)->isVisible());
}

namespace {

// A signed-in user, seven permissions and three grants on the fake auth service. Each permission
// has a tier of its own, and the tests address rows in this order: row 0 is complete, row 1 has no
// service, row 2 has no description and row 6 has an unknown tier. Declare the fixture before the
// ScreenHost, so that it outlives the screens.
struct AuthFixture
{
    AuthFixture()
    {
        auth.addUser(u"ada@example.org"_qs, u"pw-1"_qs, u"Ada"_qs, u"user-ada"_qs);
        token = auth.issueToken(u"ada@example.org"_qs);
        auth.addPermission(u"halvo.logs.read"_qs, u"public"_qs, u"Read the central log"_qs, u"halvo-log"_qs);
        auth.addPermission(u"halvo.kavra.admin"_qs, u"authenticated"_qs, u"Administer the fleet"_qs);
        auth.addPermission(u"halvo.vault.share"_qs, u"allowlisted"_qs, QString(), u"halvo-vault"_qs);
        auth.addPermission(u"halvo.billing.view"_qs, u"confidential"_qs,
                           u"See invoices, payment methods and the monthly usage of every team in the "
                           "organisation, including the numbers that finance has not published yet"_qs,
                           u"billing"_qs);
        auth.addPermission(u"halvo.keys.rotate"_qs, u"fresh_auth"_qs, u"Rotate service keys"_qs, u"halvo-auth"_qs);
        auth.addPermission(u"halvo.root"_qs, u"strict_fresh_auth"_qs, u"Everything"_qs);
        auth.addPermission(u"halvo.labs"_qs, u"experimental"_qs, u"A tier the client does not know"_qs);
        activeGrant = auth.addGrant(u"halvo.logs.read"_qs, u"email"_qs, u"ada@example.org"_qs);
        // Expired two days ago but not revoked. With the active grant above and the revoked one
        // below, there is one of each state.
        auth.addGrant(u"halvo.logs.read"_qs, u"domain"_qs, u"example.org"_qs,
                      QDateTime::currentDateTimeUtc().addDays(-2));
        revokedGrant = auth.addGrant(u"halvo.kavra.admin"_qs, u"role"_qs, u"admin"_qs);
        auth.revoke(revokedGrant);
        // Drops whatever the setup left in the record, so tests see only the requests their
        // screens send.
        auth.http().clearRequests();
    }

    // Makes a service that gets its token through a callback. Signed out, the callback yields
    // nothing and the screens fail before a request goes out. The lambda keeps a pointer to the
    // fixture, so the service must not be used after the fixture is gone.
    std::shared_ptr<const GrantsAdminService> makeService(bool signedIn = true)
    {
        return std::make_shared<GrantsAdminService>(client, [this, signedIn] {
            return signedIn ? std::optional<QString>(token) : std::nullopt;
        });
    }

    // Matches the path exactly. The query is recorded separately, so "/grants" finds filtered
    // listings as well, but not "/grants/" followed by an id.
    QList<testing::RecordedRequest> requests(const QString &method, const QString &path) const
    {
        QList<testing::RecordedRequest> out;
        for (const auto &request : auth.http().requests()) {
            if (request.method == method && request.path == path)
                out.append(request);
        }
        return out;
    }

    platform::FakePlatform platform;
    FakeAuthService auth;
    // Has to stay declared below `auth`, whose address it reads while the members are initialised.
    std::shared_ptr<const halvo_auth::AuthApiClient> client =
        std::make_shared<halvo_auth::AuthApiClient>(auth.baseUrl().toString());
    QString token;
    QString activeGrant;
    QString revokedGrant;
};

} // namespace

TEST(PermissionsBrowser, ListsTheRegistryAndOpensTheGrantsOfAPermission)
{
    AuthFixture fixture;
    ScreenHost host({1280, 800});
    // Biometrics and the grants provider are null because this test only builds the permissions
    // view, which works on the service.
    auto artefact = GrantsAdminPlugins::asArtefact(nullptr, nullptr, fixture.makeService(), fixture.platform.clipboard);
    halvo_pluggable_ui::ProviderContainer providers;
    QWidget *view = artefact->views().value(u"permissions-browser"_qs)({providers, nullptr}, {});
    host.show(view);
    // The entry hands out a plain QWidget; the cast proves that the right kind of view stands
    // behind it.
    auto *list = qobject_cast<PermissionsListView *>(view);
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }));
    ASSERT_EQ(list->permissions().size(), 7);
    const auto rows = visibleIn<halvo_pluggable_ui::ListTile>(view, u"permissionRow"_qs);
    ASSERT_EQ(rows.size(), 7);
    // No description: no subtitle; no service: the tier pill alone.
    EXPECT_FALSE(rows.at(2)->subtitle() && rows.at(2)->subtitle()->isVisible());
    EXPECT_EQ(rows.at(1)->findChildren<QLabel *>(u"serviceChip"_qs).size(), 0);
    EXPECT_EQ(rows.at(0)->findChild<QLabel *>(u"serviceChip"_qs)->text(), u"halvo-log");
    // Tier colours: green at 12 % fill and 40 % border; an unknown tier neutral.
    const QString green = rows.at(0)->findChild<QLabel *>(u"tierPill"_qs)->styleSheet();
    EXPECT_TRUE(green.contains(u"color: rgba(76,175,80,1)")) << green.toStdString();
    // Matched by its beginning because 12 % does not come out as a round number: kept in QColor's
    // 16 bits, it is 7864/65535, about 0.119997. The 40 % of the border is 26214/65535, exactly
    // 0.4.
    EXPECT_TRUE(green.contains(u"background-color: rgba(76,175,80,0.1199")) << green.toStdString();
    EXPECT_TRUE(green.contains(u"border: 1px solid rgba(76,175,80,0.4")) << green.toStdString();
    EXPECT_FALSE(rows.at(6)->findChild<QLabel *>(u"tierPill"_qs)->styleSheet().contains(u"rgba(76,175,80"));
    saveShot(&host.navigator, u"grants_permissions_1280x800.png"_qs);
    host.navigator.resize(800, 600);
    saveShot(&host.navigator, u"grants_permissions_800x600.png"_qs);

    // A click opens the grants of that permission on a page of its own.
    fixture.auth.http().clearRequests();
    click(rows.at(0));
    // No wait needed: the page is pushed while the click is being handled, and only its content
    // loads later.
    ASSERT_EQ(host.navigator.count(), 2);
    QWidget *page = host.navigator.currentWidget();
    auto *grants = page->findChild<GrantsListView *>();
    ASSERT_TRUE(grants);
    EXPECT_EQ(grants->permissionFilter()->text(), u"halvo.logs.read");
    ASSERT_TRUE(waitUntil([&] { return !grants->isLoading(); }));
    // The record was cleared before the click, so this one request belongs to the new page: it
    // loads once, already with the filter.
    ASSERT_EQ(fixture.requests(u"GET"_qs, u"/grants"_qs).size(), 1);
    EXPECT_EQ(fixture.requests(u"GET"_qs, u"/grants"_qs).first().rawQuery, u"permission=halvo.logs.read");
    // The active and the expired grant of this permission; the revoked one belongs to another
    // permission.
    EXPECT_EQ(grants->grants().size(), 2);
    host.navigator.resize(1280, 800);
    saveShot(&host.navigator, u"grants_drilldown_1280x800.png"_qs);
    host.navigator.resize(800, 600);
    saveShot(&host.navigator, u"grants_drilldown_800x600.png"_qs);
}

// On its English page (as the plug-in shows it) a list's failure is in
// English, and said once: in place of the list, with no dialog over it.
TEST(GrantsScreens, AFailedListSpeaksItsPagesLanguageOnce)
{
    AuthFixture fixture;
    ScreenHost host;
    // Signed out, which makes the load fail without scripting a server error.
    auto *permissions = new PermissionsListView(fixture.makeService(false), {}, fixture.platform.clipboard);
    // Set before the load is awaited, so the error text is already made in this language.
    halvo_pluggable_ui::setPageLanguage(permissions, halvo_pluggable_ui::PageLanguage::english);
    host.show(permissions);
    ASSERT_TRUE(waitUntil([&] { return !permissions->isLoading(); }));
    EXPECT_EQ(permissions->errorText(), u"An unexpected error occurred.");
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(visibleIn<ErrorDialog>(host.navigator.window()).isEmpty());
}

TEST(GrantsScreens, WithoutASessionEveryScreenShowsTheStateError)
{
    AuthFixture fixture;
    ScreenHost host;
    const auto service = fixture.makeService(false);
    // German, as none of these screens is given a page language.
    const QString expected = u"Ein unerwarteter Fehler ist aufgetreten."_qs;

    auto *permissions = host.show(new PermissionsListView(service, {}, fixture.platform.clipboard));
    ASSERT_TRUE(waitUntil([&] { return !permissions->isLoading(); }));
    EXPECT_EQ(permissions->errorText(), expected);

    auto *grants = host.show(new GrantsListView(service, std::nullopt, fixture.platform.clipboard));
    ASSERT_TRUE(waitUntil([&] { return !grants->isLoading(); }));
    EXPECT_EQ(grants->errorText(), expected);
    auto *audit = host.show(new AuditLogView(service, fixture.platform.clipboard));
    ASSERT_TRUE(waitUntil([&] { return !audit->isLoading(); }));
    EXPECT_EQ(audit->errorText(), expected);
    // The missing session is noticed before any request is sent, so this failure does not come
    // from the server.
    EXPECT_TRUE(fixture.auth.http().requests().isEmpty());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(visibleIn<ErrorDialog>(host.navigator.window()).isEmpty());
}

TEST(GrantsListView, ShowsActiveAndInactiveGrantsAndRevokes)
{
    AuthFixture fixture;
    ScreenHost host({1280, 800});
    auto *view = host.show(new GrantsListView(fixture.makeService(), std::nullopt, fixture.platform.clipboard));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    ASSERT_EQ(view->grants().size(), 3);
    QWidget *active = nullptr;
    for (QWidget *row : visibleIn<QWidget>(view, u"grantRow"_qs)) {
        // Rows are told apart by their id, so the check does not depend on the order in which the
        // grants are listed.
        const bool isActive = row->property("grantId").toString() == fixture.activeGrant;
        // Expired and revoked ones: closed lock, "inactive", no revoke.
        EXPECT_EQ(bool(row->findChild<QToolButton *>(u"revokeGrant"_qs)), isActive);
        EXPECT_EQ(bool(row->findChild<QLabel *>(u"inactiveChip"_qs)), !isActive);
        EXPECT_EQ(bool(row->findChild<QLabel *>(u"activeLock"_qs)), isActive);
        EXPECT_TRUE(row->findChild<QLabel *>(u"grantTimes"_qs)->text().startsWith(u"granted "));
        if (isActive)
            active = row;
    }
    ASSERT_TRUE(active);
    EXPECT_EQ(active->findChild<QLabel *>(u"grantTitle"_qs)->text(), u"email = ada@example.org");
    saveShot(&host.navigator, u"grants_browser_1280x800.png"_qs);
    host.navigator.resize(800, 600);
    saveShot(&host.navigator, u"grants_browser_800x600.png"_qs);

    // Filters: trimmed, blanks are no filter; Enter reloads.
    fixture.auth.http().clearRequests();
    view->permissionFilter()->setText(u"   "_qs);
    view->userFilter()->setText(u"  user-ada "_qs);
    QTest::keyClick(view->userFilter(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !fixture.requests(u"GET"_qs, u"/grants"_qs).isEmpty(); }));
    // The whole query is compared: the blank permission filter must leave out its parameter, not
    // send an empty one, and the user arrives without its blanks.
    EXPECT_EQ(fixture.requests(u"GET"_qs, u"/grants"_qs).first().rawQuery, u"user=user-ada");
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));

    // Revoke: asked first; "Cancel" sends nothing, "Revoke" the DELETE.
    for (const bool confirm : {false, true}) {
        QWidget *row = nullptr;
        for (QWidget *candidate : visibleIn<QWidget>(view, u"grantRow"_qs)) {
            if (candidate->property("grantId").toString() == fixture.activeGrant)
                row = candidate;
        }
        ASSERT_TRUE(row);
        // The revoke buttons wait while a revocation runs.
        ASSERT_TRUE(waitUntil([&] { return row->findChild<QToolButton *>(u"revokeGrant"_qs)->isEnabled(); }));
        click(row->findChild<QToolButton *>(u"revokeGrant"_qs));
        auto *dialog = waitForShown<QDialog>(host.navigator.window(), u"gatewayConfirm"_qs);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"confirmText"_qs)->text(),
                  u"Revoke email=ada@example.org for halvo.logs.read?");
        click(dialog->findChild<QPushButton *>(confirm ? u"confirmAction"_qs : u"confirmCancel"_qs));
    }
    ASSERT_TRUE(waitUntil([&] { return messageBarText(view) == u"Grant revoked."; }));
    // The confirmed revoke, answered, is the only one: Cancel sent none.
    EXPECT_EQ(fixture.requests(u"DELETE"_qs, u"/grants/"_qs + fixture.activeGrant).size(), 1) << "Cancel revoked";

    // A failed revoke keeps the list and shows the error dialog.
    fixture.auth.http().on(u"DELETE"_qs, u"/grants/"_qs + fixture.activeGrant,
                           testing::ScriptedReply::json(R"({"error":"forbidden"})", 403));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    // Put together by hand because the grant is revoked by now and its row no longer offers a
    // button. The id picks the path of the scripted 403.
    halvo_auth::GrantInfo again;
    again.id = fixture.activeGrant;
    again.permissionKey = u"halvo.logs.read"_qs;
    // Not awaited: revoke() waits for the confirm dialog, which this test has to click itself
    // further down.
    halvo_log::runDetached(view->revoke(again));
    auto *dialog = waitForShown<QDialog>(host.navigator.window(), u"gatewayConfirm"_qs);
    ASSERT_TRUE(dialog);
    click(dialog->findChild<QPushButton *>(u"confirmAction"_qs));
    auto *error = waitForShown<ErrorDialog>(host.navigator.window());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->details().contains(u"grants_admin.revoke_grant"));
    EXPECT_TRUE(error->details().contains(u"AuthApiException(403): forbidden"));
    EXPECT_FALSE(view->grants().isEmpty());
    error->reject();
}

// The same dialog is first refused for lack of a value, then given and relieved of an expiry, and
// finally rejected by the server. That it stays open with its input is part of what is checked.
TEST(GrantCreateDialog, ValidatesAndSendsTheGrant)
{
    AuthFixture fixture;
    ScreenHost host({1280, 800});
    auto *view = host.show(new GrantsListView(fixture.makeService(), std::nullopt, fixture.platform.clipboard));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));

    // An empty filter: preset to the first permission.
    click(view->findChild<QPushButton *>(u"newGrant"_qs));
    auto *dialog = waitForShown<GrantCreateDialog>(host.navigator.window());
    ASSERT_TRUE(dialog);
    // The dialog fetches the permissions itself, and the preset key is there only after that.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoadingPermissions(); }));
    EXPECT_EQ(dialog->chosenKey(), u"halvo.logs.read");
    saveShot(dialog, u"grants_create_dialog.png"_qs);

    // Empty value: "Required", nothing sent.
    dialog->findChild<QLineEdit *>(u"grantValue"_qs)->setText(u"   "_qs);
    // Can be awaited to the end because the check of the value stops the submission before a
    // request goes out.
    testing::runTask(dialog->submit());
    EXPECT_TRUE(dialog->findChild<QLabel *>(u"valueError"_qs)->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel *>(u"valueError"_qs)->text(), u"Required");
    EXPECT_TRUE(fixture.requests(u"POST"_qs, u"/grants"_qs).isEmpty());
    // Filling the field in takes its message away.
    QTest::keyClick(dialog->findChild<QLineEdit *>(u"grantValue"_qs), Qt::Key_A);
    EXPECT_FALSE(dialog->findChild<QLabel *>(u"valueError"_qs)->isVisible());

    // The picker offers tomorrow to 3650 days on.
    QDialog *picker = dialog->openExpiryPicker();
    auto *calendar = picker->findChild<QCalendarWidget *>(u"expiryCalendar"_qs);
    const QDate today = halvo_base::currentLocalTime().date();
    EXPECT_EQ(calendar->minimumDate(), today.addDays(1));
    EXPECT_EQ(calendar->maximumDate(), today.addDays(3650));
    // Accepting without a choice therefore means 30 days: opened on 5 March, the calendar offers 6
    // March at the earliest and has 4 April selected.
    EXPECT_EQ(calendar->selectedDate(), today.addDays(30));
    picker->accept();
    EXPECT_EQ(dialog->expiry(), today.addDays(30));
    EXPECT_EQ(dialog->findChild<QLabel *>(u"expiryLabel"_qs)->text(),
              u"Expires "_qs + today.addDays(30).toString(u"yyyy-MM-dd"_qs));
    // Cleared again: no expiry is sent.
    click(dialog->findChild<QToolButton *>(u"clearExpiry"_qs));
    EXPECT_EQ(dialog->expiry(), std::nullopt);

    // A failed creation keeps the dialog with its input.
    fixture.auth.http().on(u"POST"_qs, u"/grants"_qs, testing::ScriptedReply::json(R"({"error":"nope"})", 400));
    auto *type = dialog->findChild<QComboBox *>(u"grantType"_qs);
    type->setCurrentText(u"domain"_qs);
    dialog->findChild<QLineEdit *>(u"grantValue"_qs)->setText(u"  example.org "_qs);
    dialog->findChild<QPlainTextEdit *>(u"grantReason"_qs)->setPlainText(u"  "_qs);
    // The wrapper starts the submission and ends at once, so runTask returns while the error is
    // still to come and the test can deal with its dialog. The dialog is passed as a parameter
    // because a coroutine copies its parameters, while the captures of a temporary lambda would be
    // gone after the first suspension.
    testing::runTask([](GrantCreateDialog *d) -> QCoro::Task<void> {
        halvo_log::runDetached(d->submit());
        co_return;
    }(dialog));
    auto *error = waitForShown<ErrorDialog>(host.navigator.window());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->details().contains(u"grants_admin.create_grant"));
    error->reject();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isSubmitting());
    const auto failed = fixture.requests(u"POST"_qs, u"/grants"_qs);
    // Just the one request: the attempt with the blank value was stopped in the dialog.
    ASSERT_EQ(failed.size(), 1);
    // Compared as parsed JSON, so spacing does not matter but extra keys do. The value is trimmed,
    // and the blank reason and the cleared expiry are left out, not sent as empty or null.
    EXPECT_EQ(Json::parse(failed.first().body.toStdString()),
              (Json{{"permission_key", "halvo.logs.read"}, {"grant_type", "domain"}, {"grant_value", "example.org"}}));
    dialog->reject();
}

TEST(GrantCreateDialog, ExpirySentAsTheStartOfTheDayInUtc)
{
    AuthFixture fixture;
    ScreenHost host;
    auto *view = host.show(new GrantsListView(fixture.makeService(), u"halvo.kavra.admin"_qs,
                                              fixture.platform.clipboard));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    // The drill-down's key presets the drop-down.
    click(view->findChild<QPushButton *>(u"newGrant"_qs));
    auto *dialog = waitForShown<GrantCreateDialog>(host.navigator.window());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoadingPermissions(); }));
    EXPECT_EQ(dialog->chosenKey(), u"halvo.kavra.admin");
    EXPECT_EQ(dialog->findChild<QComboBox *>(u"grantPermission"_qs)->currentText(), u"halvo.kavra.admin");
    dialog->findChild<QLineEdit *>(u"grantValue"_qs)->setText(u"user-ada"_qs);
    dialog->findChild<QComboBox *>(u"grantType"_qs)->setCurrentText(u"user"_qs);
    dialog->findChild<QPlainTextEdit *>(u"grantReason"_qs)->setPlainText(u" on call "_qs);
    const QDate day = halvo_base::currentLocalTime().date().addDays(7);
    dialog->setExpiry(day);
    click(dialog->findChild<QPushButton *>(u"createSubmit"_qs));
    ASSERT_TRUE(waitUntil([&] { return messageBarText(view) == u"Grant created."; }));
    const auto sent = fixture.requests(u"POST"_qs, u"/grants"_qs);
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent.first().body.toStdString());
    EXPECT_EQ(body["grant_type"], "user");
    EXPECT_EQ(body["reason"], "on call");
    // The start of the chosen day is local midnight, then turned into UTC. In a zone two hours
    // ahead, 12 March becomes 2024-03-11T22:00:00.000Z, so the date sent can be the day before the
    // one picked.
    const QString expected = halvo_base::localDateTime(day, QTime(0, 0)).toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_qs)
                             + u"Z"_qs;
    EXPECT_EQ(QString::fromStdString(body["expires_at"].get<std::string>()), expected);
    // And the list loads again.
    ASSERT_TRUE(waitUntil([&] { return view->grants().size() == 2; }));
}

TEST(AuditLogView, FiltersReloadWithTheirQuery)
{
    AuthFixture fixture;
    const QString now = halvo_base::formatUtcIso(QDateTime::currentDateTimeUtc());
    fixture.auth.addAuditEntry(Json{{"ts", now.toStdString()},
                                    {"actor_user_id", "user-ada"},
                                    {"actor_email", "ada@example.org"},
                                    {"action", "check"},
                                    {"permission_key", "halvo.logs.read"},
                                    {"grant_id", nullptr},
                                    {"detail", Json{{"result", "allowed"}, {"tier", "public"}}}});
    // Carries an action and nothing else. Added last, it comes out as the first row.
    fixture.auth.addAuditEntry(Json{{"action", "token_refreshed"}});
    fixture.auth.http().clearRequests();
    ScreenHost host({1280, 800});
    auto *view = host.show(new AuditLogView(fixture.makeService(), fixture.platform.clipboard));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    // Without filters only the limit is sent.
    ASSERT_EQ(fixture.requests(u"GET"_qs, u"/audit"_qs).last().rawQuery, u"limit=100");
    const auto rows = visibleIn<QWidget>(view, u"auditRow"_qs);
    ASSERT_EQ(rows.size(), view->entries().size());
    // The newest first: an unknown action with nothing else expands to nothing.
    auto *unknown = rows.first()->findChild<halvo_pluggable_ui::ListTile *>(u"auditHeader"_qs);
    EXPECT_EQ(unknown->title()->text(), u"token_refreshed");
    EXPECT_EQ(unknown->subtitle()->text(), QString());
    EXPECT_TRUE(rows.first()->findChild<QWidget *>(u"auditDetails"_qs)->findChildren<QLabel *>().isEmpty());
    // The check entry expands to its actor and detail.
    click(rows.at(1)->findChild<halvo_pluggable_ui::ListTile *>(u"auditHeader"_qs));
    EXPECT_TRUE(rows.at(1)->findChild<QWidget *>(u"auditDetails"_qs)->isVisible());
    // The labels in the details are named after the JSON fields they show.
    EXPECT_EQ(rows.at(1)->findChild<QLabel *>(u"actor_user_id"_qs)->text(), u"user-ada");
    EXPECT_EQ(rows.at(1)->findChild<QLabel *>(u"auditDetailJson"_qs)->text(),
              u"{\n  \"result\": \"allowed\",\n  \"tier\": \"public\"\n}");
    saveShot(&host.navigator, u"grants_audit_1280x800.png"_qs);
    host.navigator.resize(800, 600);
    saveShot(&host.navigator, u"grants_audit_800x600.png"_qs);

    // Choosing an action reloads at once; "(any)" drops it; blanks are no actor.
    auto *action = view->actionFilter();
    struct Step
    {
        int actionIndex;
        const char *actor;
        bool enter;
        const char *query;
    };
    // The rows build on each other. With `enter` set the index is not applied, only Return is
    // pressed in the actor field, so it has to repeat what the row before left selected. The third
    // row shows that choosing an action also takes along the actor typed so far, with "@" encoded
    // as %40.
    const Step steps[] = {
        {2, "", false, "limit=100&action=grant_created"},
        {2, "  ada@example.org ", true, "limit=100&action=grant_created&actor=ada%40example.org"},
        {0, "  ada@example.org ", false, "limit=100&actor=ada%40example.org"},
        {0, "   ", true, "limit=100"},
    };
    for (const Step &step : steps) {
        ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
        // Only after the previous load has ended, so that the first request recorded is the one
        // this step causes.
        fixture.auth.http().clearRequests();
        view->actorFilter()->setText(QString::fromUtf8(step.actor));
        if (step.enter) {
            QTest::keyClick(view->actorFilter(), Qt::Key_Return);
        } else {
            action->setCurrentIndex(step.actionIndex);
            // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so
            // the signal is sent by hand.
            emit action->activated(step.actionIndex);
        }
        ASSERT_TRUE(waitUntil([&] { return !fixture.requests(u"GET"_qs, u"/audit"_qs).isEmpty(); })) << step.query;
        EXPECT_EQ(fixture.requests(u"GET"_qs, u"/audit"_qs).first().rawQuery, QString::fromUtf8(step.query));
    }
}

TEST(GrantsAdminArtefact, MakesEachSubPluginOnceAndBuildsEveryEntry)
{
    AuthFixture fixture;
    PendingFixture pending;
    auto artefact = GrantsAdminPlugins::asArtefact(pending.biometrics, pending.provider, fixture.makeService(),
                                                   fixture.platform.clipboard);
    EXPECT_EQ(artefact->artefactId(), u"velmora.infrastructure.halvo_auth");
    // Sub-plugins are made on first use: before a view is built there is none.
    EXPECT_FALSE(artefact->pendingPlugin());
    // The comparison minds the order; the ids are expected alphabetically, so a new entry goes to
    // its sorted place.
    EXPECT_EQ(artefact->views().keys(), (QStringList{u"audit-log"_qs, u"grants-browser"_qs, u"pending-grants"_qs,
                                                     u"permissions-browser"_qs}));
    halvo_pluggable_ui::ProviderContainer providers;
    ScreenHost host;
    QWidget *first = artefact->views().value(u"pending-grants"_qs)({providers, nullptr}, {});
    const auto *plugin = artefact->pendingPlugin();
    ASSERT_TRUE(plugin);
    // A second call for the same entry gives a new widget but keeps the sub-plugin, so pages can
    // be opened twice while the plugin's state exists once.
    QWidget *second = artefact->views().value(u"pending-grants"_qs)({providers, nullptr}, {});
    EXPECT_EQ(artefact->pendingPlugin(), plugin);
    EXPECT_NE(first, second);
    EXPECT_TRUE(qobject_cast<PendingGrantsScreen *>(second));
    EXPECT_EQ(plugin->navigationItems().first().route, u"/pending-grants");
    host.show(first);
    host.show(second);
    for (const char *entry : {"grants-browser", "audit-log"})
        host.show(artefact->views().value(QString::fromLatin1(entry))({providers, nullptr}, {}));
    EXPECT_TRUE(artefact->grantsPlugin() && artefact->auditPlugin());
    // No permissions view was built above, so its sub-plugin must not exist either.
    EXPECT_FALSE(artefact->permissionsPlugin());
    // The grants list and the audit log each load through the fake service; the two pending
    // screens use the scripted provider and add nothing to this count.
    ASSERT_TRUE(waitUntil([&] { return fixture.auth.http().requests().size() >= 2; }));
}

TEST(ClampedLabel, CutsALongTextToItsLinesWithAnEllipsis)
{
    const QString text = u"See invoices, payment methods and the monthly usage of every team in the organisation, "
                         "including the numbers that finance has not published yet"_qs;
    QWidget holder;
    // Owned by the holder on the stack, which deletes it at the end.
    auto *label = new ClampedLabel(text, 2, &holder);
    label->setGeometry(0, 0, 200, 60);
    holder.show();
    QCoreApplication::processEvents();
    // The label puts its own line breaks into the text it shows, so the number of lines can be
    // read from the text.
    const QStringList lines = label->text().split(u'\n');
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(u"…"_qs)) << label->text().toStdString();
    // The uncut text is kept beside the shown one. The label needs it to bring the words back when
    // it grows, as checked below.
    EXPECT_EQ(label->fullText(), text);
    // Wide enough: the whole text on one line, no ellipsis.
    label->setGeometry(0, 0, 4000, 60);
    // Lets the label react to its new width before its text is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), text);
}
