// A save that the service refuses says so in its dialog without moving what
// the user pointed at: the button pressed and every field stand where they
// stood before the press, on the smallest screen and on a common one.

#include "halvo_ai_kavra_app/startup/tests/running_client.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "testing/layout_audit.h"
#include "testing/closing_ways.h"
#include "testing/layout_probe.h"
#include "testing/page_ways.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <utility>
#include <vector>

using namespace halvo_ai_kavra_app::tests;

namespace {

// Where each control of `dialog` stands on the screen, by name.
QMap<QString, QRect> placesOnScreen(QWidget *dialog)
{
    // The places are shifted by the dialog's own origin, so a dialog that moves or centres itself
    // anew counts as movement too. A button at (20, 300) in a dialog at (100, 50) is recorded at
    // (120, 350).
    QMap<QString, QRect> places = testing::controlPlaces(dialog);
    const QPoint origin = dialog->mapToGlobal(QPoint());
    for (QRect &place : places)
        place.translate(origin);
    return places;
}

// One dialog to fail in: how it is found among the declared ways, what is typed and what is
// pressed. The typed values must satisfy the form, as the test requires an enabled save button
// before it presses.
struct FailedSaveCase
{
    // The dialog's object name and the first step of the way it opens by.
    const char *dialog;
    const char *firstStep;
    // What is typed into its fields, by object name.
    std::vector<std::pair<const char *, QString>> typed;
    const char *saveButton;
};

class FailedSave : public ::testing::TestWithParam<QSize>
{
protected:
    // Every request that changes something fails with the service's reason.
    void failChanges()
    {
        // Reads still answer, so a dialog can load its data, and paths with "login" or "token" do
        // too, so the session lasts. A POST to any other path is refused.
        const auto changes = [](const testing::RecordedRequest &request) {
            return request.method != u"GET" && !request.path.contains(u"login") && !request.path.contains(u"token");
        };
        // The reason is a long sentence, so a dialog that makes room for it only when it arrives
        // would shift its controls.
        const testing::ScriptedReply refused = testing::ScriptedReply::json(
            R"({"error":"the quota of this tenant is reached for today; ask an administrator to raise it"})", 422);
        testing::StandInServices &standIn = client.standIn;
        for (testing::FakeHttpService *service :
             {&standIn.auth().http(), &standIn.coordinator().http(), &standIn.gateway().http(),
              &standIn.chatTest().http(), &standIn.vault().http(), &standIn.attention().http()})
            service->failWhere(changes, refused);
    }

    // One client serves all the dialogs of a screen size, so each case has to leave the services
    // answering and its dialog gone before the next begins.
    RunningClient client;
    testing::PaintLog paints;
};

// Each dialog is opened and filled while the services answer; only then do changes start to fail,
// and the control places before and after the press are compared. A moved control is an EXPECT, so
// the remaining dialogs are still checked, while a failed ASSERT ends the run for that screen
// size.
TEST_P(FailedSave, MovesNeitherThePressedButtonNorAField)
{
    const QSize screen = GetParam();
    ASSERT_TRUE(testing::useScreenOfSize(screen));
    PluggableApp *shell = client.signedInShell();
    ASSERT_TRUE(shell);
    client.window.move(0, 0);
    client.window.resize(screen);
    ASSERT_TRUE(testing::waitUntil([&] { return client.window.size() == screen; }));

    const std::vector<FailedSaveCase> cases{
        {"addVaultDialog",
         "addVaultButton",
         {{"vaultName", u"Tresor Nord"_qs}, {"vaultUrl", u"https://vault-nord.halvo.example.org"_qs}},
         "saveVault"},
        {"addLogServerDialog",
         "addServerButton",
         {{"serverName", u"Protokolle Nord"_qs},
          {"serverUrl", u"https://logs-nord.halvo.example.org:9443"_qs},
          {"serverKey", u"halvolog_3f9a0c2be81d4f7a"_qs}},
         "saveButton"},
        {"taskDialog",
         "createTask",
         {{"nameField", u"nightly-archive"_qs}, {"cronField", u"0 6 * * *"_qs}, {"commandField", u"bash archive.sh"_qs}},
         "saveButton"},
        {"registerAgentDialog", "registerAgent", {{"name_input", u"Archiv-Agent Nord"_qs}}, "smartFormSubmit"},
        {"createDefinitionDialog",
         "newTestButton",
         {{"titleField", u"Begruessung auf Deutsch"_qs}, {"contentIdField", u"greeting-de"_qs}},
         "createButton"},
    };
    for (const FailedSaveCase &c : cases) {
        SCOPED_TRACE(c.dialog);
        // Kept in a local because `way` points into this list and is read again when the dialog is
        // opened.
        const QList<halvo_pluggable_ui::DialogWay> ways = halvo_pluggable_ui::dialogWays();
        // Both the dialog and the first step must match, as one dialog may be declared with
        // several ways. `value(0)` gives an empty string for a way without steps, which matches no
        // case.
        const auto way = std::find_if(ways.cbegin(), ways.cend(), [&](const halvo_pluggable_ui::DialogWay &declared) {
            return QByteArrayView(declared.page) == c.dialog
                   && halvo_pluggable_ui::pageWaySteps(declared).value(0) == QLatin1StringView(c.firstStep);
        });
        ASSERT_NE(way, ways.cend()) << "the program declares no such way";
        QString why;
        // The pointer turns null when the dialog is deleted, which the waits below rely on.
        QPointer<QWidget> dialog = testing::openByWay(*shell, client.window, paints, *way, &why);
        ASSERT_TRUE(dialog) << why.toStdString();
        for (const auto &[name, text] : c.typed) {
            QWidget *field = dialog->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_TRUE(field) << name;
            if (auto *line = qobject_cast<QLineEdit *>(field)) {
                // Key clicks add to what a field already holds, so a prefilled value has to go
                // first.
                line->clear();
                QTest::keyClicks(line, text);
            } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
                plain->clear();
                QTest::keyClicks(plain, text);
            }
        }
        auto *save = dialog->findChild<QAbstractButton *>(QString::fromLatin1(c.saveButton));
        ASSERT_TRUE(save);
        // A disabled button would ignore the click, and the test would fail only after the 20
        // second wait.
        ASSERT_TRUE(save->isEnabled());
        // Layout changes caused by the typing settle first, so they are not counted against the
        // save.
        ASSERT_TRUE(testing::drainEvents());
        const QMap<QString, QRect> before = placesOnScreen(dialog);
        // A failure may already be showing; the wait below looks for a change from this list, not
        // just for some failure.
        const QStringList failedBefore = testing::shownFailures(dialog);

        failChanges();
        QTest::mouseClick(save, Qt::LeftButton);
        // Until the save has ended and its failure shows.
        const auto guards = dialog->findChildren<halvo_pluggable_ui::SubmitGuard *>();
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                // The guards are children of the dialog and die with it, so `dialog` is tested
                // before they are touched. Without guards `none_of` is true, and the changed
                // failure text alone ends the wait.
                return dialog && std::none_of(guards.cbegin(), guards.cend(), [](auto *guard) { return guard->isBusy(); })
                       && testing::shownFailures(dialog) != failedBefore;
            },
            std::chrono::seconds(20)))
            << "no failure shown";
        // The failure's text may still be waiting for its layout; measuring earlier could miss a
        // late shift.
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(testing::controlsMoved(before, placesOnScreen(dialog)), QStringList())
            << testing::shownFailures(dialog).join(u" | "_qs).toStdString();

        // These are the same six services as in `failChanges`; one added only there would go on
        // refusing in the next case.
        for (testing::FakeHttpService *service :
             {&client.standIn.auth().http(), &client.standIn.coordinator().http(), &client.standIn.gateway().http(),
              &client.standIn.chatTest().http(), &client.standIn.vault().http(), &client.standIn.attention().http()})
            service->clearFailures();
        if (auto *asDialog = qobject_cast<QDialog *>(dialog.data()))
            asDialog->reject();

        // Rejecting a dialog with typed input may raise a question, so each poll first answers one
        // if it is there and then looks again. Hiding is not enough: the wait ends once the dialog
        // is deleted.
        ASSERT_TRUE(testing::waitUntil([&] {
            if (QWidget *question = testing::dropQuestion()) {
                if (auto *discard = question->findChild<QAbstractButton *>(u"dropInputDiscard"_qs))
                    discard->click();
                return false;
            }
            // Gone, as its page retires it: the page is left next.
            return !dialog;
        })) << "not closed";
    }
}

INSTANTIATE_TEST_SUITE_P(OnScreens, FailedSave, ::testing::Values(QSize(800, 600), QSize(1366, 768)),
                         [](const ::testing::TestParamInfo<QSize> &info) {
                             // The size becomes the end of the test's name, such as 800x600;
                             // GoogleTest needs these names to be unique and free of spaces and
                             // punctuation.
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

} // namespace
