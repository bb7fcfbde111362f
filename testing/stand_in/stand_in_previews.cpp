/*
 * Runs two small HTTPS hosts with fixed content and lists them in the coordinator's preview pool
 * for one machine. The constructor does the work in a fixed order: make one set of certificates,
 * start both hosts with it, script their replies, then extend the pool. The hosts must be up
 * before their pool entries are built, because each entry's address is taken from its host's port.
 */
#include "testing/stand_in/stand_in_previews.h"

#include "testing/stand_in/png_bytes.h"

#include "halvo_base/time/timestamps.h"
#include "testing/fake_coordinator_service.h"
#include "testing/fake_http_service.h"
#include "testing/test_certificates.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace testing {
namespace {

using Json = nlohmann::ordered_json;

const char kReleaseNotes[] = R"(# Release notes 4.2

The fleet's preview of the notes the build agent is writing.

## Changes

- The scheduler keeps the last 50 runs of every task.
- Terminal panes reconnect after a network change.
- The gateway asks before an agent reaches a new service.

## Checks

| check | result |
|---|---|
| unit tests | 1 204 passed |
| end-to-end | 38 passed |

`make release` builds the packages.
)";

QByteArray chartPng()
{
    QImage image(640, 360, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the background has to be filled before anything
    // is drawn.
    image.fill(QColor(0xFA, 0xFA, 0xFA));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    painter.drawLine(48, 320, 616, 320);
    painter.drawLine(48, 24, 48, 320);
    // Heights are in pixels above the axis at y = 320. The first bar starts at x = 72 and y = 320
    // - 120 = 200; the last ends at x = 588, inside the axis, which ends at 616.
    const int heights[] = {120, 180, 150, 240, 210, 270, 230};
    for (int i = 0; i < 7; ++i) {
        const QRect bar(72 + i * 78, 320 - heights[i], 48, heights[i]);
        painter.fillRect(bar, QColor(0x36, 0x61, 0x8E));
    }
    painter.setPen(QColor(0x30, 0x30, 0x30));
    painter.drawText(QRect(48, 0, 568, 24), Qt::AlignCenter, u"Builds per day"_s);
    painter.end();
    return pngBytes(image);
}

// A host's raw content, and an event stream that says once that it is ready.
void servePreview(FakeHttpService &host, QByteArray contentType, QByteArray body)
{
    ScriptedReply raw;
    raw.headers = {{"Content-Type", contentType}};
    raw.body = std::move(body);
    host.on(u"GET"_s, u"/raw"_s, raw);
    ScriptedReply events;
    events.headers = {{"Content-Type", "text/event-stream"}};
    // The empty line completes the event; without it an event-stream reader would not deliver it.
    events.body = "event: ready\ndata: {}\n\n";
    host.on(u"GET"_s, u"/events"_s, events);
}

// A preview that holds its slot of the machine's pool (the machine's port
// `port`), published under the host's own address.
Json listener(const FakeHttpService &host, int slot, int port, const char *title, const char *sourcePath,
              const char *mime, const char *command)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The address carries the host's real port, while "port" below holds the pool's number.
    const QString hostname = u"localhost:"_s + QString::number(host.port());
    return Json{{"port", port},
                {"slot", slot},
                {"hostname", hostname.toStdString()},
                {"url", (u"https://"_s + hostname).toStdString()},
                {"pid", 4100 + slot},
                {"command", command},
                {"user", "build"},
                {"title", title},
                {"source_path", sourcePath},
                {"mime", mime},
                {"started_at", halvo_base::formatUtcIso(now.addSecs(-25 * 60)).toStdString()},
                {"expires_at", halvo_base::formatUtcIso(now.addSecs(95 * 60)).toStdString()}};
}

} // namespace

StandInPreviews::StandInPreviews(FakeCoordinatorService &coordinator)
{
    const TestCertificates certificates = TestCertificates::make();
    m_authorityPem = certificates.authority.toPem();
    m_notes = std::make_unique<FakeHttpService>(certificates.serverConfiguration());
    m_chart = std::make_unique<FakeHttpService>(certificates.serverConfiguration());
    servePreview(*m_notes, "text/markdown; charset=utf-8", QByteArray(kReleaseNotes));
    servePreview(*m_chart, "image/png", chartPng());
    // Beside whatever else listens in the pool.
    Json pool = coordinator.previewPorts(u"talvik"_s);
    // On a null pool this assignment also makes it an object, which value() below requires.
    if (!pool.contains("listeners") || !pool["listeners"].is_array())
        pool["listeners"] = Json::array();
    // With the fallback of 3000, slots 1 and 2 get ports 3001 and 3002.
    const int first = pool.value("pool_first", 3000);
    pool["listeners"].push_back(listener(*m_notes, 1, first + 1, "Release notes 4.2", "/srv/build/notes/RELEASE.md",
                                         "text/markdown", "preview-serve RELEASE.md"));
    pool["listeners"].push_back(listener(*m_chart, 2, first + 2, "Builds per day", "/srv/build/reports/builds.png",
                                         "image/png", "preview-serve builds.png"));
    // The pool is a local copy, so the new entries count only once it is handed back.
    coordinator.setPreviewPorts(u"talvik"_s, pool);
}

// Defined here because unique_ptr needs the complete FakeHttpService to delete it, and the header
// only declares that class.
StandInPreviews::~StandInPreviews() = default;

QByteArray StandInPreviews::authorityPem() const
{
    return m_authorityPem;
}

} // namespace testing
