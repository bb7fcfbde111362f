// A network access manager whose owner outlives the application (a client
// kept by a window whose later deletion never comes, or by a static) ends
// while the application is still the application, with its network thread
// and a request in flight; the owner's deleter later leaves it alone.

#include "platform/net/http.h"
#include "testing/misbehaving_http_server.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <cstdio>

namespace {

platform::OwnedNetworkAccess g_outlivingOwner;
bool g_ended = false;
bool g_endedWhileTheApplicationWas = false;

} // namespace

int main(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        testing::MisbehavingHttpServer server(testing::MisbehavingHttpServer::Behaviour::NeverAnswers);
        g_outlivingOwner = platform::newOwnedNetworkAccess();
        QObject::connect(g_outlivingOwner.get(), &QObject::destroyed, [] {
            g_ended = true;
            g_endedWhileTheApplicationWas = QCoreApplication::instance() != nullptr;
        });
        g_outlivingOwner->get(QNetworkRequest(server.baseUrl()));
        // The request is in the manager's network thread once the server has it.
        while (server.requestCount() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!g_ended || !g_endedWhileTheApplicationWas) {
        std::fprintf(stderr, "a network access manager outlived the application\n");
        return 1;
    }
    return 0;
}
