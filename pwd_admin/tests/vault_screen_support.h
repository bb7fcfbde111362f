/*
 * Supplies what the vault widget tests share: two accounts on a fake service, real sign-in and
 * vault controllers that talk to it, and helpers that find, click, await and photograph widgets. A
 * test unlocks first and only then seeds entries, because seeding takes its keys from the sign-in
 * controller. Both controllers use one API client, and the views get the same clock and clipboard
 * that the fixture holds, so a test can check an effect from either side.
 */
#pragma once

#include "platform/interfaces/clipboard_clear_service.h"
#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_controller.h"
#include "halvo_pwd_manager/views/vault_screen_services.h"

#include "halvo_base/time/clock.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_vault_service.h"
#include "testing/layout_probe.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace pwd_admin_test {

inline const QString kAna = QStringLiteral("ana@example.org");
inline const QString kAnaPassword = QStringLiteral("correct horse");
inline const QString kBo = QStringLiteral("bo@example.org");
inline const QString kBoPassword = QStringLiteral("bo's secret");

// EXPECT lets the test run on, so null can come back; where a missing widget must stop the test,
// the caller adds an ASSERT.
template <typename T>
T *child(QObject *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    EXPECT_TRUE(found) << name.toStdString();
    return found;
}

// The open dialog of type T under `root`, once it has appeared.
template <typename T = QDialog>
T *openDialog(QObject *root, const QString &name = {})
{
    // Hidden dialogs are passed over, so a closed one that still awaits deletion is not taken for
    // the new one.
    T *found = nullptr;
    const bool shown = testing::waitUntil([&] {
        for (T *dialog : root->findChildren<T *>(name))
            if (dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    EXPECT_TRUE(shown) << "no open dialog " << name.toStdString();
    return found;
}

inline void click(QObject *root, const QString &name)
{
    // Qt ignores click() on a disabled button, so such a press passes without a failure.
    auto *button = child<QAbstractButton>(root, name);
    if (button)
        button->click();
}

// A widget drawn into build/test/screenshots/<name>.
inline void saveShot(QWidget *widget, const QString &name)
{
    QApplication::processEvents();
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the background is filled before the widget draws
    // over it.
    image.fill(widget->palette().window().color());
    QPainter painter(&image);
    widget->render(&painter);
    painter.end();
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + u'/' + name));
}

// One vault account on a loopback vault service, with its sign-in and
// vault controllers, a standing clock and fake desktop services.
struct VaultScreenFixture : ::testing::Test
{
    // Members are destroyed in reverse order, so both controllers go before the clock that the
    // sign-in controller holds by pointer.
    testing::FakeVaultService service;
    halvo_base::ManualClock clock{QDateTime(QDate(2026, 6, 1), QTime(12, 0))};
    std::shared_ptr<halvo_pwd_manager::PwdApiClient> client =
        std::make_shared<halvo_pwd_manager::PwdApiClient>(service.baseUrl().toString());
    std::unique_ptr<halvo_pwd_manager::PwdAuthController> auth;
    std::unique_ptr<halvo_pwd_manager::VaultController> vault;
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();

    VaultScreenFixture()
    {
        service.addAccount(kAna, kAnaPassword, 1000);
        service.addAccount(kBo, kBoPassword, 1000);
        halvo_pwd_manager::PwdAuthController::Options options;
        options.clock = &clock;
        options.floor.minIterations = 1000; // as the accounts above, so the tests derive fast
        auth = std::make_unique<halvo_pwd_manager::PwdAuthController>(client, std::move(options));
        vault = std::make_unique<halvo_pwd_manager::VaultController>(client);
        vault->followSignIn(*auth);
    }

    halvo_pwd_manager::VaultScreenServices services() const
    {
        halvo_pwd_manager::VaultScreenServices s;
        s.clipboard = clipboard;
        // Each call wraps the one fake clipboard in a new clear service.
        s.secretClipboard = std::make_shared<platform::ClipboardClearService>(clipboard);
        s.clock = &clock;
        return s;
    }

    void unlock(const QString &email = kAna, const QString &password = kAnaPassword)
    {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        testing::runTask(auth->unlock(email, password), std::chrono::seconds(30));
        ASSERT_TRUE(auth->isUnlocked());
    }

    halvo_pwd_manager::PasswordEntry entry(const QString &id, const QString &title, int ageDays = 0) const
    {
        halvo_pwd_manager::PasswordEntry e;
        e.id = id;
        e.title = title;
        e.username = title.toLower() + u"@example.org"_qs;
        e.password = u"pw-"_qs + id;
        e.updatedAt = halvo_pwd_manager::VaultTime::fromDateTime(clock.now().addDays(-ageDays));
        e.createdAt = e.updatedAt;
        return e;
    }

    // Stores entries through the controller (and so on the service).
    void seed(const QList<halvo_pwd_manager::PasswordEntry> &entries)
    {
        // Needs an unlocked sign-in. Each add ends before the next starts.
        testing::runTask(vault->loadVault(auth->unlockedKeys()));
        for (const auto &e : entries)
            ASSERT_TRUE(testing::runTask(vault->addEntry(e, auth->unlockedKeys())));
    }

    int requestsTo(const QString &prefix)
    {
        // Matches by prefix and for every method: "/totp" also counts "/totp/verify".
        int count = 0;
        for (const auto &request : service.http().requests())
            count += request.path.startsWith(prefix) ? 1 : 0;
        return count;
    }
};

} // namespace pwd_admin_test
