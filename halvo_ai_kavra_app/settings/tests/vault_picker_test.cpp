#include "halvo_ai_kavra_app/settings/views/vault_picker_sheet.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_auth/services/auth_api_client.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "platform/interfaces/clipboard_clear_service.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_auth_service.h"
#include "testing/fake_vault_service.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include "halvo_log/services/detached_task.h"
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using halvo_pwd_manager::VaultConnectionPtr;
using testing::runTask;

namespace {

const QString kEmail = u"ana@example.org"_qs;
const QString kPassword = u"correct horse"_qs;

// Two vault connections on one vault server (the first is unlocked by
// `unlock`), the demo entries, and the sheet on a window.
struct VaultRig
{
    VaultRig()
    {
        userId = auth.addUser(kEmail, u"pw"_qs);
        vault.addAccount(kEmail, kPassword, 1000);
        const QString url = vault.baseUrl().toString(QUrl::StripTrailingSlash);
        auth.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, url);
        auth.addConnectionForUser(userId, u"vault_server"_qs, u"Team"_qs, url);
        token = auth.issueToken(kEmail);
        manager = std::make_unique<halvo_pwd_manager::VaultConnectionManager>(
            std::make_shared<halvo_auth::AuthApiClient>(auth.baseUrl().toString()), [this] { return token; },
            halvo_pwd_manager::VaultConnectionOptions{.floor = {.minIterations = 1000}});
        runTask(manager->reload());
        window.resize(480, 700);
    }

    VaultConnectionPtr home() const { return manager->connections().at(0); }
    VaultConnectionPtr team() const { return manager->connections().at(1); }

    // Unlocks "Home" and stores the entries with secrets under its key.
    void unlockHomeWithEntries()
    {
        runTask(home()->authController().unlock(kEmail, kPassword));
        ASSERT_TRUE(home()->authController().isUnlocked());
        halvo_pwd_manager::CryptoService crypto;
        const auto &key = home()->authController().unlockedKeys()->encryptionKey();
        const auto entry = [&](const char *id, std::optional<const char *> title, Json fields) {
            Json json{{"id", id}, {"userId", "u1"}, {"title", title ? Json(*title) : Json(nullptr)}, {"fields", fields}};
            if (!title)
                json["title"] = "";
            vault.addEntryV2(kEmail, json);
        };
        const auto field = [](const char *entryId, const char *name, bool secret, Json encrypted, Json plain) {
            return Json{{"id", std::string(entryId) + name}, {"entryId", entryId}, {"name", name},
                        {"type", secret ? "password" : "username"}, {"isSecret", secret},
                        {"encryptedValue", encrypted}, {"plainValue", plain}};
        };
        entry("e-beta", "beta",
              Json::array({field("e-beta", "user", false, nullptr, "ana"),
                           field("e-beta", "password", true, crypto.encrypt(key, u"s3cret!"_qs).toStdString(), nullptr),
                           field("e-beta", "pin", true, nullptr, nullptr),
                           field("e-beta", "note", false, nullptr, nullptr)}));
        entry("e-alpha", "Alpha", Json::array());
        entry("e-none", std::nullopt, Json::array({field("e-none", "token", true, "bm90IGEgdmF1bHQgdGV4dCBhdCBhbGw=", nullptr)}));
    }

    VaultPickerSheet *openSheet()
    {
        sheet = new VaultPickerSheet(*manager, {platform.clipboard, secrets}, &window);
        sheet->resize(window.size());
        window.show();
        sheet->show();
        runTask(sheet->load());
        return sheet;
    }

    // Whether the message shown is marked as a failure (read as one by the
    // checks that look for a failure said).
    bool messageSaysAFailure() const
    {
        for (auto *label : sheet->findChildren<QLabel *>(u"vaultPickerMessage"_qs)) {
            if (!label->isHidden())
                return halvo_pluggable_ui::isFailureDisplay(label);
        }
        return false;
    }

    QString message() const
    {
        // What the body shows: the message, in its only label.
        const auto shown = sheet->message();
        QCoreApplication::processEvents(); // rows added to a shown layout appear now
        if (shown) {
            bool drawn = false;
            for (auto *label : sheet->findChildren<QLabel *>(u"vaultPickerMessage"_qs))
                drawn = drawn || (!label->isHidden() && label->text() == *shown);
            EXPECT_TRUE(drawn);
        }
        return shown.value_or(QString());
    }

    testing::FakeAuthService auth;
    testing::FakeVaultService vault;
    testing::FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter{logService};
    QString userId;
    std::optional<QString> token;
    std::unique_ptr<halvo_pwd_manager::VaultConnectionManager> manager;
    platform::FakePlatform platform;
    std::shared_ptr<platform::ClipboardClearService> secrets =
        std::make_shared<platform::ClipboardClearService>(platform.clipboard);
    QWidget window;
    VaultPickerSheet *sheet = nullptr;
};

} // namespace

TEST(VaultPickerTest, TheConnectionIsTheActiveOneThenTheFirstUnlockedThenTheFirst)
{
    VaultRig rig;
    // None unlocked, none active: the first, locked, with its message.
    EXPECT_EQ(VaultPickerSheet::chooseConnection(*rig.manager), rig.home());
    rig.openSheet();
    EXPECT_EQ(rig.message(),
              u"🔒 Vault \"Home\" ist gesperrt. Im Security-Tab (Pwd Vaults) entsperren, dann hier neu laden."_qs);
    EXPECT_FALSE(rig.messageSaysAFailure());
    EXPECT_TRUE(rig.sheet->findChild<QComboBox *>()->isVisibleTo(rig.sheet));

    rig.unlockHomeWithEntries();
    // The active id goes first, even when that vault is locked.
    rig.manager->setActive(rig.team()->id());
    EXPECT_EQ(VaultPickerSheet::chooseConnection(*rig.manager), rig.team());
    rig.manager->setActive(std::nullopt);
    // Else the first unlocked one.
    EXPECT_EQ(VaultPickerSheet::chooseConnection(*rig.manager), rig.home());

    // No connection at all.
    testing::FakeAuthService emptyAuth;
    const QString other = emptyAuth.addUser(u"bo@example.org"_qs, u"pw"_qs);
    Q_UNUSED(other);
    std::optional<QString> token = emptyAuth.issueToken(u"bo@example.org"_qs);
    halvo_pwd_manager::VaultConnectionManager none(
        std::make_shared<halvo_auth::AuthApiClient>(emptyAuth.baseUrl().toString()), [&token] { return token; });
    runTask(none.reload());
    VaultPickerSheet empty(none, {});
    runTask(empty.load());
    EXPECT_EQ(*empty.message(), u"Kein Vault verbunden. Im Account/Security-Tab einen Vault hinzufügen."_qs);
    EXPECT_TRUE(empty.findChild<QComboBox *>()->isHidden());
}

TEST(VaultPickerTest, EntriesAreSortedAndSecretsRevealedAndCopiedOnlyWhenDecrypted)
{
    VaultRig rig;
    rig.unlockHomeWithEntries();
    rig.openSheet();
    ASSERT_TRUE(rig.sheet->entries());
    QStringList shown;
    for (const Json &entry : *rig.sheet->entries())
        shown << VaultPickerSheet::displayTitle(entry);
    EXPECT_EQ(shown, (QStringList{u"(ohne Titel)"_qs, u"Alpha"_qs, u"beta"_qs}));
    EXPECT_EQ(VaultPickerSheet::displayTitle(Json{{"id", "x"}, {"title", "   "}}), u"(ohne Titel)"_qs);

    runTask(rig.sheet->ensureDetail(u"e-beta"_qs));
    runTask(rig.sheet->ensureDetail(u"e-none"_qs));
    ASSERT_TRUE(rig.sheet->hasDetail(u"e-beta"_qs));

    // Reveal and hide again, by "<entry id>:<field name>".
    rig.sheet->toggleReveal(u"e-beta"_qs, u"password"_qs);
    EXPECT_EQ(rig.sheet->revealed().value(u"e-beta:password"_qs), u"s3cret!"_qs);
    rig.sheet->toggleReveal(u"e-beta"_qs, u"password"_qs);
    EXPECT_TRUE(rig.sheet->revealed().isEmpty());

    // Copying: a secret through the clearing clipboard, a plain value as it
    // is (also an empty one); nothing when it cannot be decrypted.
    rig.sheet->copy(u"e-beta"_qs, u"password"_qs);
    EXPECT_EQ(rig.platform.clipboard->text(), u"s3cret!"_qs);
    EXPECT_TRUE(rig.secrets->clearDeadline().has_value());
    rig.sheet->copy(u"e-beta"_qs, u"note"_qs);
    EXPECT_EQ(rig.platform.clipboard->text(), QString());
    rig.platform.clipboard->setText(u"before"_qs);
    for (const auto &[entry, field] : {std::pair{u"e-beta"_qs, u"pin"_qs}, std::pair{u"e-none"_qs, u"token"_qs}}) {
        rig.sheet->copy(entry, field);
        EXPECT_EQ(rig.platform.clipboard->text(), u"before"_qs) << field.toStdString();
        rig.sheet->toggleReveal(entry, field);
        EXPECT_TRUE(rig.sheet->revealed().isEmpty()) << field.toStdString();
    }
    // No secret reached the log.
    for (const Json &line : rig.reporter.uploadedEntries())
        EXPECT_EQ(line.dump().find("s3cret"), std::string::npos);
}

TEST(VaultPickerTest, LockingDropsRevealedTextsAndSwitchingHidesThemToo)
{
    VaultRig rig;
    rig.unlockHomeWithEntries();
    rig.openSheet();
    runTask(rig.sheet->ensureDetail(u"e-beta"_qs));
    rig.sheet->toggleReveal(u"e-beta"_qs, u"password"_qs);
    ASSERT_FALSE(rig.sheet->revealed().isEmpty());
    // The vault locks while the text is shown: it goes at once; the listed
    // entries stay, revealing fails now.
    rig.home()->authController().lock();
    EXPECT_TRUE(rig.sheet->revealed().isEmpty());
    EXPECT_TRUE(rig.sheet->entries().has_value());
    rig.sheet->toggleReveal(u"e-beta"_qs, u"password"_qs);
    EXPECT_TRUE(rig.sheet->revealed().isEmpty());

    // Unlocked again, revealed, then another connection chosen: all hidden,
    // the manager's active id follows, the locked message shows.
    runTask(rig.home()->authController().unlock(kEmail, kPassword));
    runTask(rig.sheet->load());
    rig.sheet->toggleReveal(u"e-beta"_qs, u"password"_qs);
    ASSERT_FALSE(rig.sheet->revealed().isEmpty());
    runTask(rig.sheet->selectConnection(rig.team()->id()));
    EXPECT_TRUE(rig.sheet->revealed().isEmpty());
    EXPECT_EQ(rig.manager->activeId(), std::optional<QString>(rig.team()->id()));
    EXPECT_TRUE(rig.message().contains(u"\"Team\" ist gesperrt"_qs));
}

TEST(VaultPickerTest, ALateListingOfThePreviousConnectionIsDroppedAndFailuresAreNamed)
{
    VaultRig rig;
    rig.unlockHomeWithEntries();
    runTask(rig.team()->authController().unlock(kEmail, kPassword));
    rig.openSheet();
    // Home's next listing answers late; meanwhile the user picks Team, whose
    // listing fails. The late list must not replace Team's state.
    testing::ScriptedReply late = testing::ScriptedReply::json(R"({"entries":[{"id":"late","title":"Late"}]})");
    late.delayMs = 300;
    rig.vault.http().onSequence(u"GET"_qs, u"/entries-v2"_qs,
                                {late, testing::ScriptedReply::json(R"({"detail":"boom"})", 500)});
    bool lateDone = false;
    // Named: the coroutine reads its captures after the first suspension.
    auto waiting = [&]() -> QCoro::Task<void> {
        co_await rig.sheet->load();
        lateDone = true;
    };
    const auto listings = rig.vault.http().requestsTo(u"GET"_qs, u"/entries-v2"_qs).size();
    halvo_log::runDetached(waiting());
    // Home's request must reach the server first, so that it takes the late
    // answer; Team's goes out on its own connection and could overtake it.
    ASSERT_TRUE(testing::waitForRequests(rig.vault.http(), u"GET"_qs, u"/entries-v2"_qs, listings + 1));
    runTask(rig.sheet->selectConnection(rig.team()->id()));
    EXPECT_TRUE(rig.message().startsWith(u"Einträge konnten nicht geladen werden: "_qs));
    EXPECT_TRUE(rig.messageSaysAFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lateDone; }, 3000));
    EXPECT_FALSE(rig.sheet->entries().has_value());
    EXPECT_TRUE(rig.message().startsWith(u"Einträge konnten nicht geladen werden: "_qs));

    // A failing detail fetch loads nothing.
    rig.vault.http().on(u"GET"_qs, u"/entries-v2/e-beta"_qs, testing::ScriptedReply::json(R"({"detail":"gone"})", 404));
    runTask(rig.sheet->ensureDetail(u"e-beta"_qs));
    EXPECT_FALSE(rig.sheet->hasDetail(u"e-beta"_qs));
}

TEST(VaultPickerTest, Screenshot)
{
    VaultRig rig;
    rig.unlockHomeWithEntries();
    QWidget window;
    window.resize(480, 640);
    auto *sheet = VaultPickerSheet::open(&window, *rig.manager, {rig.platform.clipboard, rig.secrets});
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->entries().has_value(); }));
    runTask(sheet->ensureDetail(u"e-beta"_qs));
    sheet->findChild<QWidget *>(u"vaultEntry:e-beta"_qs)->findChild<QToolButton *>()->setChecked(true);
    QCoreApplication::processEvents();
    sheet->toggleReveal(u"e-beta"_qs, u"password"_qs);
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + u"/vault-picker-480.png"_qs));
}
