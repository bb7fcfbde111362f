/*
 * Drives two pending-grants pages over one shared provider by clicking their buttons against a
 * fake vault server. The server holds back its answer to the approval, which keeps the first
 * page's decision open while further presses follow on both pages. The stacked shell shows one
 * page at a time, so the test brings the second page to the front before looking for its buttons.
 * Once the held request is released and the first page has emptied, the requests the server
 * recorded are counted.
 */
#include "grants_admin/views/pending_grants_screen.h"
#include "halvo_ai_kavra_app/vault/tests/vault_grants_fixture.h"
#include "halvo_auth/services/biometric_service.h"
#include "halvo_log_views/views/error_dialog.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"
#include "platform/fakes/fake_platform.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace halvo_ai_kavra_app;
using namespace vault_grants_tests;
using grants_admin::PendingGrantsScreen;

namespace {

// Visible cards alone are searched, so the page must be the shell's current one; on a page behind
// it the result is null, and callers use the pointer unchecked.
QPushButton *buttonOf(QWidget *screen, const QString &grantId, const QString &name)
{
    for (QWidget *card : screen->findChildren<QWidget *>(u"pendingGrantCard"_qs)) {
        if (card->isVisible() && card->property("grantId").toString() == grantId)
            return card->findChild<QPushButton *>(name);
    }
    return nullptr;
}

// Takes the first visible top-level window of type T; an empty name accepts every object name.
// Closed dialogs that still exist are passed over by the visibility check.
template <typename T>
T *shownWindow(const QString &name = {})
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *found = qobject_cast<T *>(top);
        if (found && found->isVisible() && (name.isEmpty() || found->objectName() == name))
            return found;
    }
    return nullptr;
}

} // namespace

// An approval or a denial goes to the vault once: pressed twice while it is
// on its way, or pressed on a second page meanwhile, nothing more is sent,
// and the second page says why. Counted at the vault server.
TEST_F(GrantsFixture, ADecisionOnAGrantGoesOutOnceWhileItIsOnItsWay)
{
    unlockAll();
    halvo_pwd_manager::SessionKeyBox box;
    home.addEntryV2(kAna, Json{{"id", "e1"},
                               {"title", "Router"},
                               {"fields", Json::array({Json{{"name", "user"}, {"plainValue", "admin"}}})}});
    home.addGrant(kAna, grant(u"g1"_qs, u"e1"_qs, u"user"_qs, u"2026-01-01T10:00:00Z"_qs,
                              box.generateKeyPair().publicKeyB64url()));

    platform::FakePlatform platform;
    platform.biometrics->outcome = platform::FakeBiometrics::Outcome::Confirm;
    const auto biometrics = std::make_shared<halvo_auth::BiometricService>(platform.biometrics);
    // One provider serves both pages, so a decision begun on the first can be known when the
    // second is pressed.
    const auto shared = std::make_shared<KavraAppCredentialGrantsProvider>(*manager);
    QStackedWidget shell;
    halvo_pluggable_ui::markOverlayOwner(&shell);
    shell.resize(900, 640);
    shell.show();
    auto *first = new PendingGrantsScreen(shared, biometrics, platform.clipboard);
    auto *second = new PendingGrantsScreen(shared, biometrics, platform.clipboard);
    // As the shell opens them: English pages.
    for (PendingGrantsScreen *screen : {first, second}) {
        halvo_pluggable_ui::setPageLanguage(screen, halvo_pluggable_ui::PageLanguage::english);
        shell.addWidget(screen);
    }
    const auto loaded = [](PendingGrantsScreen *screen) { return !screen->isLoading() && screen->grants().size() == 1; };
    ASSERT_TRUE(testing::waitUntil([&] { return loaded(first); }));
    ASSERT_TRUE(testing::waitUntil([&] { return loaded(second); }));

    // Counts the POST requests whose path ends in the grant's decision, for example
    // "/credential-grants/g1/approve" for the kind "approve".
    const auto decisions = [&](const QString &kind) {
        const QList<testing::RecordedRequest> &all = home.http().requests();
        return int(std::count_if(all.begin(), all.end(), [&](const testing::RecordedRequest &request) {
            return request.method == u"POST"_qs && request.path.endsWith(u"/credential-grants/g1/"_qs + kind);
        }));
    };
    // The hold has to be in place before the first click, or the approval could be answered before
    // the other presses are made.
    home.http().holdWhere([](const testing::RecordedRequest &request) {
        return request.method == u"POST"_qs && request.path.endsWith(u"/approve"_qs);
    });
    QTest::mouseClick(buttonOf(first, u"g1"_qs, u"approveGrant"_qs), Qt::LeftButton);
    // Once a request is held, the approval has reached the server and has no answer yet; the
    // presses below rely on that state.
    ASSERT_TRUE(testing::waitUntil([&] { return !home.http().held().isEmpty(); }));

    // Pressed again on the same page: its buttons wait.
    QPushButton *again = buttonOf(first, u"g1"_qs, u"approveGrant"_qs);
    EXPECT_FALSE(again->isEnabled());
    // Qt delivers no click to a disabled button, so this press must not add a second approval to
    // the count at the end.
    QTest::mouseClick(again, Qt::LeftButton);
    EXPECT_FALSE(buttonOf(first, u"g1"_qs, u"denyGrant"_qs)->isEnabled());

    // Pressed on a second page: refused in words, nothing sent.
    shell.setCurrentWidget(second);
    QTest::mouseClick(buttonOf(second, u"g1"_qs, u"approveGrant"_qs), Qt::LeftButton);
    // The typed null gives auto its pointer type; the wait below fills it in as soon as the dialog
    // shows.
    auto *error = static_cast<halvo_log_views::ErrorDialog *>(nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return (error = shownWindow<halvo_log_views::ErrorDialog>()) != nullptr; }));
    QStringList words;
    for (const QLabel *label : error->findChildren<QLabel *>())
        words << label->text();
    EXPECT_TRUE(words.join(u'\n').contains(u"on its way already"_qs)) << words.join(u'\n').toStdString();
    error->reject();
    // A denial meanwhile is refused in its dialog, which keeps the reason.
    ASSERT_TRUE(testing::waitUntil([&] { return buttonOf(second, u"g1"_qs, u"denyGrant"_qs)->isEnabled(); }));
    // This second kind of decision is tried while the approval is still held, so it meets the same
    // open decision as the approval above.
    QTest::mouseClick(buttonOf(second, u"g1"_qs, u"denyGrant"_qs), Qt::LeftButton);
    QDialog *deny = nullptr;
    // The type QDialog alone would match other open dialogs too, so the object name picks the
    // right one.
    ASSERT_TRUE(testing::waitUntil([&] { return (deny = shownWindow<QDialog>(u"denyDialog"_qs)) != nullptr; }));
    deny->findChild<QPlainTextEdit *>(u"denyReason"_qs)->setPlainText(u"not now"_qs);
    QTest::mouseClick(deny->findChild<QPushButton *>(u"denyConfirm"_qs), Qt::LeftButton);
    auto *said = deny->findChild<QLabel *>(u"saveFailure"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return said->isVisible(); }));
    EXPECT_TRUE(said->text().contains(u"on its way already"_qs)) << said->text().toStdString();
    EXPECT_EQ(deny->findChild<QPlainTextEdit *>(u"denyReason"_qs)->toPlainText(), u"not now"_qs);
    // Closes the dialog without a decision; the first page's approval is still unanswered here.
    deny->done(QDialog::Rejected);

    // The held approval now gets its answer, and the first page must drop g1 and finish loading
    // before the counts are read.
    home.http().release();
    ASSERT_TRUE(testing::waitUntil([&] { return first->grants().isEmpty() && !first->isLoading(); }));
    // Approve was clicked three times and a denial confirmed once, yet the server must have seen
    // one approval and no denial.
    EXPECT_EQ(decisions(u"approve"_qs), 1);
    EXPECT_EQ(decisions(u"deny"_qs), 0);
    // The second page is still the current one and still has its card, whose button must be usable
    // again after the two refusals.
    EXPECT_TRUE(buttonOf(second, u"g1"_qs, u"approveGrant"_qs)->isEnabled());
}
