/*
 * Drives the user management screens as live widgets against a scripted coordinator and checks
 * what they show, what they send and what they log. Each test builds its own UsersRig, which seeds
 * the users and holds the fake server, the client and the error reporter. Actions such as refresh,
 * submit and save return tasks that runTask brings to their end. Where an action opens a dialog,
 * its task is held back until the test has found and answered that dialog. A scripted reply must
 * be in place before the action that asks for it, and clearRoutes hands the path back to the
 * seeded users.
 */
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_ai_kavra_app/users/plugins/user_management_plugin.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_ai_kavra_app/users/views/permission_matrix_screen.h"
#include "halvo_ai_kavra_app/users/views/user_form_screen.h"
#include "halvo_ai_kavra_app/users/views/user_list_screen.h"
#include "halvo_ai_kavra_app/users/views/user_widgets.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log_views/views/error_dialog.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/layout_probe.h"
#include "testing/layout_audit.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_users.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using testing::ScriptedReply;

namespace {

// The id under which the rig seeds the demo account. The list test signs in with it and expects
// the admin controls.
const QString kDemoId = u"u-demo"_qs;
// Goes into the seeding and nowhere else: the password test first sets a new password without
// giving the current one, then works with the new one.
const QString kDemoPassword = u"demo-password-1"_qs;

// Writes the widget's present look to the screenshot folder and returns whether that worked, so a
// folder that cannot be written fails the caller's expectation. The picture is not compared with
// anything.
bool saveUserShot(QWidget &widget, const QString &name)
{
    // Lets the layout and paint work left by a show or resize run first, so that the picture shows
    // the settled page. The second pass takes what the first one queued.
    QApplication::processEvents();
    QApplication::processEvents();
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // The image format follows from the ending of the name, here ".png".
    return widget.grab().save(folder + u'/' + name);
}

// The coordinator with the stand-in's users, a client and a log sink that
// shows what the error path reports.
struct UsersRig
{
    // Needs a running QApplication, because the theme is applied to qApp. The members are complete
    // before this body runs, so the coordinator can be seeded here.
    UsersRig()
    {
        halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
        testing::seedStandInUsers(coordinator.users(), kDemoId, u"demo@halvo.example"_qs, kDemoPassword);
    }
    // Runs before the members are destroyed, so a leftover dialog goes while the client, the
    // reporter and the coordinator still exist.
    ~UsersRig()
    {
        // Dialogs left open by a failed expectation.
        QList<QPointer<QWidget>> left;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(top))
                left.append(top);
        }
        // One dialog may own another. The guarded pointer of the owned one turns null when its
        // owner is deleted, and deleting null does nothing, so no dialog is freed twice.
        for (const QPointer<QWidget> &widget : left)
            delete widget.data();
    }

    // Each call shares the same client and clipboard. The middle value is the segment that comes
    // back in the request paths below, as in "/api/talvik/users".
    UserScreenServices services() const { return {client, u"talvik"_qs, clipboard}; }

    QList<testing::RecordedRequest> requests(const QString &method, const QString &path)
    {
        return coordinator.http().requestsTo(method, path);
    }
    // Gives null JSON when no such request was sent, so a comparison with an expected body fails
    // instead of reading from an empty list. The deactivation sends no body and is therefore
    // checked through requests().
    Json lastBody(const QString &method, const QString &path)
    {
        const auto list = requests(method, path);
        return list.isEmpty() ? Json() : Json::parse(list.last().body.toStdString());
    }

    // The order of these members counts: the reporter is built from log and the client from the
    // coordinator's address, so each source stands above its user. Destruction runs the other way
    // round.
    testing::FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter{log};
    testing::FakeCoordinatorService coordinator;
    std::shared_ptr<const kavra_admin::KavraApiClient> client =
        std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"fleet-key"_qs);
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
};

// The page of type T that the last action opened as a window of its own.
template <typename T>
T *openedPage()
{
    T *found = nullptr;
    // Opening may need turns of the event loop, so this waits; after a timeout the result is null
    // and the caller has to assert. If several visible windows have type T, the last one in Qt's
    // list is taken, which need not be the newest. Tests therefore delete one page before they
    // open another of its type.
    const bool shown = testing::waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *page = qobject_cast<T *>(top); page && page->isVisible())
                found = page;
        }
        return found != nullptr;
    });
    return shown ? found : nullptr;
}

// Waits for a visible error dialog and gives null after a timeout. It looks through all widgets,
// so a dialog that is embedded in a page is found too. The caller starts the failing action, keeps
// its task, closes the dialog found here and then runs the task to its end.
halvo_log_views::ErrorDialog *errorDialogShown()
{
    halvo_log_views::ErrorDialog *found = nullptr;
    const bool shown = testing::waitUntil([&] {
        for (QWidget *top : QApplication::allWidgets()) {
            if (auto *dialog = qobject_cast<halvo_log_views::ErrorDialog *>(top); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return shown ? found : nullptr;
}

// Typing, one character after the other (also outside ASCII).
void typeInto(QLineEdit *edit, const QString &text)
{
    // insert() puts each character at the cursor and so adds to what the field holds, whereas
    // setText() replaces it. The field's change handling runs once per character, as with real
    // typing.
    for (const QChar c : text)
        edit->insert(QString(c));
}

// The whole text must match, so "aktiv" does not find a label that says "inaktiv". A label counts
// as shown when nothing between it and the given widget hides it; the window itself need not be on
// screen.
bool hasLabel(const QWidget &widget, const QString &text)
{
    // Widgets added to a shown layout appear with the next turn of the loop.
    QApplication::processEvents();
    for (auto *label : widget.findChildren<QLabel *>()) {
        if (label->text() == text && label->isVisibleTo(&widget))
            return true;
    }
    return false;
}

// Finds a button by object name at any depth, hidden ones included, and gives null when there is
// none. A null result thus shows that a page did not build the control; for a control that may
// just be hidden, use shownIn().
QAbstractButton *button(const QWidget &widget, const QString &name)
{
    return widget.findChild<QAbstractButton *>(name);
}

// False both for a child that does not exist and for one that is hidden, so a true result proves
// that both hold: it is there and it is shown.
bool shownIn(const QWidget &widget, const QString &name)
{
    QApplication::processEvents();
    auto *child = widget.findChild<QWidget *>(name);
    return child && child->isVisibleTo(&widget);
}

// Returns nothing because ASSERT_NE needs a void function. A null action ends this helper and
// marks the test as failed, but the calling test goes on.
void press(UserSaveAction *action)
{
    ASSERT_NE(action, nullptr);
    action->click();
}

} // namespace

// One screen goes through its states in turn: loaded, searching, failed, empty, and two loads at
// once. The steps build on each other, and a later reply scripted for the same path takes over
// from the earlier one.
TEST(UserList, LoadsSearchesAndShowsItsStates)
{
    UsersRig rig;
    // Declared after the rig and so destroyed before it, while the coordinator and the client
    // still stand.
    UserListScreen screen(rig.services(), kDemoId);
    screen.resize(1280, 800);
    screen.show();
    // users() stays without a value until a load has succeeded. The first load needs no call from
    // the test.
    ASSERT_TRUE(testing::waitUntil([&] { return screen.users().has_value(); }));
    EXPECT_TRUE(screen.admin());
    QApplication::processEvents();
    QList<UserCard *> cards;
    for (UserCard *card : screen.findChildren<UserCard *>()) {
        if (card->isVisibleTo(&screen))
            cards.append(card);
    }
    // Stops the test on a wrong count, since first() below must not be called on an empty list.
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards.first()->user().slug, u"demo"); // the coordinator's order
    // An inactive user stays in the list and is drawn fainter, at 0.55 instead of full strength.
    for (UserCard *card : cards)
        EXPECT_DOUBLE_EQ(card->opacity(), card->user().isActive() ? 1.0 : 0.55) << card->user().slug.toStdString();
    EXPECT_TRUE(shownIn(screen, u"userMatrixOpen"_qs));
    EXPECT_TRUE(shownIn(screen, u"userCreate"_qs));
    EXPECT_TRUE(saveUserShot(screen, u"users-list-1280.png"_qs));
    screen.resize(420, 800);
    EXPECT_TRUE(saveUserShot(screen, u"users-list-420.png"_qs));

    // Searching: the field replaces the title; closing clears it.
    button(screen, u"userSearchOpen"_qs)->click();
    EXPECT_TRUE(screen.searching());
    // The button gives way to the search field while searching, although the user is an admin.
    EXPECT_FALSE(shownIn(screen, u"userMatrixOpen"_qs));
    // Capital letters with an umlaut show that the match ignores case beyond ASCII as well: one of
    // the five users is left.
    typeInto(screen.searchField(), u"MÜLLER"_qs);
    EXPECT_EQ(screen.shownUsers().size(), 1); // the name; the e-mail spells it "mueller"
    // setText() replaces the former term; typeInto() would have added to it and matched nobody.
    screen.searchField()->setText(u"JÖRG"_qs);
    ASSERT_EQ(screen.shownUsers().size(), 1);
    EXPECT_EQ(screen.shownUsers().first().slug, u"joerg-mueller");
    screen.searchField()->setText(u"nobody"_qs);
    EXPECT_TRUE(hasLabel(screen, u"Keine Treffer für „nobody\"."_qs));
    button(screen, u"userSearchClose"_qs)->click();
    EXPECT_TRUE(screen.searchField()->text().isEmpty());
    // An empty term matches all five users again.
    EXPECT_EQ(screen.shownUsers().size(), 5);

    // A failed reload says so with its reason's words and a retry, in place
    // of the list (never as an empty one); the admin flag keeps its value.
    auto *state = screen.findChild<halvo_pluggable_ui::LoadStateView *>(u"userListState"_qs);
    ASSERT_NE(state, nullptr);
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/users"_qs, ScriptedReply::json(R"({"detail": "down"})", 503));
    // The refresh runs to its end without a dialog to close: a failed load is told in the page
    // itself, unlike a failed save, which opens one.
    testing::runTask(screen.refresh());
    ASSERT_TRUE(state->isErrorShown());
    EXPECT_TRUE(state->errorText().startsWith(u"Benutzer konnten nicht geladen werden.\n"_qs))
        << state->errorText().toStdString();
    // section() from field 1 on takes all that follows the first line break. For
    // "headline\nreason" that is "reason", so a message with just the headline would fail here.
    EXPECT_FALSE(state->errorText().section(u'\n', 1).trimmed().isEmpty()); // the failure's own words
    EXPECT_FALSE(shownIn(screen, u"userList"_qs));
    EXPECT_TRUE(shownIn(*state, u"retryButton"_qs));
    EXPECT_TRUE(screen.admin());
    // Wrapped where the page is narrow, the failure reads whole at each width.
    for (int width = 300; width <= 720; width += 30) {
        // Fifteen widths, from 300 to 720 in steps of 30. The events are drained before each audit
        // so that it measures the layout of the new width, and an empty list means that the audit
        // found nothing.
        screen.resize(width, 600);
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(testing::auditLayout(&screen), QStringList()) << width << " px";
    }
    screen.resize(420, 800);
    // A wrongly typed member fails the whole load too.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/users"_qs,
                              ScriptedReply::json(R"({"users": [{"slug": "a"}, {"slug": 7}]})"));
    testing::runTask(screen.refresh());
    EXPECT_TRUE(state->isErrorShown());
    // The retry loads again; "no users" only after a load that found none.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/users"_qs, ScriptedReply::json(R"({"users": []})"));
    button(*state, u"retryButton"_qs)->click();
    // A click hands back no task to run, so the end of the reload is seen through loading().
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.loading(); }));
    EXPECT_TRUE(state->isEmptyShown());
    EXPECT_TRUE(hasLabel(screen, u"Noch keine Benutzer."_qs));

    // Two refreshes at once: the one started last wins, whichever answers
    // first, and a load on its way counts as unfinished.
    rig.coordinator.http().onSequence(
        u"GET"_qs, u"/api/talvik/users"_qs,
        {ScriptedReply{200, {}, R"({"users": [{"slug": "late"}]})", 300}, ScriptedReply::json(R"({"users": []})")});
    // The task starts at once and takes the first reply of the sequence, which holds the user
    // "late" back for 300 ms. The second refresh gets the empty list without delay. When the slow
    // answer arrives at last, it must not replace the newer result.
    auto first = screen.refresh();
    EXPECT_GT(halvo_pluggable_ui::unfinishedLoads(), 0);
    testing::runTask(screen.refresh());
    testing::runTask(std::move(first));
    // An optional that holds an empty list means "loaded, no users". It differs from an optional
    // without a value, which would mean that nothing was loaded.
    EXPECT_EQ(screen.users(), std::optional<QList<KavraUser>>(QList<KavraUser>{}));
    EXPECT_TRUE(state->isEmptyShown());
}

// The id given to the screen decides who is looking. Entry 1 of the loaded list is someone else
// and entry 2 is the viewer's own account, so the test depends on the order in which the users are
// seeded.
TEST(UserList, AViewerLosesTheAdminControlsAndSeesOthersReadOnly)
{
    UsersRig rig;
    UserListScreen screen(rig.services(), u"u-joerg"_qs);
    screen.resize(1280, 800);
    screen.show();
    // Until the first load the viewer is offered the admin controls.
    EXPECT_TRUE(screen.admin());
    ASSERT_TRUE(testing::waitUntil([&] { return screen.users().has_value(); }));
    EXPECT_FALSE(screen.admin());
    EXPECT_FALSE(shownIn(screen, u"userMatrixOpen"_qs));
    EXPECT_FALSE(shownIn(screen, u"userCreate"_qs));

    // Someone else's detail: no tabs, no buttons.
    screen.openUser(screen.users()->at(1));
    auto *other = openedPage<UserDetailScreen>();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return other->user().has_value(); }));
    EXPECT_EQ(other->tabs(), nullptr);
    EXPECT_TRUE(hasLabel(*other, u"Nur Lesezugriff (keine Admin-Rolle)."_qs));
    // These buttons are expected to be absent, not just hidden, hence the comparison with null.
    EXPECT_EQ(button(*other, u"userEdit"_qs), nullptr);
    EXPECT_EQ(button(*other, u"userDeactivate"_qs), nullptr);
    // Deleted before the next detail opens, because openedPage() looks by type and could find this
    // one again.
    delete other;

    // The own detail: self-service edit and password, nothing else.
    screen.openUser(screen.users()->at(2));
    auto *own = openedPage<UserDetailScreen>();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return own->user().has_value(); }));
    ASSERT_NE(button(*own, u"userEdit"_qs), nullptr);
    EXPECT_EQ(button(*own, u"userEdit"_qs)->text(), u"Mein Profil bearbeiten");
    EXPECT_NE(button(*own, u"userPassword"_qs), nullptr);
    EXPECT_EQ(button(*own, u"userDeactivate"_qs), nullptr);
    EXPECT_EQ(button(*own, u"userReactivate"_qs), nullptr);

    own->openEdit();
    auto *form = openedPage<UserFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->selfService());
    // In self-service the form builds no fields for the e-mail and the slug, so their accessors
    // give null and must not be followed.
    EXPECT_EQ(form->emailField(), nullptr);
    EXPECT_EQ(form->slugField(), nullptr);
    form->nameField()->edit()->setText(u"  Jörg M.  "_qs);
    // Connected before the save, since a spy records just the signals sent after its creation.
    QSignalSpy saved(form, &UserFormScreen::saved);
    testing::runTask(form->submit());
    ASSERT_EQ(saved.size(), 1);
    // The spaces around the name are gone, and the name is the sole member sent: a self-service
    // edit leaves the e-mail and the roles out of the body.
    EXPECT_EQ(rig.lastBody(u"PATCH"_qs, u"/api/talvik/users/joerg-mueller"_qs), (Json{{"display_name", "Jörg M."}}));
    // The open detail takes over the saved name by itself. Its user is tested first because it may
    // have no value at that moment.
    ASSERT_TRUE(testing::waitUntil([&] { return own->user() && own->user()->displayName == u"Jörg M."; }));
    EXPECT_TRUE(own->changed());

    // Leaving a changed detail refreshes the list.
    const auto listed = rig.requests(u"GET"_qs, u"/api/talvik/users"_qs).size();
    // Deleting the page stands for leaving it: that is when a detail sends finished, together with
    // whether something changed.
    delete own;
    EXPECT_TRUE(testing::waitUntil([&] { return rig.requests(u"GET"_qs, u"/api/talvik/users"_qs).size() > listed; }));
}

TEST(UserDetail, DeactivatesAfterTheQuestionReactivatesAndShowsTheAuditLog)
{
    UsersRig rig;
    bool finished = false;
    bool changedOnClose = false;
    // Lives on the heap because its deletion is a step of the test. The flags captured below are
    // declared before it and so are still there when its last signal arrives.
    auto *detail = new UserDetailScreen(rig.services(), u"anna-beispiel"_qs, true, false);
    QObject::connect(detail, &UserDetailScreen::finished, [&](bool changed) {
        finished = true;
        changedOnClose = changed;
    });
    detail->resize(1280, 800);
    detail->show();
    // The tabs and the history exist once the user has been loaded, so both are awaited before the
    // page is looked into.
    ASSERT_TRUE(testing::waitUntil([&] { return detail->user().has_value() && detail->auditTab(); }));
    ASSERT_NE(detail->tabs(), nullptr);
    EXPECT_EQ(detail->tabs()->tabText(1), u"Audit-Log");
    EXPECT_TRUE(hasLabel(*detail, u"aktiv"_qs));
    EXPECT_TRUE(hasLabel(*detail, u"u-anna"_qs));
    EXPECT_TRUE(saveUserShot(*detail, u"users-detail-1280.png"_qs));

    // The change history: rows in the coordinator's order.
    ASSERT_TRUE(testing::waitUntil([&] { return detail->auditTab()->entries().has_value(); }));
    detail->tabs()->setCurrentIndex(1);
    const auto titles = detail->auditTab()->findChildren<QLabel *>(u"auditTitle"_qs);
    // Three seeded entries. The deactivation further down adds one, which is why four are awaited
    // there.
    ASSERT_EQ(titles.size(), 3);
    // A change reads as field, old value, arrow, new value. In the next row a dash stands for the
    // old value that was not there, and the password entry names no values at all.
    EXPECT_EQ(titles.at(0)->text(), u"roles: viewer → operator");
    EXPECT_EQ(titles.at(1)->text(), u"display_name: — → Anna Beispiel");
    EXPECT_EQ(titles.at(2)->text(), u"Passwort gesetzt");
    // The last part of the subtitle is shown shortened, with an ellipsis.
    EXPECT_TRUE(detail->auditTab()->findChildren<QLabel *>(u"auditSubtitle"_qs).at(1)->text().endsWith(u" · operator-api…"_qs));
    EXPECT_NE(detail->auditTab()->findChild<QLabel *>(u"auditIconPassword"_qs), nullptr);
    EXPECT_TRUE(saveUserShot(*detail, u"users-detail-audit-1280.png"_qs));
    detail->resize(420, 800);
    EXPECT_TRUE(saveUserShot(*detail, u"users-detail-audit-420.png"_qs));
    detail->tabs()->setCurrentIndex(0);
    EXPECT_TRUE(saveUserShot(*detail, u"users-detail-420.png"_qs));
    detail->resize(1280, 800);

    // Cancelling the question sends nothing.
    auto pending = detail->deactivate();
    // deactivate() stops at its question, so its task is kept in pending and not run yet. Running
    // it here would wait for an answer that nobody gives.
    QDialog *question = nullptr;
    // The lambda stores the dialog and tests it in one expression, so question is set as soon as
    // the wait succeeds.
    ASSERT_TRUE(testing::waitUntil([&] { return (question = detail->findChild<QDialog *>(u"deactivateDialog"_qs)); }));
    EXPECT_TRUE(hasLabel(*question, u"Anna Beispiel wird auf inactive gesetzt (soft-delete, reaktivierbar)."_qs));
    button(*question, u"deactivateCancel"_qs)->click();
    testing::runTask(std::move(pending));
    EXPECT_TRUE(rig.requests(u"POST"_qs, u"/api/talvik/users/anna-beispiel/deactivate"_qs).isEmpty());
    EXPECT_FALSE(detail->changed());

    // Confirming deactivates and reloads: the chip and the button turn.
    pending = detail->deactivate();
    // The cancelled dialog may still be a hidden child of the page. Asking for a visible one keeps
    // the click from going to the old dialog.
    ASSERT_TRUE(testing::waitUntil([&] { return (question = detail->findChild<QDialog *>(u"deactivateDialog"_qs)) && question->isVisible(); }));
    button(*question, u"deactivateConfirm"_qs)->click();
    testing::runTask(std::move(pending));
    ASSERT_EQ(rig.requests(u"POST"_qs, u"/api/talvik/users/anna-beispiel/deactivate"_qs).size(), 1);
    // The path alone says what to do, so the body is empty.
    EXPECT_TRUE(rig.requests(u"POST"_qs, u"/api/talvik/users/anna-beispiel/deactivate"_qs).first().body.isEmpty());
    EXPECT_TRUE(detail->changed());
    // Checked without a wait: the task ends after the user has been loaded again, so the page
    // already shows the new status.
    EXPECT_TRUE(hasLabel(*detail, u"inaktiv"_qs));
    ASSERT_NE(button(*detail, u"userReactivate"_qs), nullptr);
    // The history was loaded again with the user.
    ASSERT_TRUE(testing::waitUntil([&] { return detail->auditTab() && detail->auditTab()->entries() && detail->auditTab()->entries()->size() == 4; }));

    // Reactivating asks no question, so the task can be run straight through. It also goes another
    // way than the deactivation: a PATCH of the status instead of a path of its own.
    testing::runTask(detail->reactivate());
    EXPECT_EQ(rig.lastBody(u"PATCH"_qs, u"/api/talvik/users/anna-beispiel"_qs), (Json{{"status", "active"}}));
    EXPECT_TRUE(hasLabel(*detail, u"aktiv"_qs));

    // A refused reactivation shows the server's text and reports the tag.
    rig.coordinator.http().on(u"PATCH"_qs, u"/api/talvik/users/anna-beispiel"_qs,
                              ScriptedReply::json(R"({"detail": "not allowed"})", 403));
    // Held back until the error dialog has been closed, as with the question above.
    auto refused = detail->reactivate();
    auto *dialog = errorDialogShown();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->details().contains(u"not allowed"_qs));
    EXPECT_TRUE(hasLabel(*dialog, u"Reaktivieren fehlgeschlagen."_qs) || dialog->details().contains(u"Reaktivieren fehlgeschlagen."_qs));
    dialog->close();
    testing::runTask(std::move(refused));
    // Each uploaded entry is searched as text, so the tag may stand in any member of it.
    bool tagged = false;
    for (const Json &entry : rig.reporter.uploadedEntries())
        tagged = tagged || entry.dump().find("user.reactivate") != std::string::npos;
    EXPECT_TRUE(tagged);

    delete detail;
    EXPECT_TRUE(finished);
    // Still true after the refused attempt, because the earlier changes went through.
    EXPECT_TRUE(changedOnClose);

    // A detail that goes while its load is on its way drops the answer.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/users/demo"_qs, ScriptedReply{200, {}, R"({"slug": "demo"})", 150});
    // The answer is held back for 150 ms, so the page is deleted before it comes in. The count of
    // unfinished loads does not belong to the page and can still tell when the load is over.
    auto *gone = new UserDetailScreen(rig.services(), u"demo"_qs, true, true);
    delete gone;
    // Its answer came in and was dropped.
    ASSERT_TRUE(testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
    // A user that cannot be loaded: the failure with its words and a retry,
    // no change history; the retry shows the user once it loads.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/users/nobody"_qs, ScriptedReply::text("<html>Bad Gateway</html>", 502));
    UserDetailScreen missing(rig.services(), u"nobody"_qs, true, false);
    missing.resize(800, 600);
    missing.show();
    EXPECT_GT(halvo_pluggable_ui::unfinishedLoads(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return !missing.loading(); }));
    auto *state = missing.findChild<halvo_pluggable_ui::LoadStateView *>(u"userDetailState"_qs);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->isErrorShown());
    EXPECT_TRUE(state->errorText().startsWith(u"Konnte Benutzer nicht laden.\n"_qs)) << state->errorText().toStdString();
    EXPECT_FALSE(state->errorText().section(u'\n', 1).trimmed().isEmpty());
    // Without a loaded user there is no history tab, not even an empty one.
    EXPECT_EQ(missing.auditTab(), nullptr);
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/users/nobody"_qs,
                              ScriptedReply::json(R"({"slug": "nobody", "display_name": "No Body"})"));
    // Makes sure that the retry is there before it is clicked, as button() may give null.
    ASSERT_TRUE(shownIn(missing, u"retryButton"_qs));
    button(*state, u"retryButton"_qs)->click();
    // Both conditions are needed: the user must have arrived, and the load must have come to its
    // end.
    ASSERT_TRUE(testing::waitUntil([&] { return missing.user().has_value() && !missing.loading(); }));
    EXPECT_FALSE(state->isErrorShown());
    EXPECT_TRUE(hasLabel(missing, u"No Body"_qs));
    EXPECT_NE(missing.auditTab(), nullptr);
}

// The matrix and a user's change history that fail to load say so with the
// failure's words and a retry, never as an empty state; the retry loads.
TEST(UserLoads, TheMatrixAndTheChangeHistorySayAFailedLoadWithItsRetry)
{
    UsersRig rig;
    // Both pages go through the same steps, so the cases hold just what differs: how to open the
    // page, its path, its headline and the part that appears after a good load.
    const struct
    {
        const char *name;
        QString path;
        // A function and not a finished page, because a page starts to load on its own and the
        // failing reply must be scripted before that.
        std::function<QWidget *()> open;
        QString what;
        QString loadedPart; // shown once the retry loaded
    } cases[] = {
        {"matrix", u"/api/talvik/users/roles-permissions/matrix"_qs,
         [&] { return new PermissionMatrixScreen(rig.services()); }, u"Matrix konnte nicht geladen werden."_qs,
         u"matrixTable"_qs},
        {"change history", u"/api/talvik/users/anna-beispiel/audit-log"_qs,
         [&] { return new UserAuditLogTab(rig.services(), u"anna-beispiel"_qs); },
         u"Audit-Log konnte nicht geladen werden."_qs, u"auditRow"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rig.coordinator.http().on(u"GET"_qs, c.path, ScriptedReply::text("<html>Bad Gateway</html>", 502));
        // Owned by the loop's turn, so the page is deleted before the next case opens, also when
        // an assertion leaves the test early.
        std::unique_ptr<QWidget> page(c.open());
        page->resize(800, 600);
        page->show();
        EXPECT_GT(halvo_pluggable_ui::unfinishedLoads(), 0);
        halvo_log_views::InlineErrorView *said = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] { return (said = page->findChild<halvo_log_views::InlineErrorView *>()); }))
            << "the failed load is not said";
        const QString words = said->findChild<QLabel *>(u"errorMessage"_qs)->text();
        EXPECT_TRUE(words.startsWith(c.what + u'\n')) << words.toStdString();
        EXPECT_FALSE(shownIn(*page, u"auditEmpty"_qs));
        // Removes the failing reply before the retry, so that the seeded data answers it. The next
        // case then starts without old routes as well.
        rig.coordinator.http().clearRoutes();
        auto *retry = said->findChild<QPushButton *>(u"retryButton"_qs);
        ASSERT_NE(retry, nullptr);
        retry->click();
        // The retry may delete the error view, so said is not used after the click. The page is
        // searched anew until the loaded part is there and the error is gone.
        EXPECT_TRUE(testing::waitUntil([&] {
            return page->findChild<QWidget *>(c.loadedPart) != nullptr
                   && page->findChild<halvo_log_views::InlineErrorView *>() == nullptr;
        }));
    }
}

TEST(UserForm, CreatesWithTheDerivedSlugAndSendsOneRequestPerSave)
{
    UsersRig rig;
    // No user is given, so the form creates one. It starts with the operator role chosen.
    UserFormScreen form(rig.services(), std::nullopt, false);
    form.resize(1280, 800);
    form.show();
    EXPECT_EQ(form.chosenRoles(), QSet<QString>{u"operator"_qs});
    typeInto(form.emailField()->edit(), u"Jörg.Müller@example.org"_qs);
    // The slug comes from the part before the "@": lower case, an umlaut as two letters, the dot
    // as a hyphen. It follows each typed character without counting as touched.
    EXPECT_EQ(form.slugField()->text(), u"joerg-mueller");
    EXPECT_FALSE(form.slugTouched());
    // Typed over, the slug stays; cleared, it follows again.
    form.slugField()->edit()->setText(u"jm"_qs);
    form.emailField()->edit()->setText(u"joerg@example.org"_qs);
    EXPECT_EQ(form.slugField()->text(), u"jm");
    form.slugField()->edit()->clear();
    form.emailField()->edit()->setText(u"joerg.m@example.org"_qs);
    EXPECT_EQ(form.slugField()->text(), u"joerg-m");
    EXPECT_TRUE(saveUserShot(form, u"users-form-1280.png"_qs));
    form.resize(420, 800);
    EXPECT_TRUE(saveUserShot(form, u"users-form-420.png"_qs));

    // Checks run on save and stop it; their messages move nothing.
    form.emailField()->edit()->setText(u"kein-mail"_qs);
    form.slugField()->edit()->setText(u"-x"_qs);
    QApplication::processEvents();
    // Taken after the pending events, so that both measurements are of a settled layout and a
    // difference can come just from the messages.
    const auto places = testing::controlPlaces(&form);
    // The place of the cursor inside the field shows where its text is drawn. This catches a shift
    // within the field, which comparing the controls' own places would miss.
    const QRect textAt = form.emailField()->edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    testing::runTask(form.submit());
    // One attempt marks both fields, so the checks do not stop at the first bad input.
    EXPECT_EQ(form.emailField()->error(), u"gültige E-Mail nötig"_qs);
    EXPECT_EQ(form.slugField()->error(), u"ungültiger Slug"_qs);
    QApplication::processEvents();
    EXPECT_EQ(testing::controlsMoved(places, testing::controlPlaces(&form)), QStringList());
    EXPECT_EQ(form.emailField()->edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect(), textAt) << "the field's text moved sideways";
    // A message goes as its field is edited; the other stays.
    QTest::keyClick(form.emailField()->edit(), Qt::Key_X);
    EXPECT_EQ(form.emailField()->error(), std::nullopt);
    EXPECT_EQ(form.slugField()->error(), u"ungültiger Slug"_qs);
    form.emailField()->edit()->setText(u"joerg.m@example.org"_qs);
    form.slugField()->edit()->setText(u"joerg-m"_qs);
    // Operator was the one role chosen, so this click leaves none. Since no single text field is
    // at fault, the message comes in the message bar.
    form.roleBox(u"operator"_qs)->click();
    testing::runTask(form.submit());
    ASSERT_NE(halvo_pluggable_ui::MessageBar::current(&form), nullptr);
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&form)->text(), u"Mindestens eine Rolle wählen.");
    EXPECT_TRUE(rig.requests(u"POST"_qs, u"/api/talvik/users"_qs).isEmpty());

    // Viewer, then admin: sent as admin, viewer; no empty display name; a
    // second press while saving sends nothing.
    form.roleBox(u"viewer"_qs)->click();
    form.roleBox(u"admin"_qs)->click();
    // Lets the seeded users carry out the create for real and delays just the answer. The 150 ms
    // keep the first save running while the second is tried.
    rig.coordinator.http().onHandler(u"POST"_qs, u"/api/talvik/users"_qs, [&rig](const testing::RecordedRequest &request) {
        ScriptedReply reply = *rig.coordinator.users().handle(request);
        reply.delayMs = 150;
        return reply;
    });
    QSignalSpy saved(&form, &UserFormScreen::saved);
    // Uses the button itself, which hands back no task; the end of this save is seen through the
    // spy.
    press(form.findChild<UserSaveAction *>(u"userFormSave"_qs));
    EXPECT_TRUE(form.saving());
    EXPECT_TRUE(form.findChild<UserSaveAction *>(u"userFormSave"_qs)->isBusy());
    // Returns at once because a save is running. That matters for the next line: wait() sees just
    // the signals that come while it waits, so this call must be over before the first save is.
    testing::runTask(form.submit());
    ASSERT_TRUE(saved.wait(10000));
    const auto creates = rig.requests(u"POST"_qs, u"/api/talvik/users"_qs);
    ASSERT_EQ(creates.size(), 1);
    // Compared as text, so the order counts too: admin comes before viewer although it was clicked
    // later, and the empty display name is left out.
    EXPECT_EQ(creates.first().body, R"({"email":"joerg.m@example.org","slug":"joerg-m","roles":["admin","viewer"]})");
    ASSERT_TRUE(rig.coordinator.users().user(u"joerg-m"_qs).has_value());
}

TEST(UserForm, AnAdministratorsEditSendsEveryFieldAndAFailureKeepsTheForm)
{
    UsersRig rig;
    const KavraUser noRoles = KavraUser::fromJson(*rig.coordinator.users().user(u"build-bot"_qs));
    UserFormScreen form(rig.services(), noRoles, false);
    form.show();
    EXPECT_EQ(form.chosenRoles(), QSet<QString>{u"operator"_qs}); // a user without roles starts with operator
    // The slug is part of the path of the PATCH request, and an edit cannot change it.
    EXPECT_FALSE(form.slugField()->edit()->isEnabled());
    form.nameField()->edit()->setText(u"   "_qs);
    form.roleBox(u"viewer"_qs)->click();

    rig.coordinator.http().on(u"PATCH"_qs, u"/api/talvik/users/build-bot"_qs,
                              ScriptedReply::json(R"({"detail": "email taken"})", 409));
    auto failing = form.submit();
    auto *dialog = errorDialogShown();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->details().contains(u"email taken"_qs));
    dialog->close();
    testing::runTask(std::move(failing));
    EXPECT_FALSE(form.saving());
    // The blank name is sent as an empty string here, whereas a create leaves it out. The roles
    // are the operator that the form chose by itself plus the clicked viewer.
    EXPECT_EQ(rig.lastBody(u"PATCH"_qs, u"/api/talvik/users/build-bot"_qs),
              (Json{{"email", "build-bot@halvo.example"}, {"display_name", ""}, {"roles", {"operator", "viewer"}}}));

    rig.coordinator.http().clearRoutes();
    QSignalSpy saved(&form, &UserFormScreen::saved);
    // Nothing is entered again: the second attempt sends what the form kept after the refusal.
    testing::runTask(form.submit());
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ((*rig.coordinator.users().user(u"build-bot"_qs))["roles"], (Json{"operator", "viewer"}));
}

// The form shows admin, operator and viewer only; an edit kept none of the
// user's other roles.
TEST(UserForm, AnEditKeepsTheRolesTheFormDoesNotShow)
{
    UsersRig rig;
    // A copy for the form alone. The changed roles are not written back to the coordinator's
    // users.
    Json stored = *rig.coordinator.users().user(u"build-bot"_qs);
    stored["roles"] = Json{"auditor", "viewer"};
    UserFormScreen form(rig.services(), KavraUser::fromJson(stored), false);
    form.show();
    form.roleBox(u"admin"_qs)->click();
    testing::runTask(form.submit());
    // The roles with a box come first, in the form's order, then the ones without. Operator is not
    // added, since this user already has roles.
    EXPECT_EQ(rig.lastBody(u"PATCH"_qs, u"/api/talvik/users/build-bot"_qs)["roles"], (Json{"admin", "viewer", "auditor"}));
}

// Two screens share one rig, and their order counts: the second one needs the password that the
// first one has set.
TEST(PasswordReset, BothModesSendTheirBodiesAndNothingIsLogged)
{
    UsersRig rig;
    const QString fresh = u"neues-Passwort-9"_qs;
    {
        PasswordResetScreen screen(rig.services(), u"demo"_qs, u"Demo Operator"_qs);
        screen.resize(420, 800);
        screen.show();
        // The screen starts in the mode that does not ask for the current password.
        EXPECT_FALSE(screen.currentField()->isVisibleTo(&screen));
        EXPECT_TRUE(hasLabel(screen, u"Admin-Set: neues Passwort ohne das aktuelle (Operator-Aktion)."_qs));
        screen.newField()->edit()->setText(u"1234567"_qs);
        // Differs from the new password by one space at its end. The mismatch below shows that the
        // comparison does not trim, while seven characters fail the minimum of eight.
        screen.confirmField()->edit()->setText(u"1234567 "_qs);
        testing::runTask(screen.submit());
        EXPECT_EQ(screen.newField()->error(), u"mindestens 8 Zeichen"_qs);
        EXPECT_EQ(screen.confirmField()->error(), u"stimmt nicht überein"_qs);
        // A field that the mode does not use is not checked.
        EXPECT_FALSE(screen.currentField()->error());

        screen.newField()->edit()->setText(fresh);
        screen.confirmField()->edit()->setText(fresh);
        testing::runTask(screen.submit());
        EXPECT_EQ(rig.lastBody(u"POST"_qs, u"/api/talvik/users/demo/password"_qs),
                  (Json{{"new_password", fresh.toStdString()}}));
        EXPECT_EQ(rig.coordinator.users().password(u"demo"_qs), fresh);
    }
    {
        PasswordResetScreen screen(rig.services(), u"demo"_qs, u"Demo Operator"_qs);
        screen.resize(1280, 800);
        screen.show();
        // Filled while still hidden, to show that changing the mode keeps the text.
        screen.currentField()->edit()->setText(u"vorher"_qs);
        button(screen, u"modeChange"_qs)->click();
        EXPECT_EQ(screen.mode(), PasswordResetScreen::PwMode::change);
        EXPECT_TRUE(screen.currentField()->isVisibleTo(&screen));
        EXPECT_EQ(screen.currentField()->text(), u"vorher"); // kept while hidden
        EXPECT_TRUE(saveUserShot(screen, u"users-password-1280.png"_qs));
        screen.currentField()->edit()->clear();
        testing::runTask(screen.submit());
        EXPECT_EQ(screen.currentField()->error(), u"aktuelles Passwort nötig"_qs);

        // A wrong current password: the coordinator refuses, the dialog shows its text.
        screen.currentField()->edit()->setText(u"falsch-123"_qs);
        screen.newField()->edit()->setText(u"noch-neuer-1"_qs);
        screen.confirmField()->edit()->setText(u"noch-neuer-1"_qs);
        auto refused = screen.submit();
        auto *dialog = errorDialogShown();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->details().contains(u"current password does not match"_qs));
        // The dialog gives the server's reason without repeating the new password that was sent.
        EXPECT_FALSE(dialog->details().contains(u"noch-neuer-1"_qs));
        dialog->close();
        testing::runTask(std::move(refused));

        screen.currentField()->edit()->setText(fresh);
        // Just the current password was typed again. The new one and its confirmation are still in
        // their fields after the refusal.
        testing::runTask(screen.submit());
        EXPECT_EQ(rig.lastBody(u"POST"_qs, u"/api/talvik/users/demo/change-password"_qs),
                  (Json{{"current_password", fresh.toStdString()}, {"new_password", "noch-neuer-1"}}));
        EXPECT_EQ(rig.coordinator.users().password(u"demo"_qs), u"noch-neuer-1");
    }
    // No password reached the log.
    for (const Json &entry : rig.reporter.uploadedEntries()) {
        const std::string text = entry.dump();
        // The new password of each screen and the wrong current one, so the refused attempt is
        // covered as well. The whole entry is searched, whatever member a value might be in.
        for (const char *secret : {"noch-neuer-1", "falsch-123", "neues-Passwort-9"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
}

TEST(PermissionMatrix, ShowsSavesEveryCellAndStaysDirtyAfterAFailure)
{
    UsersRig rig;
    PermissionMatrixScreen screen(rig.services());
    screen.resize(1280, 800);
    screen.show();
    // There is nothing to save until the matrix has been loaded.
    EXPECT_FALSE(screen.saveAction()->isActionEnabled());
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.loading(); }));
    EXPECT_TRUE(hasLabel(screen, u"Definiert was jede Rolle DARF. Hinweis: noch nicht enforced — Editor + Modell; Durchsetzung folgt separat."_qs));
    // Three roles with six permissions each, the same numbers that the sent matrix is checked for
    // below.
    EXPECT_EQ(screen.findChildren<QAbstractButton *>(u"matrixCell"_qs).size(), 18);
    EXPECT_TRUE(screen.cellSwitch(u"operator"_qs, u"fleet.control"_qs)->isChecked());
    EXPECT_FALSE(screen.saveAction()->isActionEnabled());
    EXPECT_TRUE(saveUserShot(screen, u"users-matrix-1280.png"_qs));
    screen.resize(420, 800);
    EXPECT_TRUE(saveUserShot(screen, u"users-matrix-420.png"_qs));

    // On and off again: still dirty, the unchanged matrix is sent whole.
    screen.cellSwitch(u"viewer"_qs, u"agents.run"_qs)->click();
    screen.cellSwitch(u"viewer"_qs, u"agents.run"_qs)->click();
    // Dirty means that a switch was touched, not that the matrix differs from the stored one.
    // After two clicks the cell is back at its old value, and saving is still offered.
    EXPECT_TRUE(screen.dirty());
    screen.cellSwitch(u"viewer"_qs, u"vault.read"_qs)->click();

    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/users/roles-permissions/matrix"_qs,
                              ScriptedReply::json(R"({"detail": "nope"})", 500));
    auto failing = screen.save();
    auto *dialog = errorDialogShown();
    ASSERT_NE(dialog, nullptr);
    dialog->close();
    testing::runTask(std::move(failing));
    EXPECT_TRUE(screen.dirty());
    EXPECT_TRUE(screen.saveAction()->isActionEnabled());
    // The failed save does not turn the switch back, so the next attempt can send it.
    EXPECT_TRUE(screen.cellSwitch(u"viewer"_qs, u"vault.read"_qs)->isChecked());

    rig.coordinator.http().clearRoutes();
    testing::runTask(screen.save());
    EXPECT_FALSE(screen.dirty());
    EXPECT_FALSE(screen.saveAction()->isActionEnabled());
    const Json sent = rig.lastBody(u"POST"_qs, u"/api/talvik/users/roles-permissions/matrix"_qs)["matrix"];
    ASSERT_EQ(sent.size(), 3u);
    for (const auto &[role, row] : sent.items())
        EXPECT_EQ(row.size(), 6u) << role;
    // One click on this cell turned it on, two on agents.run left it off, and the admin's cell was
    // not touched. That it is sent too shows that the save carries the whole matrix.
    EXPECT_EQ(sent["viewer"]["vault.read"], true);
    EXPECT_EQ(sent["viewer"]["agents.run"], false);
    EXPECT_EQ(sent["admin"]["settings.edit"], true);
    EXPECT_EQ(rig.coordinator.users().matrix()["matrix"], sent);
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&screen)->text(), u"Gespeichert");

    // A matrix that cannot be read.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/users/roles-permissions/matrix"_qs,
                              ScriptedReply::json(R"({"roles": "admin"})"));
    // Not shown at all: the load starts with the construction of the screen. The reply gives text
    // where a list of roles belongs, so reading it fails.
    PermissionMatrixScreen broken(rig.services());
    ASSERT_TRUE(testing::waitUntil([&] { return !broken.loading(); }));
    EXPECT_TRUE(broken.loadFailed());
    EXPECT_NE(broken.findChild<halvo_log_views::InlineErrorView *>(), nullptr);
    EXPECT_FALSE(broken.saveAction()->isActionEnabled());
}

// A switch flipped while a save runs is not in that save's body: the screen
// stays dirty and the next save sends it. Before, "Speichern" turned off as
// if all were saved.
TEST(PermissionMatrix, ASwitchFlippedWhileSavingStaysToSave)
{
    UsersRig rig;
    PermissionMatrixScreen screen(rig.services());
    screen.resize(1280, 800);
    screen.show();
    ASSERT_TRUE(testing::waitUntil([&] { return !screen.loading(); }));
    const QString path = u"/api/talvik/users/roles-permissions/matrix"_qs;
    // The seeded users store the matrix, and the answer waits 300 ms. That is the time in which
    // the second switch is flipped.
    rig.coordinator.http().onHandler(u"POST"_qs, path, [&rig](const testing::RecordedRequest &request) {
        ScriptedReply reply = *rig.coordinator.users().handle(request);
        reply.delayMs = 300;
        return reply;
    });
    screen.cellSwitch(u"viewer"_qs, u"vault.read"_qs)->click();
    auto first = screen.save();
    // The flip must come after the save has started; earlier, it would be part of the first body.
    ASSERT_TRUE(testing::waitUntil([&] { return screen.saving(); }));
    screen.cellSwitch(u"viewer"_qs, u"agents.run"_qs)->click();
    testing::runTask(std::move(first));
    EXPECT_FALSE(rig.lastBody(u"POST"_qs, path)["matrix"]["viewer"]["agents.run"].get<bool>());
    // The first save succeeded, yet its success may not clear a change that it did not carry.
    EXPECT_TRUE(screen.dirty());
    EXPECT_TRUE(screen.saveAction()->isActionEnabled());

    testing::runTask(screen.save());
    // The second body has the late flip, and just now the screen counts as saved.
    EXPECT_TRUE(rig.lastBody(u"POST"_qs, path)["matrix"]["viewer"]["agents.run"].get<bool>());
    EXPECT_FALSE(screen.dirty());
    EXPECT_FALSE(screen.saveAction()->isActionEnabled());
}

TEST(UserManagementPlugin, OffersTheListOnUsersForTheSignedInUser)
{
    UsersRig rig;
    // The plugin gets a function that reads this variable by reference, so the variable is
    // declared first and outlives the plugin.
    QString signedIn = u"u-joerg"_qs;
    UserManagementPlugin plugin(rig.client, [&signedIn] { return signedIn; }, rig.clipboard, u"AI Kavra"_qs);
    EXPECT_EQ(plugin.id(), u"user-management");
    EXPECT_EQ(plugin.routePath(), u"users");
    EXPECT_FALSE(plugin.showsAppBar());
    EXPECT_FALSE(plugin.showsChatPanel());
    ASSERT_EQ(plugin.navigationItems().size(), 1);
    EXPECT_EQ(plugin.navigationItems().first().label, u"Benutzer");
    EXPECT_EQ(plugin.navigationItems().first().route, u"/users");
    EXPECT_EQ(plugin.navigationItems().first().group, u"AI Kavra"_qs);
    halvo_pluggable_ui::ProviderContainer providers;
    // Owns the screen that build() creates, so the test deletes nothing. It is declared after the
    // providers and therefore goes before them, with the screen.
    QWidget parent;
    // build() gives a plain widget; the cast turns null if it is of another type.
    auto *screen = qobject_cast<UserListScreen *>(plugin.build({providers, &parent}));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return screen->users().has_value(); }));
    EXPECT_FALSE(screen->admin());
}

// In the application: "/users" opens the list for the user of the sign-in
// session, without the shell's app bar.
TEST(UserManagementPlugin, TheApplicationOpensUsersForTheSessionsUser)
{
    UsersRig rig;
    platform::FakePlatform platform;
    // Handed to the application as a plain pointer, so it has to outlive root and is declared
    // above it.
    FontPrefsService fontPrefs;
    auto session = std::make_shared<HalvoAuthSession>(platform.keyStore);
    // The id of this user is what the list gets as its viewer, which explains the missing admin
    // rights at the end.
    session->signIn(halvo_auth::AuthUser{u"u-joerg"_qs, u"joerg.mueller@halvo.example"_qs, {}}, u"token"_qs);
    HalvoAppDeps deps;
    deps.clipboard = platform.clipboard;
    deps.fontPrefs = &fontPrefs;
    deps.fleetClient = rig.client;
    deps.session = session;
    // A coroutine that ends at once, so a message to the coordinator goes nowhere; this test needs
    // none.
    deps.sendToCoordinator = [](QString, QString, QString, QString) -> QCoro::Task<void> { co_return; };
    // The dependencies are moved in, so deps must not be used after this line.
    HalvoApp root(std::move(deps));
    QMainWindow window;
    auto *app = root.build(&window);
    window.setCentralWidget(app);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    app->router().push(u"/users"_qs);
    UserListScreen *screen = nullptr;
    // The list is built after the route has been pushed, so it is looked for until it exists; its
    // load is awaited after that.
    ASSERT_TRUE(testing::waitUntil([&] { return (screen = window.findChild<UserListScreen *>()) != nullptr; }));
    ASSERT_TRUE(testing::waitUntil([&] { return screen->users().has_value(); }));
    EXPECT_FALSE(screen->admin());
    // takeCentralWidget() takes the ownership away from the window, so the widgets have to be
    // deleted here. They go while root, the session and the rig are still there.
    delete window.takeCentralWidget();
}
