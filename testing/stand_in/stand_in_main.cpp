// The stand-in of the organisation's services for trying the client on a
// machine without a fleet: serves them on loopback until it is stopped.
//
//   halvo_stand_in [--installation-out FILE] [--job-delay-ms N]
//                  [--attention-every-s N] [--published-commit REVISION]
//                  [--log-requests]
//
// --log-requests prints a line for each request a service receives and one
// for each answer it has handed to the connection, with its status.
//
// Writes the client's installation settings file (with the keys, private to
// the owner) and prints the addresses and the demo account. The coordinator
// asks for attention a minute after start and then every N seconds (a ping
// the client shows as a notification); the install site publishes this
// build's revision unless another is named (the client then offers an update).
#include "testing/stand_in/stand_in_services.h"
#include "testing/stand_in/stand_in_previews.h"
#include "testing/fake_http_service.h"
#include "platform/linux/quit_on_termination.h"
#include "platform/openssl_lifetime.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    platform::keepOpenSslUntilExit();
    // The stand-in draws pictures (the agents' activity views) and so needs
    // fonts, which only a GUI application has; it never shows a window, so it
    // runs on the offscreen platform and needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"halvo_stand_in"_qs);
    // Stopped by a signal (the run script's end, a test), it still ends
    // cleanly: its services close and the leak check runs.
    platform::quitOnTerminationSignal(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Loopback stand-in of the organisation's services for Halvo AI Kavra"_qs);
    parser.addHelpOption();
    const QCommandLineOption out(u"installation-out"_qs, u"Write the client's installation settings file here."_qs,
                                 u"file"_qs);
    const QCommandLineOption delay(u"job-delay-ms"_qs, u"How long each answer about a job takes."_qs, u"ms"_qs,
                                   u"500"_qs);
    const QCommandLineOption attention(u"attention-every-s"_qs,
                                       u"How often the coordinator asks for attention (0: never)."_qs, u"s"_qs,
                                       u"300"_qs);
    const QCommandLineOption published(u"published-commit"_qs,
                                       u"The revision the install site publishes (default: this build's)."_qs,
                                       u"revision"_qs);
    const QCommandLineOption logRequests(u"log-requests"_qs,
                                         u"Print a line for each request a service receives and for each answer it gives."_qs);
    parser.addOption(out);
    parser.addOption(logRequests);
    parser.addOption(delay);
    parser.addOption(attention);
    parser.addOption(published);
    parser.process(app);

    testing::StandInServices services(parser.value(delay).toInt());
    if (parser.isSet(published))
        services.setPublishedCommit(parser.value(published));
    QTimer pings;
    const int everySeconds = parser.value(attention).toInt();
    if (everySeconds > 0) {
        // The count lives in the slot: the block it is set up in ends long
        // before the first ping.
        QObject::connect(&pings, &QTimer::timeout, &app, [&services, &pings, count = 0, everySeconds]() mutable {
            services.addAttentionPing(u"Stand-in-Coordinator"_qs,
                                      u"Ein Agent bittet um Aufmerksamkeit (Ping "_qs + QString::number(++count)
                                          + u")."_qs);
            pings.setInterval(everySeconds * 1000);
        });
        pings.start(60 * 1000);
    }
    if (parser.isSet(logRequests)) {
        const std::pair<const char *, testing::FakeHttpService *> logged[] = {
            {"authentication", &services.auth().http()},   {"coordinator", &services.coordinator().http()},
            {"log", &services.logSink()},                  {"install-site", &services.installSite()},
            {"vault", &services.vault().http()},           {"attention", &services.attention().http()},
            {"gateway", &services.gateway().http()},       {"feedback", &services.feedback().http()},
            {"chat-test", &services.chatTest().http()},    {"tts-cache", &services.ttsCache().http()},
        };
        for (const auto &[name, http] : logged) {
            QObject::connect(http, &testing::FakeHttpService::requestReceived, &app, [name, http] {
                if (const auto request = http->lastRequest()) {
                    std::printf("stand-in: request %s %s %s\n", name, qPrintable(request->method),
                                qPrintable(request->path));
                    std::fflush(stdout);
                }
            });
            QObject::connect(http, &testing::FakeHttpService::answered, &app,
                             [name](const testing::RecordedRequest &request, int status) {
                                 std::printf("stand-in: answered %s %s %s %d\n", name, qPrintable(request.method),
                                             qPrintable(request.path), status);
                                 std::fflush(stdout);
                             });
        }
    }
    if (parser.isSet(out) && !services.writeInstallation(parser.value(out))) {
        std::fprintf(stderr, "stand-in: cannot write %s\n", qPrintable(parser.value(out)));
        return 1;
    }
    std::printf("stand-in: authentication service  %s\n", qPrintable(services.auth().baseUrl().toString()));
    std::printf("stand-in: fleet API / coordinator %s\n", qPrintable(services.coordinator().baseUrl().toString()));
    std::printf("stand-in: central log sink        %s\n", qPrintable(services.logSink().baseUrl().toString()));
    std::printf("stand-in: install site            %s\n", qPrintable(services.installSite().baseUrl().toString()));
    std::printf("stand-in: chat-test worker        %s\n", qPrintable(services.chatTest().baseUrl().toString()));
    std::printf("stand-in: text-to-speech cache    %s\n", qPrintable(services.ttsCache().baseUrl().toString()));
    std::printf("stand-in: vault server            %s  master password %s\n",
                qPrintable(services.vault().baseUrl().toString()), qPrintable(services.demoVaultPassword()));
    std::printf("stand-in: attention service       %s\n", qPrintable(services.attention().baseUrl().toString()));
    std::printf("stand-in: access gateway          %s\n", qPrintable(services.gateway().baseUrl().toString()));
    std::printf("stand-in: feedback service        %s\n", qPrintable(services.feedback().baseUrl().toString()));
    services.feedback().setCodeMailer([](const QString &email, const QString &appId, const QString &code) {
        std::printf("stand-in: feedback sign-in code for %s (%s): %s\n", qPrintable(email), qPrintable(appId),
                    qPrintable(code));
        std::fflush(stdout);
    });
    std::printf("stand-in: QR-bill decoder         %s\n", qPrintable(services.swissQrDecoder().baseUrl().toString()));
    std::printf("stand-in: diagram renderer        %s\n", qPrintable(services.diagramRenderer().baseUrl().toString()));
    std::printf("stand-in: preview hosts           %s  %s (own authority)\n",
                qPrintable(services.previews().notes().baseUrl().toString()),
                qPrintable(services.previews().chart().baseUrl().toString()));
    std::printf("stand-in: demo account  e-mail %s  password %s\n", qPrintable(testing::StandInServices::demoEmail()),
                qPrintable(services.demoPassword()));
    if (parser.isSet(out))
        std::printf("stand-in: installation settings written to %s\n", qPrintable(parser.value(out)));
    std::fflush(stdout);
    return app.exec();
}
