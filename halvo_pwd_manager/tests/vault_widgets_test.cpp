/*
 * Drives the password manager's dialogs and widgets as a user would, by clicks, keys and slider
 * moves, against a fake clipboard and a fake vault service. Widgets are looked up by object name,
 * so renaming one in a view breaks these tests. Dialogs that answer through a coroutine are
 * started detached; the test then polls until the dialog is visible, acts on it, and polls again
 * until an optional holds the answer. The master password tests share a fixture that owns the
 * service, the client, both controllers and a host window. Some tests also write screenshots into
 * HALVO_SCREENSHOT_DIR.
 */
#include "platform/interfaces/clipboard_clear_service.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_controller.h"
#include "halvo_pwd_manager/views/change_password_dialog.h"
#include "halvo_pwd_manager/views/entropy_meter.h"
#include "halvo_pwd_manager/views/password_field.h"
#include "halvo_pwd_manager/views/password_generator_dialog.h"
#include "halvo_pwd_manager/views/pwd_settings_page.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_vault_service.h"
#include "testing/layout_probe.h"
#include "testing/run_task.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace halvo_pwd_manager;
using platform::ClipboardClearService;

namespace {

// A missing child is recorded as a failure under its name, but the test runs on with a null
// pointer. Callers that dereference the result at once therefore crash on a wrong name, with the
// name already reported.
template <typename T>
T *child(QWidget *root, const char *name)
{
    T *found = root->findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

// The widget drawn centred on a 1280x800 window-sized backdrop, as a
// dialog stands over the application.
void saveReviewShot(QWidget *widget, const QString &name)
{
    // The size must be settled first, because the centring offset is computed from it: a 440x300
    // widget lands at (420, 250).
    widget->adjustSize();
    QImage image(1280, 800, QImage::Format_ARGB32);
    image.fill(QColor(0x1D, 0x1B, 0x20, 0xFF));
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0xF7, 0xF2, 0xFA));
    // This colour has alpha 0x52, about a third, so it dims the backdrop painted just before
    // instead of replacing it. The order of the two fills matters.
    painter.fillRect(image.rect(), QColor(0, 0, 0, 0x52));
    const QSize size = widget->size();
    const QPoint at((1280 - size.width()) / 2, (800 - size.height()) / 2);
    painter.fillRect(QRect(at, size), widget->palette().window());
    widget->render(&painter, at);
    // The painter is declared after the image and ended here, so nothing is still painting on the
    // image when it is saved.
    painter.end();
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // A failed save marks the test as failed but does not stop it.
    EXPECT_TRUE(image.save(folder + u'/' + name));
}

// Turns the generator's plain C strings into QStrings, so that the parts of a generated passphrase
// can be looked up with contains().
QStringList wordSet()
{
    QStringList words;
    for (const char *word : PassphraseGenerator::wordList())
        words << QString::fromLatin1(word);
    return words;
}

// Coroutines that keep their answer where the test reads it (a lambda's
// captures would not outlive its call).
QCoro::Task<void> awaitGenerator(QWidget *host, std::shared_ptr<platform::Clipboard> clipboard,
                                 std::optional<std::optional<QString>> *answer)
{
    *answer = co_await PasswordGeneratorDialog::show(host, std::move(clipboard));
}

// The answer stays empty until the dialog has closed, which is what the tests poll for. The
// controllers are passed as pointers but dereferenced as soon as the coroutine starts, so they
// must exist at the call; the dialog copes with losing them later.
QCoro::Task<void> awaitChange(QWidget *host, PwdAuthController *auth, VaultController *vault,
                              std::optional<bool> *answer)
{
    *answer = co_await ChangePasswordDialog::show(host, *auth, *vault);
}

} // namespace

// Walks one dialog through its whole life, so later steps depend on what earlier ones set: the
// length of 12 and the four switched-off classes must still hold after the visit to passphrase
// mode.
TEST(PasswordGeneratorDialogTest, DefaultsModesOptionsAndTheAnswer)
{
    auto clipboard = std::make_shared<platform::FakeClipboard>();
    PasswordGeneratorDialog dialog(clipboard);
    // The qualified call is needed because the dialog's own show(), which takes a host and a
    // clipboard, hides the one inherited from QWidget.
    dialog.QWidget::show();
    ASSERT_TRUE(testing::drainEvents());

    // Random, 20 characters of every class, the bar already filled.
    EXPECT_EQ(dialog.mode(), PasswordGeneratorDialog::GeneratorMode::password);
    EXPECT_EQ(dialog.generated().size(), 20);
    EXPECT_EQ(child<QLabel>(&dialog, "generatedText")->text(), dialog.generated());
    auto *meter = child<EntropyMeter>(&dialog, "entropyMeter");
    EXPECT_GT(meter->result().fraction(), 0.5);
    // Comparing with a fresh calculation over the generated text shows that the meter rates this
    // very text and not an earlier one.
    EXPECT_EQ(meter->result().bits, calculateEntropy(dialog.generated()).bits);
    saveReviewShot(&dialog, u"pwd_generator_random.png"_qs);

    // Every length and word count can be chosen.
    auto *length = child<QSlider>(&dialog, "generatorLength");
    EXPECT_EQ(length->minimum(), 8);
    EXPECT_EQ(length->maximum(), 64);
    // Each setValue() must regenerate the text before it returns, as the size is read straight
    // after with no event loop in between. ASSERT stops at the first wrong length rather than
    // reporting up to 57 of them.
    for (int value = 8; value <= 64; ++value) {
        length->setValue(value);
        ASSERT_EQ(dialog.generated().size(), value);
    }
    EXPECT_EQ(child<QLabel>(&dialog, "generatorLengthValue")->text(), u"64"_qs);
    // An in-between value, neither the default 20 nor a limit, so that the later checks for 12
    // can't pass by accident.
    length->setValue(12);

    // All four classes off: still 12 characters, from a-z and 0-9.
    for (const char *name : {"generatorUppercase", "generatorLowercase", "generatorDigits", "generatorSymbols"})
        child<QPushButton>(&dialog, name)->click();
    // Each click toggles a class that was on by default, so after the loop none is left. The
    // generator must then fall back to an alphabet of its own instead of giving an empty text.
    EXPECT_EQ(dialog.generated().size(), 12);
    EXPECT_TRUE(QRegularExpression(u"^[a-z0-9]{12}$"_qs).match(dialog.generated()).hasMatch())
        << dialog.generated().toStdString();

    // Passphrase: five listed words joined by "-", no number.
    child<QPushButton>(&dialog, "generatorModePassphrase")->click();
    EXPECT_EQ(dialog.mode(), PasswordGeneratorDialog::GeneratorMode::passphrase);
    const QStringList words = wordSet();
    const QStringList parts = dialog.generated().split(u'-');
    // The split yields five parts only if no word contains the separator itself. ASSERT keeps the
    // word check below from running over a wrongly divided text.
    ASSERT_EQ(parts.size(), 5);
    for (const QString &part : parts)
        EXPECT_TRUE(words.contains(part)) << part.toStdString();
    saveReviewShot(&dialog, u"pwd_generator_passphrase.png"_qs);

    auto *wordsSlider = child<QSlider>(&dialog, "generatorWords");
    // A passphrase of n words has n - 1 separators, so the number of parts equals the slider
    // value, from 3 to 10.
    for (int value = 3; value <= 10; ++value) {
        wordsSlider->setValue(value);
        ASSERT_EQ(dialog.generated().split(u'-').size(), value);
    }
    EXPECT_EQ(wordsSlider->minimum(), 3);
    EXPECT_EQ(wordsSlider->maximum(), 10);
    // Four words differ from the default five, so the count checked after the change of separator
    // also proves that the slider's value was kept.
    wordsSlider->setValue(4);

    // "space" joins with one space and is then the selected chip.
    auto *space = child<QPushButton>(&dialog, "generatorSeparator3");
    EXPECT_EQ(space->text(), u"space"_qs);
    space->click();
    EXPECT_TRUE(space->isChecked());
    // The first separator loses its mark when the fourth is chosen: the chips exclude one another.
    EXPECT_FALSE(child<QPushButton>(&dialog, "generatorSeparator0")->isChecked());
    EXPECT_EQ(dialog.generated().split(u' ').size(), 4);

    // The options of the other mode stayed as they were.
    child<QPushButton>(&dialog, "generatorModeRandom")->click();
    // Twelve characters again, although the words slider was moved meanwhile: each mode keeps its
    // own settings.
    EXPECT_EQ(dialog.generated().size(), 12);

    // "Copy & Use" copies and answers the text.
    const QString shown = dialog.generated();
    // The text was read before the click, so the clipboard and the answer are both compared with
    // what the user saw, not with something generated on the way out.
    child<QPushButton>(&dialog, "generatorCopyUse")->click();
    EXPECT_EQ(clipboard->text(), shown);
    EXPECT_EQ(dialog.chosen(), shown);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Opens the dialog twice on the same host and clipboard, first cancelling and then using the text,
// to check the awaited answer for both ways out.
TEST(PasswordGeneratorDialogTest, ShowYieldsTheTextOrNothing)
{
    auto clipboard = std::make_shared<platform::FakeClipboard>();
    QWidget host;
    host.resize(800, 600);
    host.QWidget::show();
    for (const bool use : {false, true}) {
        // Two layers of optional keep two questions apart. The outer one is empty until the
        // coroutine has finished; the inner one is empty when the user cancelled and holds the
        // text otherwise.
        std::optional<std::optional<QString>> answer;
        // The coroutine runs on its own from here, as awaiting it would block the test before it
        // could click. The answer variable must outlive it, so the loop waits for the answer
        // before leaving this scope.
        halvo_log::runDetached(awaitGenerator(&host, clipboard, &answer));
        PasswordGeneratorDialog *dialog = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] {
            dialog = host.findChild<PasswordGeneratorDialog *>();
            return dialog && dialog->isVisible();
        }));
        // Every opening starts from the defaults.
        EXPECT_EQ(dialog->generated().size(), 20);
        // Copied before the click, since the dialog is deleted after closing and could not be
        // asked any more.
        const QString generated = dialog->generated();
        child<QPushButton>(dialog, use ? "generatorCopyUse" : "generatorCancel")->click();
        ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, use ? std::optional<QString>(generated) : std::nullopt);
        // The closed dialog must be gone before the next round, or findChild() could return the
        // old one instead of the one just opened.
        ASSERT_TRUE(testing::waitUntil([&] { return !host.findChild<PasswordGeneratorDialog *>(); }))
            << "the generator did not go";
    }
}

// Covers the two small widgets first on their own with edge values, then together in a window laid
// out for the screenshot.
TEST(StrengthAndPasswordFieldTest, MeterCaptionsBulletsCopyAndReviewShot)
{
    struct Case
    {
        QString text;
        QString caption;
        double fraction;
    };
    // The expected bits are length times log2 of the alphabet size, and the fraction is bits over
    // 128. "abc" gives 3 * log2(26) = 14.1, shown as 14; twelve characters of all four classes
    // give 12 * log2(95) = 78.8, shown as 79. The last text has 27 characters and 177.4 bits, more
    // than 128, so its fraction stops at 1.
    for (const Case &c : {Case{QString(), u"Weak (0 bits)"_qs, 0.0},
                          Case{u"abc"_qs, u"Weak (14 bits)"_qs, 3 * std::log2(26.0) / 128},
                          Case{u"aB3!xY7?Qw9#"_qs, u"Strong (79 bits)"_qs, 12 * std::log2(95.0) / 128},
                          Case{QString(24, u'x') + u"A1!"_qs, u"Very Strong (177 bits)"_qs, 1.0}}) {
        EntropyMeter meter(c.text);
        EXPECT_EQ(meter.caption(), c.caption);
        EXPECT_DOUBLE_EQ(meter.result().fraction(), c.fraction);
    }
    EXPECT_EQ(EntropyMeter::strengthBarColor(PasswordStrength::good), QColor(0xFF, 0xC1, 0x07));
    EXPECT_EQ(EntropyMeter::strengthTextColor(PasswordStrength::veryStrong), QColor(0x38, 0x8E, 0x3C));

    auto clipboard = std::make_shared<platform::FakeClipboard>();
    auto service = std::make_shared<ClipboardClearService>(clipboard);
    // The row of bullets ends at 20, so a 30-character password doesn't reveal its length, while
    // "short" shows five. An empty password and no password at all both show nothing.
    for (const auto &[password, bullets] : {std::pair{std::optional<QString>(QString(30, u'p')), 20},
                                            std::pair{std::optional<QString>(u"short"_qs), 5},
                                            std::pair{std::optional<QString>(QString()), 0},
                                            std::pair{std::optional<QString>(), 0}}) {
        PasswordField field(password, service);
        EXPECT_EQ(field.displayedText(), QString(bullets, QChar(0x2022)));
    }

    QWidget window;
    window.resize(1280, 800);
    auto *column = new QVBoxLayout(&window);
    auto *card = new QWidget(&window);
    card->setFixedWidth(440);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->addWidget(new QLabel(u"Password"_qs, card));
    auto *field = new PasswordField(u"Tr0ub4dor&3-horse-battery"_qs, service, card);
    cardColumn->addWidget(field);
    cardColumn->addWidget(new EntropyMeter(u"Tr0ub4dor&3-horse-battery"_qs, card));
    column->addWidget(card, 0, Qt::AlignCenter);
    window.show();
    ASSERT_TRUE(testing::drainEvents());

    auto *toggle = child<QToolButton>(field, "passwordToggle");
    EXPECT_EQ(toggle->toolTip(), u"Show"_qs);
    toggle->click();
    EXPECT_TRUE(field->isShown());
    EXPECT_EQ(toggle->toolTip(), u"Hide"_qs);
    EXPECT_EQ(child<QLabel>(field, "passwordText")->text(), u"Tr0ub4dor&3-horse-battery"_qs);
    toggle->click();
    // The password has 25 characters, so hiding it again brings back the capped row of 20 bullets
    // and not one bullet per character.
    EXPECT_EQ(child<QLabel>(field, "passwordText")->text(), QString(20, QChar(0x2022)));

    child<QToolButton>(field, "passwordCopy")->click();
    EXPECT_EQ(clipboard->text(), u"Tr0ub4dor&3-horse-battery"_qs);
    // Copying has to go through the clear service: a deadline is set only if the service knows
    // about the copy, and writing to the clipboard alone would not set one.
    EXPECT_TRUE(service->clearDeadline());
    auto *bar = halvo_pluggable_ui::MessageBar::current(field);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), u"Copied! Clipboard clears in 30s"_qs);
    // Lets the message bar be laid out and painted before the window is grabbed.
    ASSERT_TRUE(testing::drainEvents());
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + u"/pwd_password_field.png"_qs));
}

namespace {

// Member order matters: the client needs the service's address, the controllers need the client,
// and destruction runs in reverse. The host comes last, so dialogs still parented to it go before
// the controllers they use.
struct ChangeDialogFixture : ::testing::Test
{
    testing::FakeVaultService service;
    std::shared_ptr<PwdApiClient> client = std::make_shared<PwdApiClient>(service.baseUrl().toString());
    // The floor of 1000 equals the 1000 given to addAccount() below, so this account can be
    // unlocked.
    PwdAuthController auth{client, PwdAuthController::Options{.floor = {.minIterations = 1000}}};
    VaultController vault{client};
    QWidget host;

    ChangeDialogFixture()
    {
        // The vault is tied to the sign-in state before any test unlocks, so it can't miss a
        // change of that state.
        vault.followSignIn(auth);
        service.addAccount(u"ana@example.org"_qs, u"old master pw"_qs, 1000);
        host.resize(1280, 800);
        host.show();
    }
    // setText() emits textChanged but not textEdited. Filling thus updates the strength meter, yet
    // leaves a message from an earlier submit in place, as only real typing clears it.
    static void fill(ChangePasswordDialog &dialog, const QString &current, const QString &fresh,
                     const QString &confirm)
    {
        child<QLineEdit>(&dialog, "currentPassword")->setText(current);
        child<QLineEdit>(&dialog, "newPassword")->setText(fresh);
        child<QLineEdit>(&dialog, "confirmPassword")->setText(confirm);
    }
};

} // namespace

// Goes from the checks that need no vault, through a refused password, to a change that succeeds.
// The dialog stays open throughout, and the service still has the old password until the last
// submit.
TEST_F(ChangeDialogFixture, ChecksInOrderThenChangesAndReloads)
{
    ChangePasswordDialog dialog(auth, vault, &host);
    dialog.open();
    struct Case
    {
        QString current, fresh, confirm, message;
    };
    // Each case passes the checks before the one it is meant to hit. "newpasswort" differs only in
    // its last letter; "7 chars" is seven characters long and matches its confirmation, so only
    // the length can stop it.
    for (const Case &c : {Case{QString(), u"newpassword"_qs, u"newpassword"_qs, u"All fields are required"_qs},
                          Case{u"x"_qs, u"newpassword"_qs, u"newpasswort"_qs, u"New passwords do not match"_qs},
                          Case{u"x"_qs, u"7 chars"_qs, u"7 chars"_qs, u"New password must be at least 8 characters"_qs},
                          // Eight characters pass the checks; nothing is unlocked or loaded yet.
                          Case{u"x"_qs, u"8 chars!"_qs, u"8 chars!"_qs, u"No vault loaded"_qs}}) {
        fill(dialog, c.current, c.fresh, c.confirm);
        testing::runTask(dialog.submit());
        EXPECT_EQ(dialog.message(), c.message);
        EXPECT_FALSE(dialog.isBusy());
    }
    // None of the four attempts reached the service: every check, including the one for a loaded
    // vault, comes before the first request.
    EXPECT_TRUE(service.http().requests().isEmpty());
    // The strength of the new password follows it.
    EXPECT_TRUE(child<EntropyMeter>(&dialog, "entropyMeter")->isVisible());
    // clear() emits textChanged with an empty text, which is what hides the meter.
    child<QLineEdit>(&dialog, "newPassword")->clear();
    EXPECT_FALSE(child<EntropyMeter>(&dialog, "entropyMeter")->isVisible());

    testing::runTask(auth.unlock(u"ana@example.org"_qs, u"old master pw"_qs));
    // Unlocking must come first, because loading the vault needs the keys it yields.
    testing::runTask(vault.loadVault(auth.unlockedKeys()));
    ASSERT_TRUE(vault.vault());

    fill(dialog, u"wrong"_qs, u"new master pw"_qs, u"new master pw"_qs);
    // Here the service is asked and says no. The dialog stays open with its fields, so the user
    // can try again.
    testing::runTask(dialog.submit());
    EXPECT_EQ(dialog.message(), u"Failed to change password. Check your current password."_qs);
    EXPECT_TRUE(dialog.isVisible());

    // Enter in the confirmation submits; the dialog is busy meanwhile.
    fill(dialog, u"old master pw"_qs, u"new master pw"_qs, u"new master pw"_qs);
    // Return reaches the dialog's default button, whose click starts submit() detached. submit()
    // runs without a pause up to its first real wait, so the dialog is already busy when
    // keyClick() returns.
    QTest::keyClick(child<QLineEdit>(&dialog, "confirmPassword"), Qt::Key_Return);
    EXPECT_TRUE(dialog.isBusy());
    EXPECT_FALSE(child<QPushButton>(&dialog, "changePasswordCancel")->isEnabled());
    // Escape says that the change goes on instead of offering to drop what
    // it would not drop; the dialog stays for the answer.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(testing::waitUntil([&] { return dialog.findChild<QDialog *>(u"saveUnderwayNote"_qs) != nullptr; }));
    EXPECT_EQ(dialog.findChild<QDialog *>(u"dropInputQuestion"_qs), nullptr);
    // Until this point the change and the reload of the vault both have to finish, hence the
    // generous limit.
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog.isVisible(); }, std::chrono::seconds(120)));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Equal versions show that the vault was loaded again after the change; without the reload the
    // controller would hold the version from before it.
    EXPECT_EQ(vault.vault()->serverVersion, service.vault(u"ana@example.org"_qs).version);

    // Locking first forces a real unlock, which succeeds only if the service now accepts the new
    // password.
    auth.lock();
    testing::runTask(auth.unlock(u"ana@example.org"_qs, u"new master pw"_qs));
    EXPECT_TRUE(auth.isUnlocked());
}

// The strength under the new password and the message under the fields
// move nothing: a click meant for "Change Password" lands there, and the
// message goes when a field is edited.
TEST_F(ChangeDialogFixture, MessagesMoveNoFieldAndGoWithAnEdit)
{
    ChangePasswordDialog dialog(auth, vault, &host);
    dialog.open();
    // The places are compared later, so the first ones may only be taken once the window is
    // exposed and its layout settled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    const auto before = testing::controlPlaces(&dialog);
    child<QLineEdit>(&dialog, "currentPassword")->setText(u"x"_qs);
    // One field is typed into and the others are set, but both ways bring up the meter, since it
    // listens to textChanged.
    QTest::keyClicks(child<QLineEdit>(&dialog, "newPassword"), u"newpassword"_qs);
    child<QLineEdit>(&dialog, "confirmPassword")->setText(u"newpasswort"_qs);
    testing::runTask(dialog.submit());
    ASSERT_EQ(dialog.message(), u"New passwords do not match"_qs);
    ASSERT_TRUE(child<EntropyMeter>(&dialog, "entropyMeter")->isVisible());
    QCoreApplication::processEvents();
    // An empty list means that no control changed place, although both the meter and the message
    // are showing now.
    EXPECT_EQ(testing::controlsMoved(before, testing::controlPlaces(&dialog)), QStringList());

    // A real key press is needed: it emits textEdited, which clears the message, whereas setText()
    // would leave it standing.
    QTest::keyClick(child<QLineEdit>(&dialog, "confirmPassword"), Qt::Key_Backspace);
    EXPECT_EQ(dialog.message(), QString());
}

// The confirmation differs on purpose, so submit() stops at a check and the screenshot shows the
// dialog with its message. Nothing is changed on the service.
TEST_F(ChangeDialogFixture, ReviewShotAndCancel)
{
    std::optional<bool> answer;
    halvo_log::runDetached(awaitChange(&host, &auth, &vault, &answer));
    ChangePasswordDialog *dialog = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        dialog = host.findChild<ChangePasswordDialog *>();
        return dialog && dialog->isVisible();
    }));
    fill(*dialog, u"old master pw"_qs, u"correct horse battery"_qs, u"correct horse"_qs);
    testing::runTask(dialog->submit());
    saveReviewShot(dialog, u"pwd_change_password.png"_qs);
    child<QPushButton>(dialog, "changePasswordCancel")->click();
    ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }));
    // This holds only if the optional contains false; an empty optional would compare unequal.
    EXPECT_EQ(answer, false);
}

// The round with a running change comes last, because that change may still reach the service, and
// then the old password would no longer unlock at the start of another round.
TEST_F(ChangeDialogFixture, ControllersDeletedByAReloadCloseTheDialogAsCancelled)
{
    // A reload of the vault connections deletes their controllers, also
    // while the dialog is open or its change runs.
    for (const bool changing : {false, true}) {
        SCOPED_TRACE(changing ? "while changing" : "while open");
        // These controllers are separate from the fixture's, so that the test can delete them at a
        // chosen moment.
        auto ownAuth = std::make_unique<PwdAuthController>(
            client, PwdAuthController::Options{.floor = {.minIterations = 1000}});
        auto ownVault = std::make_unique<VaultController>(client);
        ownVault->followSignIn(*ownAuth);
        testing::runTask(ownAuth->unlock(u"ana@example.org"_qs, u"old master pw"_qs));
        testing::runTask(ownVault->loadVault(ownAuth->unlockedKeys()));
        ASSERT_TRUE(ownVault->vault());

        std::optional<bool> answer;
        halvo_log::runDetached(awaitChange(&host, ownAuth.get(), ownVault.get(), &answer));
        // The dialog deletes itself after closing. QPointer turns null when that happens, which
        // the last wait of the round relies on.
        QPointer<ChangePasswordDialog> dialog;
        ASSERT_TRUE(testing::waitUntil([&] {
            dialog = host.findChild<ChangePasswordDialog *>();
            return dialog && dialog->isVisible();
        }));
        fill(*dialog, u"old master pw"_qs, u"newer master pw"_qs, u"newer master pw"_qs);
        if (changing) {
            halvo_log::runDetached(dialog->submit());
            EXPECT_TRUE(dialog->isBusy());
        }
        // The vault follows the sign-in of the other controller, so it is deleted first.
        ownVault.reset();
        ownAuth.reset();
        ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer, false);
        // Whatever was still under way ends without touching them.
        ASSERT_TRUE(testing::waitUntil([&] { return !dialog; })) << "the dialog did not go";
    }
}

// The authenticator set-up speaks the password manager's language (English)
// also where setting up or confirming fails; the cause is for the log.
TEST_F(ChangeDialogFixture, AuthenticatorSetUpTellsFailuresInItsLanguage)
{
    const QByteArray setupAnswer =
        R"({"secret":"JBSWY3DPEHPK3PXP","uri":"otpauth://totp/ana","recoveryCodes":["a1","b2","c3"]})";
    const QString notSetUp =
        u"Two-factor authentication could not be set up. Check the connection to the vault and try again."_qs;
    const QString refused = u"The code was not accepted. Enter the current code from your authenticator app."_qs;
    const QString notConfirmed =
        u"The code could not be confirmed. Check the connection to the vault and try again."_qs;
    // An empty confirm means that the set-up itself is expected to fail and the code is never
    // entered. The label tells where the error must appear: under the set-up or under the code.
    const struct
    {
        const char *name;
        testing::ScriptedReply setup;
        std::optional<testing::ScriptedReply> confirm;
        const char *errorLabel;
        QString expected;
    } cases[] = {
        {"setup refused by the server", testing::ScriptedReply::json(R"({"error":"Interner Fehler"})", 500),
         std::nullopt, "setupError", notSetUp},
        {"setup without an answer", testing::ScriptedReply::dropped(), std::nullopt, "setupError", notSetUp},
        {"code refused", testing::ScriptedReply::json(setupAnswer),
         testing::ScriptedReply::json(R"({"error":"Ungültiger Code"})", 400), "setupCodeError", refused},
        {"confirmation without an answer", testing::ScriptedReply::json(setupAnswer), testing::ScriptedReply::dropped(),
         "setupCodeError", notConfirmed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The German texts in the scripted errors must not reach the user: the checks compare with
        // the full English sentence. A 400 on confirming counts as a wrong code, a dropped
        // connection as a failed confirmation, and so they get different texts.
        service.http().on(u"POST"_qs, u"/totp/setup"_qs, c.setup);
        if (c.confirm)
            service.http().on(u"POST"_qs, u"/totp/confirm"_qs, *c.confirm);
        // The lambda captures nothing and takes parameters instead, as these are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension.
        halvo_log::runDetached(
            [](QWidget *context, std::shared_ptr<PwdApiClient> on) -> QCoro::Task<void> {
                co_await TotpSetupDialog::show(context, std::move(on), nullptr);
            }(&host, client));
        QDialog *shown = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] {
            shown = host.findChild<QDialog *>(u"totpSetupDialog"_qs);
            return shown && shown->isVisible();
        }));
        if (c.confirm) {
            QPushButton *next = nullptr;
            // The button shows only once the set-up answer has arrived, so clicking has to wait
            // for it.
            ASSERT_TRUE(testing::waitUntil([&] {
                next = child<QPushButton>(shown, "setupNext");
                return next->isVisible();
            }));
            next->click();
            child<QLineEdit>(shown, "totpCode")->setText(u"123456"_qs);
            child<QPushButton>(shown, "setupConfirm")->click();
        }
        auto *error = child<QLabel>(shown, c.errorLabel);
        EXPECT_TRUE(testing::waitUntil([&] { return error->isVisibleTo(shown) && !error->text().isEmpty(); }));
        EXPECT_EQ(error->text(), c.expected);
        // Closing and waiting until the dialog is gone keeps the next case from finding this one
        // by the same object name.
        shown->reject();
        ASSERT_TRUE(testing::waitUntil([&] { return !host.findChild<QDialog *>(u"totpSetupDialog"_qs); }));
    }
}
