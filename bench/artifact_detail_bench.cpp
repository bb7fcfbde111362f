// Opening one artifact with 50 requirement files against a loopback
// coordinator that answers every request after 20 ms: the detail load (two
// listings and one read per file, one after the other) next to 52 bare
// sequential GETs of the same paths. The ratio shows what the load adds to
// the round trips it cannot avoid.
#include "halvo_ai_kavra_app/artifacts/models/artifact.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRequirements = 50;
constexpr int kDelayMs = 20;
constexpr int kRounds = 5;
const QString kFolder = u"/api/talvik/files/halvo/artifacts/bench-node"_s;

void serveArtifact(testing::FakeHttpService &http)
{
    http.onAny([](const testing::RecordedRequest &request) {
        testing::ScriptedReply reply;
        if (request.path == kFolder + u"/requirements"_s) {
            QByteArray list = "[";
            for (int i = 1; i <= kRequirements; ++i)
                list += (i > 1 ? "," : "") + QByteArray(R"({"name":"R)") + QByteArray::number(i)
                        + R"(.yaml","type":"file"})";
            reply = testing::ScriptedReply::json(list + "]");
        } else if (request.path == kFolder + u"/iterations"_s) {
            reply = testing::ScriptedReply::json("[]");
        } else {
            reply = testing::ScriptedReply::text("statement: Eine Anforderung\npriority: P2\nstatus: open\n");
        }
        reply.delayMs = kDelayMs;
        return reply;
    });
}

QStringList barePaths()
{
    QStringList paths{kFolder + u"/requirements"_s, kFolder + u"/iterations"_s};
    for (int i = 1; i <= kRequirements; ++i)
        paths << kFolder + u"/requirements/R%1.yaml"_s.arg(i);
    return paths;
}

QCoro::Task<int> bareGets(QUrl base, QStringList paths)
{
    QNetworkAccessManager nam;
    int ok = 0;
    for (const QString &path : paths) {
        QUrl url = base;
        url.setPath(path);
        QNetworkReply *reply = co_await nam.get(QNetworkRequest(url));
        ok += reply->error() == QNetworkReply::NoError ? 1 : 0;
        reply->deleteLater();
    }
    co_return ok;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::FakeHttpService http;
    serveArtifact(http);
    auto client = std::make_shared<kavra_admin::KavraApiClient>(http.baseUrl().toString(), u"key"_s);
    halvo_ai_kavra_app::artifacts::Artifact artifact;
    artifact.tenant = u"halvo"_s;
    artifact.slug = u"bench-node"_s;

    std::vector<qint64> loads;
    std::vector<qint64> bare;
    int read = 0;
    int fetched = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const auto detail = testing::runTask(halvo_ai_kavra_app::artifacts::loadArtifactDetail(client, artifact),
                                             std::chrono::seconds(60));
        loads.push_back(clock.restart());
        read = int(detail.requirements.size());
        fetched = testing::runTask(bareGets(http.baseUrl(), barePaths()), std::chrono::seconds(60));
        bare.push_back(clock.elapsed());
    }
    const qint64 loadMs = median(loads);
    const qint64 bareMs = median(bare);
    std::printf("Artifact detail with %d requirement files, coordinator answering after %d ms (median of %d):\n",
                kRequirements, kDelayMs, kRounds);
    std::printf("  detail load: %lld ms (%d requirements read)\n", qlonglong(loadMs), read);
    std::printf("  52 bare sequential GETs: %lld ms (%d answered)\n", qlonglong(bareMs), fetched);
    std::printf("  ratio: %.3f (target below 1.2)\n", bareMs > 0 ? double(loadMs) / double(bareMs) : 0.0);
    return 0;
}
