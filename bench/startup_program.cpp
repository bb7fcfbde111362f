// The program as it starts: its own `main`, with the whole plug-in list, the
// installation settings and the start-up order, up to the first painted frame
// of the widget the benchmark names (see FirstPaintProbe). With a session
// token in HALVO_BENCH_SESSION_TOKEN the key store is one in memory holding
// that token, as a stored session: the start resumes it into the shell.
#include "bench/first_paint_probe.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/startup/program.h"
#include "platform/fakes/fake_platform.h"

#include <QMainWindow>

int main(int argc, char **argv)
{
    halvo_ai_kavra_app::ProgramOptions options;
    options.webViewModule = QStringLiteral(HALVO_WEBVIEW_MODULE);
    options.adjustServices = [](platform::PlatformServices &services) {
        const QString token = qEnvironmentVariable("HALVO_BENCH_SESSION_TOKEN");
        if (token.isEmpty())
            return;
        auto store = std::make_shared<platform::FakeKeyStore>();
        store->entries.insert(QString::fromLatin1(halvo_ai_kavra_app::auth_keys::kToken), token);
        services.keyStore = store;
    };
    options.windowShown = [](QMainWindow &window) { new FirstPaintProbe(window); };
    return halvo_ai_kavra_app::runProgram(argc, argv, options);
}
