#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace halvo_ai_kavra_app {

// One uploaded screenshot of a capture session.
struct CaptureShot
{
    QString fileName;
    QDateTime takenAt; // local time
    QString sourceUrl;
};

// One numbered post of a capture session: a folder of screenshots with its
// manifest.
struct CapturePost
{
    int index = 1;
    QString folder;    // "post-01"
    QDateTime created; // local time
    QList<CaptureShot> shots;

    static CapturePost make(int index, const QDateTime &created);
};

// The names and the manifest of a web-page capture session, kept in the
// coordinator's exchange area under "webview-capture/<session>/post-NN".
namespace web_capture {

// What the web view presents itself as.
inline constexpr char kUserAgent[] =
    "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.6478.110 Mobile Safari/537.36";
inline constexpr char kPhase[] = "capture-only (R128 Phase 1; OCR=Phase2, KP=Phase3)";

// yyyyMMdd-HHmmss of the time in UTC.
QString stampId(const QDateTime &time);
// "post-" and the index in at least two digits.
QString postFolder(int index);
// "shot-NN-<stamp>.png" for the post's next shot taken at `time`.
QString shotFileName(int number, const QDateTime &time);
// "webview-capture/<session>".
QString baseSubpath(const QString &sessionId);
QString postSubpath(const QString &sessionId, const CapturePost &post);
// ISO 8601 in UTC with milliseconds and "Z".
QString utcStamp(const QDateTime &time);
// The manifest of a post, keys in their fixed order; `currentUrl` stands for
// the source of a post without shots.
halvo_base::Json manifest(const QString &sessionId, const CapturePost &post, const QString &currentUrl);
// "Aktueller Post: #<index> · <count> Screenshot(s)".
QString statusText(const CapturePost &post);

} // namespace web_capture
} // namespace halvo_ai_kavra_app
