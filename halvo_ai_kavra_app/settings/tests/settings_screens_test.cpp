#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/preferences/services/pinned_plugins_service.h"
#include "halvo_ai_kavra_app/preferences/services/storage_service.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/settings/plugins/settings_plugins.h"
#include "halvo_ai_kavra_app/settings/views/account_screen.h"
#include "halvo_ai_kavra_app/settings/views/bubble_gallery_screen.h"
#include "halvo_ai_kavra_app/settings/views/font_settings_screen.h"
#include "halvo_ai_kavra_app/settings/views/settings_screen.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/views/chat/chat_message_bubble.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"
#include "testing/shown_text.h"
#include "testing/run_task.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using testing::runTask;

namespace {

QString settingsShotPath(const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder + u"/"_qs + name;
}

// Shows `widget` at the given size and saves it as a PNG.
void shoot(QWidget &widget, int width, int height, const QString &name)
{
    widget.resize(width, height);
    widget.show();
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(widget.grab().save(settingsShotPath(name)));
}

// A settings notifier over in-memory preferences and key store whose
// configuration fetch answers `config` (none: the fetch fails).
struct SettingsRig
{
    SettingsRig()
    {
        notifier = std::make_unique<SettingsNotifier>(
            std::make_shared<StorageService>(platform.preferences, platform.keyStore),
            [this](QString key) -> QCoro::Task<std::optional<Json>> {
                fetchedWith.append(key);
                co_return config;
            },
            QString());
        runTask(notifier->load());
        fetchedWith.clear();
    }

    QString stored(const char *entry) const { return platform.keyStore->entries.value(QString::fromLatin1(entry)); }

    platform::FakePlatform platform;
    std::optional<Json> config;
    QStringList fetchedWith;
    std::unique_ptr<SettingsNotifier> notifier;
};

template <typename T>
T *findIn(QWidget &root, const QString &name)
{
    T *found = root.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

} // namespace

// ---- settings ----

TEST(SettingsScreenTest, TheVoiceModeIsStoredAtOnceAndItsLineFollows)
{
    SettingsRig rig;
    SettingsScreen screen(*rig.notifier, PinnedPluginsService::instance(), FontPrefsService::instance(), u"fleet.example"_qs);
    auto *explanation = findIn<QLabel>(screen, u"voiceModeExplanation"_qs);
    auto *linuxNote = findIn<QLabel>(screen, u"voiceModeLinuxNote"_qs);
    EXPECT_TRUE(findIn<QToolButton>(screen, u"voiceModeConversation"_qs)->isChecked());
    EXPECT_TRUE(explanation->text().startsWith(u"Natural real-time conversation via ElevenLabs."_qs));
    EXPECT_FALSE(linuxNote->isHidden());

    findIn<QToolButton>(screen, u"voiceModeCommand"_qs)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.notifier->state().voiceMode, VoiceMode::command);
    EXPECT_EQ(rig.platform.preferences->value(QString::fromLatin1(StorageService::kVoiceMode)).toString(), u"command"_qs);
    EXPECT_EQ(explanation->text(), u"Question-answer style via Apple STT + Claude + Apple TTS. ~$30-50/mo."_qs);
    EXPECT_TRUE(linuxNote->isHidden());
}

// The green box says which voice keys the configuration left configured:
// what it lacked is named, where the voice screen sends the user.
TEST(SettingsScreenTest, TheLoadedConfigurationNamesTheKeysItLacked)
{
    struct Case
    {
        const char *name;
        Json config;
        QString line;
    };
    const QList<Case> cases{
        {"all three", Json{{"elevenlabs_agent_id", "agent"}, {"claude_api_key", "c"}, {"deepgram_api_key", "d"}},
         u"ElevenLabs, Claude, and Deepgram keys auto-configured"_qs},
        {"none", Json::object(),
         u"The server's configuration has no ElevenLabs, Claude and Deepgram keys. Use manual entry below."_qs},
        {"only the agent", Json{{"elevenlabs_agent_id", "agent"}, {"claude_api_key", ""}},
         u"The server's configuration has no Claude and Deepgram keys. Use manual entry below."_qs},
        {"no Claude key", Json{{"elevenlabs_agent_id", "agent"}, {"deepgram_api_key", "d"}},
         u"The server's configuration has no Claude key. Use manual entry below."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig rig;
        rig.config = c.config;
        QWidget window;
        auto *screen = new SettingsScreen(*rig.notifier, PinnedPluginsService::instance(),
                                          FontPrefsService::instance(), u"fleet.example"_qs, &window);
        window.show();
        screen->apiKeyField()->setText(u"k1"_qs);
        runTask(screen->save());
        ASSERT_TRUE(rig.notifier->state().configFetched);
        EXPECT_TRUE(findIn<QWidget>(*screen, u"configLoadedBox"_qs)->isVisible());
        EXPECT_EQ(findIn<QLabel>(*screen, u"configLoadedBoxLine"_qs)->text(), c.line);
    }
}

// Until the user chooses a voice mode, a load takes the one the system can
// hold; a choice made is kept whatever it is.
TEST(SettingsScreenTest, AnUnchosenVoiceModeIsTheAvailableOne)
{
    struct Case
    {
        const char *name;
        std::optional<QString> stored;
        VoiceMode unset;
        VoiceMode expected;
    };
    const QList<Case> cases{
        {"none stored, conversation unavailable", std::nullopt, VoiceMode::command, VoiceMode::command},
        {"none stored, conversation available", std::nullopt, VoiceMode::conversation, VoiceMode::conversation},
        {"conversation chosen", u"conversation"_qs, VoiceMode::command, VoiceMode::conversation},
        {"command chosen", u"command"_qs, VoiceMode::conversation, VoiceMode::command},
        {"unknown text stored", u"Command"_qs, VoiceMode::command, VoiceMode::conversation},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakePlatform platform;
        if (c.stored)
            platform.preferences->setValue(QString::fromLatin1(StorageService::kVoiceMode), *c.stored);
        SettingsNotifier notifier(std::make_shared<StorageService>(platform.preferences, platform.keyStore), {},
                                  QString());
        notifier.setUnsetVoiceMode(c.unset);
        runTask(notifier.load());
        EXPECT_EQ(notifier.state().voiceMode, c.expected);
    }
}

TEST(SettingsScreenTest, SaveWritesTrimmedKeysAndTheManualSectionOnlyWhileOpen)
{
    struct Case
    {
        const char *name;
        QString apiKey, agentId, claudeKey, deepgramKey;
        bool manualOpen;
        // What is stored afterwards.
        QString expectApiKey, expectAgentId, expectClaudeKey, expectDeepgramKey;
        bool expectFetch;
        // Typed text that the save did not store still counts on leaving;
        // what it stored does not.
        bool expectStillTyped;
    };
    const QList<Case> cases{
        {"operator key trimmed, manual closed", u"  opkey-1 \n"_qs, u"agent-typed"_qs, u"claude-typed"_qs,
         u"deepgram-typed"_qs, false, u"opkey-1"_qs, u"agent-old"_qs, u"claude-old"_qs, u"deepgram-old"_qs, true, true},
        {"empty operator key keeps the stored one, manual open", u"   "_qs, u" agent-2 "_qs, u" claude-2 "_qs,
         u""_qs, true, u"stored-op"_qs, u"agent-2"_qs, u"claude-2"_qs, u"deepgram-old"_qs, false, false},
        {"an empty agent id clears it", u""_qs, u"  "_qs, u""_qs, u"dg-3"_qs, true, u"stored-op"_qs, u""_qs,
         u"claude-old"_qs, u"dg-3"_qs, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig rig;
        runTask(rig.notifier->setApiKey(u"stored-op"_qs));
        runTask(rig.notifier->setAgentId(u"agent-old"_qs));
        runTask(rig.notifier->setClaudeApiKey(u"claude-old"_qs));
        runTask(rig.notifier->setDeepgramApiKey(u"deepgram-old"_qs));
        rig.fetchedWith.clear();
        QWidget window;
        auto *screen = new SettingsScreen(*rig.notifier, PinnedPluginsService::instance(), FontPrefsService::instance(),
                                          u"fleet.example"_qs, &window);
        // Stored keys never come back into their fields.
        EXPECT_TRUE(screen->apiKeyField()->text().isEmpty());
        EXPECT_TRUE(screen->claudeKeyField()->text().isEmpty());
        EXPECT_EQ(screen->apiKeyField()->placeholderText(), u"Stored key (9 characters) — leave empty to keep it"_qs);
        EXPECT_EQ(screen->agentIdField()->text(), u"agent-old"_qs);
        screen->setManualOpen(true);
        screen->apiKeyField()->setText(c.apiKey);
        screen->agentIdField()->setText(c.agentId);
        screen->claudeKeyField()->setText(c.claudeKey);
        screen->deepgramKeyField()->setText(c.deepgramKey);
        // As the user types them.
        for (QLineEdit *field : {screen->apiKeyField(), screen->agentIdField(), screen->claudeKeyField(),
                                 screen->deepgramKeyField()})
            halvo_pluggable_ui::markAsTyped(field);
        screen->setManualOpen(c.manualOpen);
        runTask(screen->save());
        const SettingsState &state = rig.notifier->state();
        EXPECT_EQ(state.apiKey.value_or(QString()), c.expectApiKey);
        EXPECT_EQ(rig.stored(StorageService::kApiKey), c.expectApiKey);
        EXPECT_EQ(state.agentId.value_or(QString()), c.expectAgentId);
        EXPECT_EQ(rig.stored(StorageService::kClaudeApiKey), c.expectClaudeKey);
        EXPECT_EQ(rig.stored(StorageService::kDeepgramApiKey), c.expectDeepgramKey);
        EXPECT_EQ(!rig.fetchedWith.isEmpty(), c.expectFetch);
        auto *bar = halvo_pluggable_ui::MessageBar::current(screen);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(), u"Settings saved"_qs);
        EXPECT_EQ(halvo_pluggable_ui::holdsTypedInput(screen), c.expectStillTyped);
    }
}

TEST(SettingsScreenTest, TheStatusBoxFollowsTheConfigurationAndAFailedWriteSaysSo)
{
    SettingsRig rig;
    QWidget window;
    auto *screen = new SettingsScreen(*rig.notifier, PinnedPluginsService::instance(), FontPrefsService::instance(),
                                      u"fleet.example"_qs, &window);
    window.show();
    auto *ok = findIn<QWidget>(*screen, u"configLoadedBox"_qs);
    auto *warn = findIn<QWidget>(*screen, u"configMissingBox"_qs);
    // Nothing stored, nothing fetched: no box.
    EXPECT_FALSE(ok->isVisible());
    EXPECT_FALSE(warn->isVisible());
    EXPECT_EQ(screen->apiKeyField()->placeholderText(), u"Bearer token for fleet.example"_qs);

    // A key whose configuration cannot be fetched: the orange box.
    screen->apiKeyField()->setText(u"k1"_qs);
    runTask(screen->save());
    EXPECT_FALSE(ok->isVisible());
    EXPECT_TRUE(warn->isVisible());

    // The configuration arrives: the green box.
    rig.config = Json{{"elevenlabs_agent_id", "agent"}, {"claude_api_key", "c"}, {"deepgram_api_key", "d"}};
    screen->apiKeyField()->setText(u"k2"_qs);
    runTask(screen->save());
    EXPECT_TRUE(rig.notifier->state().configFetched);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_FALSE(warn->isVisible());

    // The key store refuses: no "Settings saved", the failure is named.
    rig.platform.keyStore->available = false;
    screen->apiKeyField()->setText(u"k3"_qs);
    runTask(screen->save());
    auto *bar = halvo_pluggable_ui::MessageBar::current(screen);
    ASSERT_NE(bar, nullptr);
    // In the words of the page's language.
    EXPECT_EQ(bar->text(), u"Save failed: The system's key store did not keep the key."_qs);
    EXPECT_EQ(rig.notifier->state().apiKey.value_or(QString()), u"k2"_qs);
}

// ---- account ----

namespace {

struct AccountRig
{
    AccountServices services(QString email = u"demo@halvo.example"_qs,
                             QString userId = u"0123456789abcdef-0123-4567-89ab-cdef01234567"_qs)
    {
        AccountServices s;
        s.email = std::move(email);
        s.userId = std::move(userId);
        s.settings = settings.notifier.get();
        s.clipboard = platform.clipboard;
        s.buildVersion = u"#42.abc1234"_qs;
        s.clock = &clock;
        s.openRoute = [this](const QString &route) { opened.append(route); };
        s.closeAfterLogout = [this] { ++closed; };
        s.logout = [this]() -> QCoro::Task<void> {
            ++logouts;
            if (failLogout)
                throw std::runtime_error("the key store refused to delete the token");
            co_return;
        };
        return s;
    }

    testing::FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter{logService};
    SettingsRig settings;
    platform::FakePlatform platform;
    halvo_base::ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)};
    QStringList opened;
    int closed = 0;
    int logouts = 0;
    bool failLogout = false;
};

QDialog *openDialog(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

} // namespace

TEST(AccountScreenTest, TheUserCardRowsAndEngineShowWhatIsStored)
{
    AccountRig rig;
    {
        AccountScreen screen(rig.services());
        EXPECT_EQ(findIn<QLabel>(screen, u"accountEmail"_qs)->text(), u"demo@halvo.example"_qs);
        EXPECT_EQ(findIn<QLabel>(screen, u"accountUserId"_qs)->text(), u"01234567"_qs);
        for (const QString &route : {u"/pwd-vaults"_qs, u"/pwd-agent-vault"_qs, u"/pwd-generator"_qs, u"/kavra-settings"_qs})
            emit findIn<halvo_pluggable_ui::ListTile>(screen, u"accountRow:"_qs + route)->clicked();
        EXPECT_EQ(rig.opened, (QStringList{u"/pwd-vaults"_qs, u"/pwd-agent-vault"_qs, u"/pwd-generator"_qs,
                                           u"/kavra-settings"_qs}));
        EXPECT_TRUE(screen.engineButton(0)->isChecked());
        screen.engineButton(2)->click();
        EXPECT_EQ(rig.settings.notifier->state().transcriptionEngine, TranscriptionEngine::both);
        EXPECT_TRUE(screen.engineButton(2)->isChecked());
    }
    {
        AccountScreen shortId(rig.services(u"a@b.c"_qs, u"12345"_qs));
        EXPECT_EQ(findIn<QLabel>(shortId, u"accountUserId"_qs)->text(), u"12345"_qs);
        AccountScreen nobody(rig.services(QString(), QString()));
        EXPECT_EQ(findIn<QLabel>(nobody, u"accountEmail"_qs)->text(), u"(nicht angemeldet)"_qs);
        EXPECT_EQ(nobody.findChild<QLabel *>(u"accountUserId"_qs), nullptr);
    }
}

TEST(AccountScreenTest, TheFooterShowsTheCopyUntil1500MsAfterTheLastCopy)
{
    AccountRig rig;
    AccountScreen screen(rig.services());
    BuildVersionFooter *footer = screen.footer();
    EXPECT_EQ(footer->text(), u"Halvo AI Kavra · Account · #42.abc1234"_qs);
    footer->copy();
    EXPECT_EQ(rig.platform.clipboard->text(), u"#42.abc1234"_qs);
    EXPECT_EQ(footer->text(), u"✓ Build-Hash kopiert"_qs);
    rig.clock.advanceMsecs(1000);
    footer->copy(); // the second copy moves the end to 2500 ms
    rig.clock.advanceMsecs(1000);
    footer->refresh(); // 2000 ms: the first copy's time is up, the second's not
    EXPECT_TRUE(footer->showsCopied());
    rig.clock.advanceMsecs(499);
    footer->refresh();
    EXPECT_TRUE(footer->showsCopied());
    rig.clock.advanceMsecs(1);
    footer->refresh();
    EXPECT_FALSE(footer->showsCopied());
    EXPECT_EQ(footer->text(), u"Halvo AI Kavra · Account · #42.abc1234"_qs);

    const QList<Json> logged = rig.reporter.uploadedEntries();
    int copies = 0;
    for (const Json &entry : logged) {
        if (entry.value("source", "") == "account.build_hash" && entry.value("event", "") == "copied") {
            ++copies;
            EXPECT_EQ(entry["message"], "Build-Hash kopiert");
            EXPECT_EQ(entry["extra"]["build_version"], "#42.abc1234");
        }
    }
    EXPECT_EQ(copies, 2);
}

TEST(AccountScreenTest, LogoutAsksFirstAndNamesAFailure)
{
    AccountRig rig;
    QWidget window;
    auto *screen = new AccountScreen(rig.services(), &window);
    window.show();

    // "Abbrechen": nothing happens.
    runTask([&]() -> QCoro::Task<void> {
        auto signOut = screen->signOut();
        QDialog *dialog = openDialog(u"logoutConfirmDialog"_qs);
        EXPECT_NE(dialog, nullptr);
        if (dialog)
            dialog->findChild<QPushButton *>(u"logoutCancel"_qs)->click();
        co_await std::move(signOut);
    }());
    EXPECT_EQ(rig.logouts, 0);

    // The question goes before it is answered (deleted by another hand):
    // nothing happens, and nothing touches it after.
    runTask([&]() -> QCoro::Task<void> {
        auto signOut = screen->signOut();
        delete openDialog(u"logoutConfirmDialog"_qs);
        co_await std::move(signOut);
    }());
    EXPECT_EQ(rig.logouts, 0);

    // "Logout": signed out, the pages close.
    runTask([&]() -> QCoro::Task<void> {
        auto signOut = screen->signOut();
        openDialog(u"logoutConfirmDialog"_qs)->findChild<QPushButton *>(u"logoutConfirm"_qs)->click();
        co_await std::move(signOut);
    }());
    EXPECT_EQ(rig.logouts, 1);
    EXPECT_EQ(rig.closed, 1);

    // A failing logout: the dialog with the error, the screen stays.
    rig.failLogout = true;
    runTask([&]() -> QCoro::Task<void> {
        auto signOut = screen->signOut();
        openDialog(u"logoutConfirmDialog"_qs)->findChild<QPushButton *>(u"logoutConfirm"_qs)->click();
        co_await std::move(signOut);
    }());
    EXPECT_EQ(rig.logouts, 2);
    EXPECT_EQ(rig.closed, 1);
    QDialog *failed = openDialog(u"logoutFailedDialog"_qs);
    ASSERT_NE(failed, nullptr);
    // Words first; what the sign-out threw is the detail for support.
    EXPECT_EQ(failed->findChild<QLabel *>(u"logoutFailureText"_qs)->text(), u"Ein unerwarteter Fehler ist aufgetreten."_qs);
    EXPECT_EQ(failed->findChild<QLabel *>(u"logoutFailureDetails"_qs)->text(),
              u"HalvoAuthGate.logout threw:\n\nthe key store refused to delete the token"_qs);
    failed->close();
}

// With something typed anywhere in the window, "Logout?" says that it goes
// with the sign-out, and staying is its default.
TEST(AccountScreenTest, LogoutSaysWhenTypedTextGoesWithIt)
{
    AccountRig rig;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *elsewhere = new QLineEdit(&window);
    column->addWidget(elsewhere);
    auto *screen = new AccountScreen(rig.services(), &window);
    column->addWidget(screen);
    window.show();
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "nothing typed");
        if (typed)
            QTest::keyClicks(elsewhere, u"Entwurf"_qs);
        runTask([&]() -> QCoro::Task<void> {
            auto signOut = screen->signOut();
            QDialog *dialog = openDialog(u"logoutConfirmDialog"_qs);
            EXPECT_NE(dialog, nullptr);
            if (dialog) {
                EXPECT_EQ(dialog->findChild<QLabel *>(u"logoutDropsTyped"_qs) != nullptr, typed);
                auto *cancel = dialog->findChild<QPushButton *>(u"logoutCancel"_qs);
                EXPECT_EQ(cancel->isDefault(), typed);
                cancel->click();
            }
            co_await std::move(signOut);
        }());
    }
    EXPECT_EQ(rig.logouts, 0);
    EXPECT_EQ(elsewhere->text(), u"Entwurf");
}

// ---- fonts ----

namespace {

// The start page of a shell that opens the account.
class AccountHostPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    QString id() const override { return u"host"_qs; }
    QString displayName() const override { return u"Host"_qs; }
    QString routePath() const override { return {}; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override { return {}; }
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override { return new QLabel(context.parent); }
};

} // namespace

// "Mein Account" pushed from the header: the shell's bar goes back, and
// nothing beside it closes the page a second way.
TEST(AccountScreenTest, PushedFromTheHeaderItHasOneWayToClose)
{
    halvo_pluggable_ui::PluggableApp::Setup setup;
    setup.plugins = {std::make_shared<AccountHostPlugin>(),
                     std::make_shared<KavraAccountPlugin>(nullptr, nullptr, nullptr, std::nullopt)};
    setup.usePortal = false;
    setup.chatPanelBuilder = [](const halvo_pluggable_ui::BuildContext &, const halvo_pluggable_ui::UIPluginRegistry &) {
        return new QLabel;
    };
    halvo_pluggable_ui::PluggableApp app(std::move(setup));
    app.resize(1000, 700);
    app.show();
    app.router().push(u"/account"_qs);
    QApplication::processEvents();
    auto *account = app.findChild<AccountScreen *>();
    ASSERT_TRUE(account && account->isVisible());
    auto *bar = app.findChild<QWidget *>(u"shellAppBar"_qs);
    ASSERT_TRUE(bar && bar->isVisible());
    QStringList closers;
    for (auto *button : bar->findChildren<QAbstractButton *>()) {
        const QString name = button->accessibleName();
        if (button->isVisible()
            && (name == u"Zurück" || name == u"Schließen" || name == u"Schliessen" || name == u"Close"))
            closers.append(name);
    }
    EXPECT_EQ(closers, QStringList{u"Zurück"_qs});
    QTest::mouseClick(bar->findChild<QAbstractButton *>(u"appBarBack"_qs), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(app.router().location(), u"/"_qs);
}

TEST(FontSettingsScreenTest, TheSliderStoresWholeStepsAndTheFamilyAtOnce)
{
    FontPrefsService fonts;
    FontSettingsScreen screen(fonts);
    EXPECT_EQ(screen.valueLabel()->text(), u"100%"_qs);
    EXPECT_TRUE(screen.familyButton(0)->isChecked());

    screen.slider()->setValue(2);
    EXPECT_DOUBLE_EQ(fonts.prefs().textScale, 1.2);
    EXPECT_EQ(screen.valueLabel()->text(), u"120%"_qs);
    // Between two steps the scale goes to the nearer one.
    EXPECT_EQ(FontSettingsScreen::stepFor(1.09), 1);
    EXPECT_EQ(FontSettingsScreen::stepFor(1.11), 2);
    EXPECT_DOUBLE_EQ(FontSettingsScreen::scaleAt(6), 2.0);
    EXPECT_EQ(FontSettingsScreen::percentText(0.8), u"80%"_qs);

    screen.familyButton(1)->click();
    EXPECT_EQ(fonts.prefs().fontFamily, std::optional<QString>(u"Inter"_qs));
    screen.familyButton(0)->click();
    EXPECT_EQ(fonts.prefs().fontFamily, std::nullopt);
    EXPECT_TRUE(screen.familyButton(0)->isChecked());
    EXPECT_DOUBLE_EQ(fonts.prefs().textScale, 1.2);
}

// A change whose store fails is said on the page; the value stays.
TEST(FontSettingsScreenTest, AChangeThatIsNotStoredIsSaid)
{
    testing::FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter{log};
    testing::FakeHttpService http;
    http.on(u"PUT"_qs, u"/api/talvik/user-prefs/font-prefs"_qs, testing::ScriptedReply::text("<html>Bad Gateway</html>", 502));
    kavra_admin::KavraApiClient client{http.baseUrl().toString(), u"fleet-key"_qs};
    FontPrefsService fonts;
    fonts.configure(&client, [] { return u"u-anna"_qs; });
    FontSettingsScreen screen(fonts);
    screen.resize(800, 600);
    screen.show();
    screen.familyButton(1)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return halvo_pluggable_ui::MessageBar::current(&screen) != nullptr; }))
        << "the failed store is not said";
    // In the page's English, the failure's words as well.
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&screen)->text(),
              u"The font setting was not stored.\nThe service is not available right now."_qs);
    QStringList labels;
    for (const QLabel *label : screen.findChildren<QLabel *>())
        labels << label->text();
    EXPECT_EQ(testing::otherLanguageIn(labels, true), QStringList());
    EXPECT_EQ(http.requestsTo(u"PUT"_qs, u"/api/talvik/user-prefs/font-prefs"_qs).size(), 1);
    EXPECT_EQ(fonts.prefs().fontFamily, std::optional<QString>(u"Inter"_qs));
}

// A value that could not be read is said on the page with a way to read it
// again; nothing can be changed over it meanwhile, and once read the page
// shows the user's value.
TEST(FontSettingsScreenTest, AFailedReadIsSaidAndReadAgain)
{
    testing::FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter{log};
    testing::FakeHttpService http;
    const QString path = u"/api/talvik/user-prefs/font-prefs"_qs;
    http.onSequence(u"GET"_qs, path, {testing::ScriptedReply::text("down", 503),
                                      testing::ScriptedReply::json(R"({"textScale":1.6})")});
    kavra_admin::KavraApiClient client{http.baseUrl().toString(), u"fleet-key"_qs};
    FontPrefsService fonts;
    fonts.configure(&client, [] { return u"u-anna"_qs; });
    testing::runTask(fonts.load());
    FontSettingsScreen screen(fonts);
    screen.resize(800, 600);
    screen.show();
    auto *failure = screen.findChild<QWidget *>(u"fontPrefsReadFailure"_qs);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_FALSE(screen.slider()->isEnabled());
    EXPECT_FALSE(screen.familyButton(1)->isEnabled());

    screen.findChild<QPushButton *>(u"fontPrefsReadAgain"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !failure->isVisible(); }));
    EXPECT_EQ(screen.valueLabel()->text(), u"160%"_qs);
    EXPECT_TRUE(screen.slider()->isEnabled());
    EXPECT_TRUE(http.requestsTo(u"PUT"_qs, path).isEmpty());
}

// ---- bubble gallery ----

TEST(BubbleGalleryTest, NineBubblesWithTimesTakenWhenDrawn)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const QList<BubbleGalleryItem> items = bubbleGalleryItems(now);
    ASSERT_EQ(items.size(), 9);
    EXPECT_TRUE(items[0].message.isUser);
    EXPECT_EQ(items[0].message.kind, halvo_pluggable_ui::ChatBubbleKind::message);
    EXPECT_FALSE(items[1].message.isUser);
    EXPECT_EQ(items[1].message.timestamp, now.addSecs(-180));
    EXPECT_EQ(items[2].message.kind, halvo_pluggable_ui::ChatBubbleKind::working);
    EXPECT_EQ(QDateTime::fromString(QString::fromStdString((*items[2].message.metadata)["started_at"].get<std::string>()),
                                    Qt::ISODateWithMs),
              now.addSecs(-42));
    EXPECT_EQ((*items[4].message.metadata)["submitted"], Json::array({"chat", "tmux"}));
    EXPECT_EQ((*items[8].message.metadata)["retry_label"], "retry: UDID-Registrierung");

    halvo_base::ManualClock clock(now);
    BubbleGalleryScreen screen(clock);
    EXPECT_EQ(screen.findChildren<halvo_pluggable_ui::ChatMessageBubble *>().size(), 9);
}

// ---- screenshots ----

TEST(SettingsScreenshotsTest, SettingsAccountFontsAndGallery)
{
    AccountRig rig;
    runTask(rig.settings.notifier->setApiKey(u"halvokavra_0123456789"_qs));
    FontPrefsService fonts;
    for (const auto &[width, height] : {std::pair{1280, 800}, std::pair{420, 800}}) {
        const QString suffix = u"-%1.png"_qs.arg(width);
        {
            SettingsScreen screen(*rig.settings.notifier, PinnedPluginsService::instance(), fonts,
                                  u"fleet.example"_qs);
            screen.setManualOpen(true);
            shoot(screen, width, height, u"settings"_qs + suffix);
        }
        {
            AccountScreen screen(rig.services());
            shoot(screen, width, height, u"account"_qs + suffix);
        }
        {
            FontSettingsScreen screen(fonts);
            shoot(screen, width, height, u"font-settings"_qs + suffix);
        }
        {
            halvo_base::ManualClock clock(QDateTime::currentDateTimeUtc());
            BubbleGalleryScreen screen(clock);
            shoot(screen, width, height * 2, u"bubble-gallery"_qs + suffix);
        }
    }
}
