// The program as it starts: its own `main`, with the whole plug-in list, the
// installation settings and the start-up order, up to the first painted frame
// of the widget the benchmark names (see FirstPaintProbe).
//
// With a session token in HALVO_BENCH_SESSION_TOKEN the start resumes a
// stored session into the shell, reading it through the program's own key
// store (the key-store module loaded on first use, QtKeychain over the Secret
// Service). Where that store answers the token, it is what the program
// reads. Where no Secret Service answers (a machine without a desktop
// session, as CI), the program's store reports itself unavailable, which
// would leave the program at the sign-in; the token is then taken from memory
// after the program's store has answered, so the figure holds everything the
// program's read costs (the module's load, the library and its D-Bus call) and
// the shell it resumes into.
#include "bench/first_paint_probe.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/startup/program.h"
#include "platform/interfaces/key_store.h"
#include "platform/interfaces/platform_services.h"

#include <QMainWindow>

#include <memory>

namespace {

class ProgramStoreWithSession final : public platform::KeyStore
{
public:
    ProgramStoreWithSession(std::shared_ptr<platform::KeyStore> program, QString token)
        : m_program(std::move(program))
        , m_token(std::move(token))
    {
    }
    QCoro::Task<platform::KeyStoreRead> read(const QString &key) override
    {
        platform::KeyStoreRead read = co_await m_program->read(key);
        if (key == QLatin1String(halvo_ai_kavra_app::auth_keys::kToken) && read.status != platform::KeyStoreStatus::Ok)
            read = {platform::KeyStoreStatus::Ok, m_token};
        co_return read;
    }
    QCoro::Task<platform::KeyStoreStatus> write(const QString &key, const QString &value) override
    {
        return m_program->write(key, value);
    }
    QCoro::Task<platform::KeyStoreStatus> remove(const QString &key) override { return m_program->remove(key); }

private:
    std::shared_ptr<platform::KeyStore> m_program;
    QString m_token;
};

} // namespace

int main(int argc, char **argv)
{
    halvo_ai_kavra_app::ProgramOptions options;
    options.webViewModule = QStringLiteral(HALVO_WEBVIEW_MODULE);
    options.adjustServices = [](platform::PlatformServices &services) {
        const QString token = qEnvironmentVariable("HALVO_BENCH_SESSION_TOKEN");
        if (token.isEmpty())
            return;
        services.keyStore = std::make_shared<ProgramStoreWithSession>(services.keyStore, token);
    };
    options.windowShown = [](QMainWindow &window) { new FirstPaintProbe(window); };
    return halvo_ai_kavra_app::runProgram(argc, argv, options);
}
