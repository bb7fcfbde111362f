#pragma once

// The client started against the stand-in's services in a window, for the
// tests that walk it as a user does.

#include "halvo_ai_kavra_app/auth/auth_gate_controller.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/halvo_log.h"
#include "halvo_pluggable_ui/plugins/navigation_item.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "platform/fakes/fake_platform.h"
#include "testing/page_state.h"
#include "testing/page_ways.h"
#include "testing/run_task.h"
#include "testing/shell_walk.h"
#include "testing/stand_in/stand_in_services.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace halvo_ai_kavra_app::tests {

using halvo_pluggable_ui::PluggableApp;

// The client started against the stand-in services, in a window.
struct RunningClient
{
    RunningClient()
    {
        installationPath = dir.filePath(u"installation.ini"_qs);
        EXPECT_TRUE(standIn.writeInstallation(installationPath));
        // The account a way that needs an open vault types.
        testing::knowVaultAccount(testing::StandInServices::demoEmail(), standIn.demoVaultPassword());
    }

    void start(const QString &snapshot = {})
    {
        startup = std::make_unique<AppStartup>(window, platform.services(),
                                               AppStartup::Options{installationPath, snapshot, {}, {}, dataFolder()});
        window.resize(1280, 800);
        window.show();
        halvo_log::runDetached(startup->run());
    }

    // The folder of this client's own files, its own.
    QString dataFolder() const { return dir.filePath(u"data"_qs); }

    ~RunningClient()
    {
        startup.reset();
    }

    bool reachesGate(GateStage stage)
    {
        return testing::waitUntil([&] { return startup->gate() && startup->gate()->stage() == stage; },
                                  std::chrono::seconds(10));
    }

    template <typename T>
    T *find(const char *name) const
    {
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    void signIn()
    {
        ASSERT_TRUE(reachesGate(GateStage::passwordForm));
        QTest::keyClicks(find<QLineEdit>("authEmail"), testing::StandInServices::demoEmail());
        QTest::keyClicks(find<QLineEdit>("authPassword"), standIn.demoPassword());
        QTest::mouseClick(find<QPushButton>("authSubmit"), Qt::LeftButton);
        ASSERT_TRUE(reachesGate(GateStage::authenticated));
    }

    // Types the account into the sign-in form (its e-mail field emptied
    // first) and submits it.
    void submitSignIn(const QString &email, const QString &password)
    {
        auto *field = find<QLineEdit>("authEmail");
        field->clear();
        QTest::keyClicks(field, email);
        QTest::keyClicks(find<QLineEdit>("authPassword"), password);
        QTest::mouseClick(find<QPushButton>("authSubmit"), Qt::LeftButton);
    }

    // Started and signed in: its shell.
    PluggableApp *signedInShell()
    {
        start();
        signIn();
        return startup->shell();
    }

    // The log entries the client uploaded to the stand-in's log sink.
    QList<halvo_base::Json> uploadedLog()
    {
        // Until every upload is answered, also those the log started by itself.
        startup->log()->flush();
        EXPECT_TRUE(testing::waitUntil(
            [&] { return startup->log()->bufferedCount() == 0 && startup->log()->uploadsInFlight() == 0; },
            std::chrono::seconds(60)))
            << "the log still holds entries or uploads after 60 s";
        return halvo_log::uploadedLogEntries(standIn.logSink());
    }

    QList<testing::RecordedRequest> fleetRequests(const QString &method, const QString &path)
    {
        return standIn.coordinator().http().requestsTo(method, path);
    }

    // The vault's derivation at the client's floor: each test starts its own
    // services, and the derivations dominate a start under the sanitizers.
    testing::StandInServices standIn{100, nullptr, int(halvo_pwd_manager::KeyDerivationFloor::kMinIterations)};
    QTemporaryDir dir;
    QString installationPath;
    platform::FakePlatform platform;
    QMainWindow window;
    std::unique_ptr<AppStartup> startup;
};

// Every entry of the shell's navigation, as a user with every permission
// sees it.
inline QList<halvo_pluggable_ui::NavigationItem> everyEntry(PluggableApp *shell)
{
    return shell->registry().getNavigationItems([](const QString &) { return true; }, true);
}

// Goes to the route and waits until its page is painted, has its first
// answers (or its failure) and has laid them out; answers what did not come.
inline QString openSettled(PluggableApp *shell, const testing::PaintLog &paints, const QString &route)
{
    const quint64 mark = testing::markBeforeGoing(*shell, paints, route);
    shell->router().go(route);
    if (!testing::waitUntil([&] { return shell->router().path() == route && shell->currentPage(); }))
        return u"the route did not open"_qs;
    return testing::waitSettled(shell->currentPage(), paints, mark);
}

} // namespace halvo_ai_kavra_app::tests
