// What uploading a long voice note costs the client's memory: a 60 MB note
// sent to a loopback speech-to-text service and to a loopback fleet
// (multipart), streamed from its file, against the same file read whole and
// sent from memory. The loopback service counts the bytes and drops them, so
// only the client's own memory shows in the process's peak.
#include "halvo_ai_kavra_app/voice/services/recording_service.h"
#include "halvo_base/time/clock.h"
#include "platform/fakes/fake_platform.h"
#include "platform/net/http.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>

using namespace halvo_ai_kavra_app;

// Under AddressSanitizer freed memory waits in a quarantine (256 MB by
// default) before it is reused, so every chunk a streamed upload passes
// through would count as resident; keep the quarantine small to measure the
// client, not the sanitizer. Without the sanitizer this changes nothing.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=1:thread_local_quarantine_size_kb=64";
}

namespace {

constexpr qint64 kFileBytes = 60LL * 1024 * 1024;

// A loopback HTTP service that reads each request to its end, keeps only the
// count of body bytes and answers with `answer`.
class SinkService : public QTcpServer
{
public:
    explicit SinkService(QByteArray answer)
        : m_answer(std::move(answer))
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }
    QString url() const { return u"http://127.0.0.1:%1"_qs.arg(serverPort()); }
    qint64 lastBodyBytes = 0;

private:
    void serve(QTcpSocket *socket)
    {
        auto head = std::make_shared<QByteArray>();
        auto remaining = std::make_shared<qint64>(-1);
        auto received = std::make_shared<qint64>(0);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, remaining, received] {
            while (socket->bytesAvailable() > 0) {
                if (*remaining < 0) {
                    head->append(socket->read(4096));
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    qint64 length = 0;
                    for (const QByteArray &line : head->left(end).split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    const qint64 already = head->size() - (end + 4);
                    *received = already;
                    *remaining = length - already;
                    head->clear();
                } else {
                    const qint64 chunk = socket->skip(socket->bytesAvailable());
                    *received += chunk;
                    *remaining -= chunk;
                }
                if (*remaining == 0) {
                    lastBodyBytes = *received;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: "
                                  + QByteArray::number(m_answer.size()) + "\r\n\r\n" + m_answer);
                    socket->disconnectFromHost();
                    *remaining = -1;
                    return;
                }
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QByteArray m_answer;
};

qint64 statusKb(const char *field)
{
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Resets the peak to the present size (Linux: "5" into clear_refs).
void resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_qs);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// How far the process's resident size rose above its start while `run` ran.
template <typename Run>
double peakGrowthMb(Run run)
{
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    run();
    return (statusKb("VmHWM:") - before) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(u"recording-2025-03-07T14-05-09.m4a"_qs);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'a');
        for (qint64 written = 0; written < kFileBytes; written += block.size())
            file.write(block);
    }
    SinkService speech(R"({"results":{"channels":[{"alternatives":[{"transcript":"ok"}]}]}})");
    SinkService fleet(R"({"transcript":"ok"})");
    RecordingService service(std::make_shared<platform::FakeAudioRecorder>(),
                             RecordingServiceConfig{folder.path(), speech.url(), fleet.url()},
                             halvo_base::SystemClock::instance());
    const auto limit = std::chrono::minutes(2);

    // A first small exchange, so that connection set-up is not counted.
    const QString small = QDir(folder.path()).filePath(u"recording-2025-03-07T14-00-00.m4a"_qs);
    {
        QFile file(small);
        file.open(QIODevice::WriteOnly);
        file.write("warm-up");
    }
    testing::runTask(service.transcribeWhisperViaAgent(small, u"k"_qs, u"talvik"_qs), limit);

    std::printf("Uploading a %.0f MB voice note to loopback services (peak resident growth of the client):\n",
                kFileBytes / 1048576.0);
    const double deepgram = peakGrowthMb([&] { testing::runTask(service.transcribe(path, u"k"_qs), limit); });
    std::printf("  speech-to-text, streamed from the file: %7.1f MB peak for %.0f MB sent (%lld bytes arrived)\n",
                deepgram, kFileBytes / 1048576.0, static_cast<long long>(speech.lastBodyBytes));
    const double whisper = peakGrowthMb(
        [&] { testing::runTask(service.transcribeWhisperViaAgent(path, u"k"_qs, u"talvik"_qs), limit); });
    std::printf("  fleet multipart, streamed from the file: %6.1f MB peak for %.0f MB sent (%lld bytes arrived)\n",
                whisper, kFileBytes / 1048576.0, static_cast<long long>(fleet.lastBodyBytes));

    // The same note read whole and sent from memory, for comparison.
    QNetworkAccessManager nam;
    const double inMemory = peakGrowthMb([&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray audio = file.readAll();
        QNetworkRequest request(QUrl(speech.url() + u"/v1/listen"_qs));
        request.setRawHeader("Content-Type", "audio/m4a");
        testing::runTask(platform::sendHttp(nam, request, "POST", audio), limit);
    });
    std::printf("  the file read whole and sent from memory: %5.1f MB peak for %.0f MB sent\n", inMemory,
                kFileBytes / 1048576.0);
    return 0;
}
