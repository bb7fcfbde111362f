/*
 * Drives the sign-in gate as a user would, with a fake authentication service, key store and
 * biometrics around it. Tests first prepare stored entries, biometrics or scripted answers, then
 * call `makeGate`, and wait for a `GateStage` before they look at that stage's widgets. Results
 * are read from the texts on screen, the requests the fake service recorded, the entries left in
 * the key store and the session itself. The session lives in the fixture and outlasts a replaced
 * gate, so tests can log out through it and watch the gate react.
 */
#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_gate_notifier.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/auth/session_permissions.h"
#include "halvo_auth/services/auth_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_auth_service.h"
#include "testing/layout_probe.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using testing::FakeAuthService;
using testing::ScriptedReply;

namespace {

// The account that `SetUp` adds to the service. The password has eight characters and so passes
// the form's minimum of six.
const QString kEmail = u"ada@example.org"_qs;
const QString kPassword = u"secret-1"_qs;

// A child that notes its close event.
class ClosingLabel final : public QLabel
{
public:
    using QLabel::QLabel;
    bool closed = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Noted before the base class handles the event, so tests can tell a closed child from one
        // that was merely hidden.
        closed = true;
        QLabel::closeEvent(event);
    }
};

// Google Test builds a new fixture for each test, so accounts, entries and recorded requests do
// not carry over from one test to the next. Within a test they do, which is why loops reset them
// by hand.
class AuthGateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The id is kept to compare with the session's user and to address grants to this account.
        adaId = service.addUser(kEmail, kPassword, u"Ada"_qs);
        // As on this desktop: no biometrics, unless a test brings them.
        platform.biometrics->supported = false;
        platform.biometrics->hardware = false;
    }

    // May be called repeatedly. The new gate is constructed before the assignment deletes the old
    // one, so for a moment both share the session; that is when the ticket of
    // `setExternalLogoutHandler` tells the handlers apart.
    HalvoAuthGate &makeGate()
    {
        // The signed-in content, made anew for each session.
        const auto makeChild = [this](QWidget *parent) -> QWidget * {
            // The e-mail is read while the child is being made, so the label's text shows whether
            // the session already knew the user at that time.
            auto *child = new ClosingLabel(u"Signed-in content of "_qs + session->currentUserEmail(), parent);
            child->setObjectName(u"child"_qs);
            // Held as a QPointer: the entry turns null when the child is deleted, and tests can
            // watch that without touching freed memory.
            children.append(child);
            return child;
        };
        gate = std::make_unique<HalvoAuthGate>(
            makeChild, [this](const QString &token) { authenticatedWith.append(token); },
            AuthGateServices{client, session, platform.keyStore, platform.biometrics});
        gate->resize(1280, 800);
        gate->show();
        // `hasFocus` is true only inside the active window, so the focus checks depend on this
        // call.
        QApplication::setActiveWindow(gate.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(gate.get()));
        return *gate;
    }

    // A missing widget is recorded as a failure, but the test goes on and null is returned.
    // Callers that may continue without the widget check the pointer, as `labelText` does.
    template <typename T>
    T *find(const char *name) const
    {
        T *widget = gate->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The stage is read afresh at each evaluation because it changes asynchronously. Callers wrap
    // this in `ASSERT_TRUE` when the following steps need the widgets of that stage.
    bool reaches(GateStage stage) const
    {
        return testing::waitUntil([&] { return gate->stage() == stage; });
    }

    // A missing entry reads as an empty text here, so use `isStored` to tell an absent entry from
    // an empty one.
    QString stored(const char *key) const { return platform.keyStore->entries.value(QString::fromLatin1(key)); }
    bool isStored(const char *key) const { return platform.keyStore->entries.contains(QString::fromLatin1(key)); }
    void store(const char *key, const QString &value) { platform.keyStore->entries.insert(QString::fromLatin1(key), value); }

    // Both inputs are cleared first, since typed keys are added to existing text and a remembered
    // e-mail may already be filled in. Return in the password input then submits the form.
    void signInThroughForm(const QString &email = kEmail, const QString &password = kPassword)
    {
        auto *emailInput = find<QLineEdit>("authEmail");
        emailInput->clear();
        QTest::keyClicks(emailInput, email);
        auto *passwordInput = find<QLineEdit>("authPassword");
        passwordInput->clear();
        QTest::keyClicks(passwordInput, password);
        QTest::keyClick(passwordInput, Qt::Key_Return);
    }

    // A hidden label counts as empty, so text left in a message that is no longer shown does not
    // matter. `isVisible` is also false when a parent, such as a page not on display, is hidden.
    QString labelText(const char *name) const
    {
        auto *label = find<QLabel>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

    // The order of these members matters. Session and client are built from the key store and the
    // address of the fakes above them, and destruction runs backwards, so the gate goes first
    // while everything its callbacks refer to still exists.
    FakeAuthService service;
    platform::FakePlatform platform;
    std::shared_ptr<HalvoAuthSession> session = std::make_shared<HalvoAuthSession>(platform.keyStore);
    std::shared_ptr<halvo_auth::AuthApiClient> client =
        std::make_shared<halvo_auth::AuthApiClient>(service.baseUrl().toString());
    // One entry per call of the gate's callback, in order, so the size tells how often it ran.
    QStringList authenticatedWith;
    QList<QPointer<ClosingLabel>> children;
    QString adaId;
    std::unique_ptr<HalvoAuthGate> gate;
};

} // namespace

TEST_F(AuthGateTest, SignInStoresTheSessionAndShowsTheChild)
{
    makeGate();
    // The spy is in place before the sign-in, so the single signal expected further down belongs
    // to it.
    QSignalSpy userChanged(gate.get(), &HalvoAuthGate::userChanged);
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    // An empty key store: both choices ticked, nothing typed, the e-mail input focused.
    EXPECT_TRUE(find<QCheckBox>("authRememberEmail")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("authUseBiometric")->isChecked());
    EXPECT_TRUE(find<QLineEdit>("authEmail")->text().isEmpty());
    EXPECT_TRUE(testing::waitUntil([&] { return find<QLineEdit>("authEmail")->hasFocus(); }));
    EXPECT_EQ(find<QLineEdit>("authPassword")->echoMode(), QLineEdit::Password);

    // Return in the e-mail input moves on; Return in the password input submits.
    QTest::keyClicks(find<QLineEdit>("authEmail"), u"  "_qs + kEmail + u" "_qs);
    QTest::keyClick(find<QLineEdit>("authEmail"), Qt::Key_Return);
    EXPECT_TRUE(find<QLineEdit>("authPassword")->hasFocus());
    QTest::keyClicks(find<QLineEdit>("authPassword"), kPassword);
    QTest::keyClick(find<QLineEdit>("authPassword"), Qt::Key_Return);
    ASSERT_TRUE(reaches(GateStage::authenticated));

    EXPECT_TRUE(find<QLabel>("child")->isVisible());
    const auto logins = service.http().requestsTo(u"POST"_qs, u"/auth/login"_qs);
    ASSERT_EQ(logins.size(), 1);
    // The e-mail was typed with blanks around it, so this also checks that the form trims it
    // before sending.
    EXPECT_EQ(Json::parse(logins.first().body.toStdString())["email"], "ada@example.org");
    const QString token = stored(auth_keys::kToken);
    // The token's text is the fake service's choice; the test therefore asks the service whose
    // token it is instead of comparing with a fixed value.
    EXPECT_EQ(service.tokenOwner(token), kEmail);
    EXPECT_EQ(stored(auth_keys::kEmail), kEmail);
    EXPECT_EQ(stored(auth_keys::kRememberEmail), u"true");
    EXPECT_EQ(stored(auth_keys::kUseBiometric), u"true");
    EXPECT_EQ(authenticatedWith, QStringList{token});
    EXPECT_EQ(gate->currentToken(), token);
    EXPECT_EQ(gate->currentUserId(), adaId);
    EXPECT_EQ(gate->currentUserEmail(), kEmail);
    // The first call makes the getter, the second runs it and reads the session at that moment.
    EXPECT_EQ(session->userIdGetter()(), adaId);
    EXPECT_EQ(userChanged.size(), 1);

    // The client's permissions are registered, one request each, with the session token.
    ASSERT_TRUE(testing::waitUntil([&] {
        // The sign-in does not wait for the registrations, so they may still be on their way when
        // the stage is reached. Seven is the length of `clientPermissionKeys()`; a new key there
        // changes this number.
        return service.http().requestsTo(u"POST"_qs, u"/permissions/register"_qs).size() == 7;
    }));
    QStringList registered;
    for (const auto &request : service.http().requestsTo(u"POST"_qs, u"/permissions/register"_qs)) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
        const Json body = Json::parse(request.body.toStdString());
        const QString key = QString::fromStdString(body["key"].get<std::string>());
        registered.append(key);
        // Compared as text, so keep the members in the order in which `registerClientPermissions`
        // adds them: key, tier, description, service.
        EXPECT_EQ(body.dump(), Json({{"key", key.toStdString()},
                                     {"tier", "confidential"},
                                     {"description", ("Halvo AI Kavra App: " + key).toStdString()},
                                     {"service", "halvo_ai_kavra_app"}})
                                   .dump());
    }
    // Parallel requests can arrive in a different order from the list, so both sides are sorted. A
    // missing or repeated key still shows up as a difference.
    registered.sort();
    QStringList expected = clientPermissionKeys();
    expected.sort();
    EXPECT_EQ(registered, expected);
}

TEST_F(AuthGateTest, InvalidInputIsRefusedBeforeAnyRequest)
{
    struct Case
    {
        QString email;
        QString password;
        QString emailError;
        QString passwordError;
    };
    // `12345` is one character short of the minimum, and its valid e-mail must stay without a
    // message. The second case turns this round. The third leaves both inputs empty and expects
    // both messages together, so the first failed check must not hide the second.
    const Case cases[] = {
        {kEmail, u"12345"_qs, {}, u"Mindestens 6 Zeichen"_qs},
        {u"ada.example.org"_qs, kPassword, u"Gültige Email eingeben"_qs, {}},
        {{}, {}, u"Gültige Email eingeben"_qs, u"Mindestens 6 Zeichen"_qs},
    };
    makeGate();
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    for (const Case &c : cases) {
        // `setText` replaces the whole content, so no case inherits input from the one before.
        find<QLineEdit>("authEmail")->setText(c.email);
        find<QLineEdit>("authPassword")->setText(c.password);
        QTest::mouseClick(find<QPushButton>("authSubmit"), Qt::LeftButton);
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(labelText("authEmailError"), c.emailError) << c.email.toStdString();
        EXPECT_EQ(labelText("authPasswordError"), c.passwordError) << c.password.toStdString();
        EXPECT_EQ(gate->stage(), GateStage::passwordForm);
    }
    // Placed after the loop, this covers the three cases and the gate's start as well: without a
    // stored token the gate has nothing to ask the service.
    EXPECT_TRUE(service.http().requests().isEmpty());
}

TEST_F(AuthGateTest, StoredSessionResumesWithoutPromptWhenBiometricsAreOffOrMissing)
{
    struct Case
    {
        const char *name;
        bool biometrics;
        // `nullopt` leaves the entry out of the key store, which is a different situation from a
        // stored `false`.
        std::optional<QString> useBiometric;
    };
    // Two ways to a resume without a prompt: the device has biometrics but the choice is stored as
    // off, or the device has none and no choice is stored.
    for (const Case &c : {Case{"switched off", true, u"false"_qs}, Case{"no biometrics", false, std::nullopt}}) {
        platform.biometrics->supported = c.biometrics;
        platform.biometrics->hardware = c.biometrics;
        // Both cases share one fixture, so prompts, entries, requests and callback records of the
        // first are emptied here. Otherwise the exact counts below would include them.
        platform.biometrics->reasons.clear();
        platform.keyStore->entries.clear();
        service.http().clearRequests();
        const QString token = service.issueToken(kEmail);
        store(auth_keys::kToken, token);
        if (c.useBiometric)
            store(auth_keys::kUseBiometric, *c.useBiometric);
        authenticatedWith.clear();

        makeGate();
        ASSERT_TRUE(reaches(GateStage::authenticated)) << c.name;
        // The fake records a reason for each prompt, so an empty list means that the user was not
        // asked.
        EXPECT_TRUE(platform.biometrics->reasons.isEmpty()) << c.name;
        const auto me = service.http().requestsTo(u"GET"_qs, u"/auth/me"_qs);
        // The stored token is checked with the service once before the session counts as resumed.
        ASSERT_EQ(me.size(), 1) << c.name;
        EXPECT_EQ(me.first().header("Authorization"), "Bearer " + token.toUtf8());
        EXPECT_EQ(authenticatedWith, QStringList{token}) << c.name;
        EXPECT_EQ(session->currentUserId(), adaId);
    }
}

TEST_F(AuthGateTest, StaleSessionAsksForThePasswordAgain)
{
    // Both statuses mean that the service rejects the token, so it is deleted. A 503 or a dropped
    // connection says nothing about the token, and the tests after this one expect it to be kept.
    for (const int status : {401, 403}) {
        // Stored anew in each pass, because the gate of the first pass deletes it.
        store(auth_keys::kToken, u"stale-token"_qs);
        service.http().on(u"GET"_qs, u"/auth/me"_qs, ScriptedReply::json(R"({"error": "expired"})", status));
        makeGate();
        ASSERT_TRUE(reaches(GateStage::passwordForm)) << status;
        EXPECT_EQ(labelText("authFormError"), u"Sitzung abgelaufen – bitte Passwort erneut eingeben.");
        EXPECT_FALSE(isStored(auth_keys::kToken)) << status;
        EXPECT_TRUE(authenticatedWith.isEmpty());
        EXPECT_FALSE(session->isSignedIn());
    }
}

// Without biometrics the unlock screen's button tries the stored session
// again instead of a biometric check that cannot succeed.
TEST_F(AuthGateTest, UnreachableServiceOffersARetryWithTheStoredToken)
{
    const QString token = service.issueToken(kEmail);
    store(auth_keys::kToken, token);
    auto answered = ScriptedReply::json(R"({"user": {"id": "u9", "email": "ada@example.org"}})");
    // The first request receives the 503 and the second the user, so the gate can get in only by
    // asking again.
    service.http().onSequence(u"GET"_qs, u"/auth/me"_qs,
                              {ScriptedReply::json(R"({"error": "maintenance"})", 503), answered});
    makeGate();
    ASSERT_TRUE(reaches(GateStage::biometricGate));
    EXPECT_EQ(labelText("authBiometricError"), u"Server nicht erreichbar (503). Erneut versuchen?");
    // The token must survive the failure, or the retry would have nothing to send.
    EXPECT_EQ(stored(auth_keys::kToken), token);
    // The button that starts the biometric check on other devices carries the retry text here,
    // since `SetUp` switched biometrics off.
    auto *retry = find<QPushButton>("authUnlock");
    EXPECT_EQ(retry->text(), u"Erneut versuchen");

    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(reaches(GateStage::authenticated));
    const auto me = service.http().requestsTo(u"GET"_qs, u"/auth/me"_qs);
    // One request from the start and one from the click: the gate does not repeat the request on
    // its own.
    ASSERT_EQ(me.size(), 2);
    EXPECT_EQ(me.last().header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_TRUE(platform.biometrics->reasons.isEmpty());
    EXPECT_EQ(authenticatedWith, QStringList{token});
}

TEST_F(AuthGateTest, LostConnectionKeepsTheTokenAndOffersThePasswordForm)
{
    // The service did not issue this token. That makes no difference, because the connection drops
    // before an answer about it could arrive.
    store(auth_keys::kToken, u"kept-token"_qs);
    service.http().on(u"GET"_qs, u"/auth/me"_qs, ScriptedReply::dropped());
    makeGate();
    ASSERT_TRUE(reaches(GateStage::biometricGate));
    EXPECT_EQ(labelText("authBiometricError"), u"Verbindung zu halvo-auth fehlgeschlagen. Erneut versuchen?");
    EXPECT_EQ(stored(auth_keys::kToken), u"kept-token");

    QTest::mouseClick(find<QPushButton>("authUsePassword"), Qt::LeftButton);
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    // The connection message belongs to the unlock screen and must not follow the user to the
    // form.
    EXPECT_TRUE(labelText("authFormError").isEmpty());
}

TEST_F(AuthGateTest, BiometricCheckUnlocksTheStoredSession)
{
    platform.biometrics->supported = true;
    platform.biometrics->hardware = true;
    // No biometric choice is stored, yet the check is expected below: an absent entry counts as
    // switched on.
    store(auth_keys::kToken, service.issueToken(kEmail));
    store(auth_keys::kEmail, kEmail);

    // Set before the gate exists, because the gate starts the first check by itself. The failure
    // awaited below comes without a click.
    platform.biometrics->outcome = platform::FakeBiometrics::Outcome::Refuse;
    makeGate();
    ASSERT_TRUE(testing::waitUntil([&] { return labelText("authBiometricError") == u"Face ID fehlgeschlagen. Erneut versuchen?"; }));
    EXPECT_EQ(gate->stage(), GateStage::biometricGate);
    EXPECT_EQ(labelText("authUnlockEmail"), kEmail);
    EXPECT_EQ(platform.biometrics->reasons, QStringList{u"Halvo AI Kavra mit Face ID entsperren"_qs});
    // Until the biometric check succeeds, the stored token must not be sent, not even to find out
    // whether it is still valid.
    EXPECT_TRUE(service.http().requests().isEmpty());

    // The changed outcome takes effect with the next check, which the click on the unlock button
    // starts.
    platform.biometrics->outcome = platform::FakeBiometrics::Outcome::Confirm;
    auto *unlock = find<QPushButton>("authUnlock");
    EXPECT_EQ(unlock->text(), u"Mit Face ID entsperren");
    QTest::mouseClick(unlock, Qt::LeftButton);
    ASSERT_TRUE(reaches(GateStage::authenticated));
    EXPECT_EQ(authenticatedWith.size(), 1);
}

// What a refused sign-in reads: the words of the refusal (a wrong e-mail or
// password, never an expired session), then the reason the service gave.
const QString kRefusedWords =
    u"E-Mail oder Passwort wurden nicht angenommen. Der Dienst nennt als Grund: Invalid email or password"_qs;

TEST_F(AuthGateTest, RefusedLoginShowsTheServiceTextAndForgetsTheEmailWhenAsked)
{
    // An e-mail without a token leads to the form, since there is no session to resume.
    store(auth_keys::kEmail, kEmail);
    makeGate();
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    // The remembered e-mail is filled in and the password input takes the focus.
    EXPECT_EQ(find<QLineEdit>("authEmail")->text(), kEmail);
    EXPECT_TRUE(testing::waitUntil([&] { return find<QLineEdit>("authPassword")->hasFocus(); }));

    signInThroughForm(kEmail, u"wrong-password"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return labelText("authFormError") == kRefusedWords; }));
    EXPECT_EQ(gate->stage(), GateStage::passwordForm);
    // After a refusal the button must be usable again, or the user could not try a second time.
    EXPECT_TRUE(find<QPushButton>("authSubmit")->isEnabled());

    // A service that cannot be reached at all.
    service.http().on(u"POST"_qs, u"/auth/login"_qs, ScriptedReply::dropped());
    // The default arguments hold the correct credentials, so this failure can come only from the
    // dropped connection.
    signInThroughForm();
    ASSERT_TRUE(testing::waitUntil([&] {
        return labelText("authFormError") == u"Verbindungsfehler. Ist der Auth-Server erreichbar?";
    }));
    EXPECT_TRUE(find<QPushButton>("authSubmit")->isEnabled());
}

// The card's messages move nothing on it: the fields' checks, a wrong
// password, a refusal with a long reason and a service out of reach leave
// every field and button ("Anmelden" among them) where the pointer found
// it, in a tall window and in the smallest.
TEST_F(AuthGateTest, TheCardsMessagesMoveNoControl)
{
    makeGate();
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        gate->resize(size);
        find<QLineEdit>("authEmail")->clear();
        find<QLineEdit>("authPassword")->clear();
        // Pending layout work for the new size has to finish first, or the places recorded next
        // would already be outdated.
        ASSERT_TRUE(testing::drainEvents());
        // The places before the messages appear. `controlsMoved` compares them with the later
        // ones, and the empty list expected below means that nothing moved.
        const QMap<QString, QRect> before = testing::controlPlaces(gate.get());

        QTest::mouseClick(find<QPushButton>("authSubmit"), Qt::LeftButton);
        ASSERT_TRUE(testing::drainEvents());
        // Makes sure that the messages did appear; without them, unmoved controls would prove
        // nothing.
        ASSERT_FALSE(labelText("authEmailError").isEmpty());
        ASSERT_FALSE(labelText("authPasswordError").isEmpty());
        EXPECT_EQ(testing::controlsMoved(before, testing::controlPlaces(gate.get())), QStringList());
    }
    // A wrong password as the service refuses it, a refusal with a long
    // reason, a service out of reach (each answer stays scripted: in turn).
    const std::vector<std::pair<const char *, std::optional<ScriptedReply>>> answers{
        {"wrong password", std::nullopt},
        {"long reason",
         ScriptedReply::json(R"({"error":"Invalid email or password; the account is locked for fifteen minutes )"
                             R"(after five failed attempts, ask your administrator to unlock it"})",
                             401)},
        {"out of reach", ScriptedReply::dropped()},
    };
    for (const auto &[name, reply] : answers) {
        // The entry without a script has to stay first: it relies on the fake's own refusal, which
        // is out of reach once `on` has replaced the login answer. Three answers at two sizes give
        // six comparisons.
        if (reply)
            service.http().on(u"POST"_qs, u"/auth/login"_qs, *reply);
        for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size.width()));
            gate->resize(size);
            find<QLineEdit>("authEmail")->clear();
            find<QLineEdit>("authPassword")->clear();
            // Submitting empty inputs removes the previous answer's message and brings up the two
            // field messages. The places are thus recorded with those on display, and the
            // comparison covers the change from them to the service's message.
            QTest::mouseClick(find<QPushButton>("authSubmit"), Qt::LeftButton);
            ASSERT_TRUE(testing::drainEvents());
            ASSERT_TRUE(labelText("authFormError").isEmpty());
            const QMap<QString, QRect> before = testing::controlPlaces(gate.get());
            signInThroughForm(kEmail, u"wrong-password"_qs);
            ASSERT_TRUE(testing::waitUntil([&] {
                // The enabled button shows that the attempt is over, so the places are not
                // measured halfway through it.
                return !labelText("authFormError").isEmpty() && find<QPushButton>("authSubmit")->isEnabled();
            }));
            ASSERT_TRUE(testing::drainEvents());
            EXPECT_EQ(testing::controlsMoved(before, testing::controlPlaces(gate.get())), QStringList())
                << labelText("authFormError").toStdString();
        }
    }
}

TEST_F(AuthGateTest, LoginWithRememberingOffDeletesTheEmail)
{
    // Differs from the e-mail used to sign in, so the test would notice both an old entry left
    // behind and a new one written.
    store(auth_keys::kEmail, u"old@example.org"_qs);
    makeGate();
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    // The point lies near the left edge, on the indicator. The default is the widget's centre,
    // which in a wide checkbox can lie outside the area that reacts to clicks.
    QTest::mouseClick(find<QCheckBox>("authRememberEmail"), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(find<QCheckBox>("authRememberEmail")->isChecked());
    signInThroughForm();
    ASSERT_TRUE(reaches(GateStage::authenticated));
    EXPECT_FALSE(isStored(auth_keys::kEmail));
    // The choice itself is still stored, as `false`, so that it can be told from no choice at all,
    // which counts as on.
    EXPECT_EQ(stored(auth_keys::kRememberEmail), u"false");
}

TEST_F(AuthGateTest, LogoutReturnsToTheFormAndASecondSignInRunsTheCallbackAgain)
{
    // Made before anyone signs in, so the notifier can learn of the sign-in and the logout only
    // through the session's signals.
    auto notifier = std::make_shared<HalvoAuthGateNotifier>(session);
    // One grant names this user's id and the other a stranger, so the fake service holds a grant
    // that must not count. Both exist before the sign-in, which is when the gate loads them.
    service.addGrant(u"admin.logs"_qs, u"user"_qs, adaId);
    service.addGrant(u"admin.vault"_qs, u"user"_qs, u"someone-else"_qs);
    EXPECT_FALSE(notifier->state().isAuthenticated());
    EXPECT_FALSE(notifier->hasPermission(u"admin.logs"_qs));

    makeGate();
    QSignalSpy userChanged(gate.get(), &HalvoAuthGate::userChanged);
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    signInThroughForm();
    ASSERT_TRUE(reaches(GateStage::authenticated));
    // The permissions come with a separate answer and may arrive after the stage has changed,
    // hence the wait.
    ASSERT_TRUE(testing::waitUntil([&] { return notifier->hasPermission(u"admin.logs"_qs); }));
    // Meaningful only after the wait above: before the grants were applied, this would be false in
    // any case.
    EXPECT_FALSE(notifier->hasPermission(u"admin.vault"_qs));
    // The comparison as text also fixes the order in which `build()` adds the members: email, then
    // displayName.
    EXPECT_EQ(notifier->state().userMetadata().dump(), R"({"email":"ada@example.org","displayName":"Ada"})");
    ASSERT_TRUE(testing::waitUntil([&] {
        // All seven registrations have to be recorded before the requests are counted. A late one
        // would otherwise look like a request sent because of the logout.
        return service.http().requestsTo(u"POST"_qs, u"/permissions/register"_qs).size() == 7;
    }));
    const qsizetype sentBeforeLogout = service.http().requests().size();

    ASSERT_EQ(children.size(), 1);
    // A QPointer of its own, which keeps following the first child after the second sign-in has
    // added another to the list.
    QPointer<ClosingLabel> first = children.first();
    EXPECT_TRUE(first->isVisible());
    testing::runTask(session->logout());
    EXPECT_EQ(gate->stage(), GateStage::passwordForm);
    // The session's content is closed at once and deleted right after.
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->closed);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(gate->child(), nullptr);
    // (The test runs no event loop of its own: deletions it leaves for later
    // are carried out here.)
    EXPECT_TRUE(testing::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));
    EXPECT_FALSE(isStored(auth_keys::kToken));
    EXPECT_EQ(find<QLineEdit>("authEmail")->text(), kEmail);
    EXPECT_TRUE(find<QLineEdit>("authPassword")->text().isEmpty());
    EXPECT_TRUE(gate->currentToken().isEmpty());
    EXPECT_FALSE(notifier->state().isAuthenticated());
    EXPECT_FALSE(notifier->hasPermission(u"admin.logs"_qs));
    // One signal for the sign-in and one for the logout.
    EXPECT_EQ(userChanged.size(), 2);
    // The e-mail is still filled in after the logout, so the password is enough for the second
    // sign-in.
    QTest::keyClicks(find<QLineEdit>("authPassword"), kPassword);
    QTest::keyClick(find<QLineEdit>("authPassword"), Qt::Key_Return);
    ASSERT_TRUE(reaches(GateStage::authenticated));
    // Nothing is sent to the service for a logout: the next sign-in's
    // request, answered, is the first the service had since.
    ASSERT_GT(service.http().requests().size(), sentBeforeLogout);
    // With n requests sent before the logout, they have the indices 0 to n-1, so index n is the
    // first one after it.
    EXPECT_EQ(service.http().requests().at(sentBeforeLogout).path, u"/auth/login"_qs)
        << "sent for the logout: " << service.http().requests().at(sentBeforeLogout).path.toStdString();
    EXPECT_EQ(authenticatedWith.size(), 2);
    // The new session has content of its own, made once the user was known.
    ASSERT_EQ(children.size(), 2);
    ASSERT_TRUE(children.last());
    EXPECT_EQ(gate->child(), children.last().data());
    EXPECT_TRUE(children.last()->isVisible());
    EXPECT_EQ(children.last()->text(), u"Signed-in content of "_qs + kEmail);
}

// A key store that fails to delete the token does not keep the user signed
// in: the session's content ends all the same, and the failure reaches the
// caller.
TEST_F(AuthGateTest, AFailedTokenDeletionStillEndsTheSession)
{
    makeGate();
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    signInThroughForm();
    ASSERT_TRUE(reaches(GateStage::authenticated));
    ASSERT_EQ(children.size(), 1);
    QPointer<ClosingLabel> content = children.first();
    // Set after the sign-in, so the token was stored normally and the failure first shows at the
    // logout.
    platform.keyStore->failingRemoves.insert(QString::fromLatin1(auth_keys::kToken));

    bool failed = false;
    try {
        testing::runTask(session->logout());
    } catch (const LogoutError &) {
        // Another type of exception would not be caught here and would fail the test.
        failed = true;
    }
    EXPECT_TRUE(failed);
    // `logout` runs the gate's handler before it awaits the key store, so the form is back
    // although the call ended with an exception.
    EXPECT_EQ(gate->stage(), GateStage::passwordForm);
    // The child is closed during the logout but deleted later, so it can still be asked whether it
    // was closed.
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->closed);
    EXPECT_EQ(gate->child(), nullptr);
    EXPECT_TRUE(gate->currentToken().isEmpty());
}

TEST_F(AuthGateTest, WithoutKeyStoreTheSignInWorksAndNothingIsKept)
{
    // Set before `makeGate`, because the gate reads the key store when it starts.
    platform.keyStore->available = false;
    makeGate();
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    // The choice cannot be read, so the same default applies as with an empty key store.
    EXPECT_TRUE(find<QCheckBox>("authRememberEmail")->isChecked());
    signInThroughForm();
    ASSERT_TRUE(reaches(GateStage::authenticated));
    EXPECT_TRUE(platform.keyStore->entries.isEmpty());
    // A missing key store is no error for the user: the sign-in works and the form stays silent
    // about it.
    EXPECT_TRUE(labelText("authFormError").isEmpty());
    // Logout has nothing to delete and still returns to the form.
    testing::runTask(session->logout());
    // `logout` throws for `KeyStoreStatus::Error` and no other status. An unavailable store must
    // therefore answer something else, or the exception would have failed the test before this
    // check.
    EXPECT_EQ(gate->stage(), GateStage::passwordForm);
}

// The sign-in screens drawn into the build tree for review.
TEST_F(AuthGateTest, Screenshots)
{
    // The build supplies the folder as a string literal. `mkpath` also succeeds when the folder
    // already exists.
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto save = [&](const QString &name) {
        ASSERT_TRUE(testing::drainEvents());
        const QImage shot = gate->grab().toImage();
        // The image is measured in device pixels, so this holds at a scale factor of 1; at 2 it
        // would be 2560 by 1600.
        EXPECT_EQ(shot.size(), QSize(1280, 800));
        EXPECT_TRUE(shot.save(folder + u"/"_qs + name)) << name.toStdString();
    };

    makeGate();
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    save(u"sign-in-form-1280x800.png"_qs);

    find<QLineEdit>("authEmail")->setText(u"ada.example.org"_qs);
    find<QLineEdit>("authPassword")->setText(u"12345"_qs);
    QTest::mouseClick(find<QPushButton>("authSubmit"), Qt::LeftButton);
    signInThroughForm(kEmail, u"wrong-password"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return !labelText("authFormError").isEmpty(); }));
    // The service's refusal has arrived by now. This last submit stops at the e-mail check, and
    // the picture shows the form in that state.
    find<QLineEdit>("authEmail")->setText(u"ada.example.org"_qs);
    QTest::mouseClick(find<QPushButton>("authSubmit"), Qt::LeftButton);
    save(u"sign-in-form-errors-1280x800.png"_qs);

    // The old gate goes before the entries are written, so the next one starts from a stored
    // session as after a restart.
    gate.reset();
    store(auth_keys::kToken, u"kept-token"_qs);
    store(auth_keys::kEmail, kEmail);
    // A 503 leads to the retry screen; a 401 or 403 would delete the token and show the form
    // instead.
    service.http().on(u"GET"_qs, u"/auth/me"_qs, ScriptedReply::json("{}", 503));
    makeGate();
    ASSERT_TRUE(reaches(GateStage::biometricGate));
    save(u"sign-in-retry-1280x800.png"_qs);
}

// The form tells only what this attempt met, in words, without the names of
// the program's error types.
TEST_F(AuthGateTest, TheFormShowsOnlyTheLastAttemptsErrorInWords)
{
    makeGate();
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    signInThroughForm(kEmail, u"wrong-password"_qs);
    // The message has to be on screen first, or its absence after the next attempt would prove
    // nothing.
    ASSERT_TRUE(testing::waitUntil([&] { return labelText("authFormError") == kRefusedWords; }));

    // The next attempt stops at a too-short password: the service's answer
    // to the last one goes.
    find<QLineEdit>("authPassword")->setText(u"12345"_qs);
    QTest::mouseClick(find<QPushButton>("authSubmit"), Qt::LeftButton);
    // Checked without waiting, since the length check runs within the click and sends no request.
    EXPECT_EQ(labelText("authPasswordError"), u"Mindestens 6 Zeichen");
    EXPECT_TRUE(labelText("authFormError").isEmpty());

    // Every text the form may show names no error type.
    service.http().on(u"POST"_qs, u"/auth/login"_qs, ScriptedReply::dropped());
    signInThroughForm();
    ASSERT_TRUE(testing::waitUntil([&] { return find<QPushButton>("authSubmit")->isEnabled()
                                                && !labelText("authFormError").isEmpty(); }));
    // `findChildren` searches the whole tree, so labels that are hidden at the moment are examined
    // too.
    for (QLabel *label : gate->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(u"Exception"_qs)) << label->text().toStdString();
}

// Without an address of the authentication service the form says that
// sign-in is not set up, not that the connection failed; nothing is sent.
TEST_F(AuthGateTest, WithoutAnAuthenticationServiceSignInSaysItIsNotSetUp)
{
    // Replaced before `makeGate`, which copies the pointer into the gate's services; a later
    // change here would not reach a gate that already exists.
    client = std::make_shared<halvo_auth::AuthApiClient>(QString());
    makeGate();
    ASSERT_TRUE(reaches(GateStage::passwordForm));
    signInThroughForm();
    ASSERT_TRUE(testing::waitUntil([&] { return !labelText("authFormError").isEmpty(); }));
    EXPECT_EQ(labelText("authFormError"),
              u"Die Anmeldung ist nicht eingerichtet: Die Installation nennt keinen Anmeldedienst.");
    EXPECT_EQ(gate->stage(), GateStage::passwordForm);
    EXPECT_TRUE(find<QPushButton>("authSubmit")->isEnabled());
    EXPECT_TRUE(authenticatedWith.isEmpty());
}

// The biometric choice is offered only where the device can confirm with
// biometrics, whether or not a session is stored.
TEST_F(AuthGateTest, TheBiometricChoiceIsOfferedOnlyWithBiometrics)
{
    struct Case
    {
        bool supported;
        bool hardware;
        bool offered;
    };
    // The middle case matters most: support without hardware must not be enough to offer the
    // choice.
    for (const Case &c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
        platform.biometrics->supported = c.supported;
        platform.biometrics->hardware = c.hardware;
        makeGate();
        ASSERT_TRUE(reaches(GateStage::passwordForm));
        auto *choice = find<QCheckBox>("authUseBiometric");
        // The visibility may change after the form appears, hence the wait. If the choice is not
        // to be offered, the condition can be met at once, so the check is repeated after the
        // pending events to catch a checkbox that turns up late.
        EXPECT_TRUE(testing::waitUntil([&] { return choice->isVisible() == c.offered; }))
            << c.supported << c.hardware;
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(choice->isVisible(), c.offered) << c.supported << c.hardware;
        EXPECT_TRUE(find<QCheckBox>("authRememberEmail")->isVisible());
        // Removed here so that the next case starts without a gate that was made for other
        // biometrics.
        gate.reset();
    }
}

// A start makes only the page it shows; a page made later shows what the gate
// learnt before it existed.
TEST_F(AuthGateTest, EachPageIsMadeWhenFirstShownWithWhatWasReadBefore)
{
    // `SetUp` left the device without biometrics, so this token resumes the session directly and
    // neither the form nor the unlock screen is needed.
    store(auth_keys::kToken, service.issueToken(kEmail));
    store(auth_keys::kEmail, kEmail);
    makeGate();
    ASSERT_TRUE(reaches(GateStage::authenticated));
    // Searched directly, because null is the expected result and the fixture's `find` would record
    // it as a failure.
    EXPECT_EQ(gate->findChild<QLineEdit *>(u"authEmail"_qs), nullptr);
    EXPECT_EQ(gate->findChild<QPushButton *>(u"authUnlock"_qs), nullptr);

    testing::runTask(session->logout());
    ASSERT_EQ(gate->stage(), GateStage::passwordForm);
    EXPECT_EQ(find<QLineEdit>("authEmail")->text(), kEmail);
    EXPECT_TRUE(find<QCheckBox>("authRememberEmail")->isChecked());
    EXPECT_TRUE(find<QLineEdit>("authPassword")->isVisible());
    // The logout makes the form but not the unlock screen, which still has not been shown.
    EXPECT_EQ(gate->findChild<QPushButton *>(u"authUnlock"_qs), nullptr);
}
