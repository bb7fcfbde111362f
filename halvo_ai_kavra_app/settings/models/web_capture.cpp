#include "halvo_ai_kavra_app/settings/models/web_capture.h"

namespace halvo_ai_kavra_app {

CapturePost CapturePost::make(int index, const QDateTime &created)
{
    return CapturePost{index, web_capture::postFolder(index), created, {}};
}

namespace web_capture {

QString stampId(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyyMMdd-HHmmss"_qs);
}

QString postFolder(int index)
{
    return u"post-%1"_qs.arg(index, 2, 10, QLatin1Char('0'));
}

QString shotFileName(int number, const QDateTime &time)
{
    return u"shot-%1-%2.png"_qs.arg(number, 2, 10, QLatin1Char('0')).arg(stampId(time));
}

QString baseSubpath(const QString &sessionId)
{
    return u"webview-capture/"_qs + sessionId;
}

QString postSubpath(const QString &sessionId, const CapturePost &post)
{
    return baseSubpath(sessionId) + u"/"_qs + post.folder;
}

QString utcStamp(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_qs) + u"Z"_qs;
}

halvo_base::Json manifest(const QString &sessionId, const CapturePost &post, const QString &currentUrl)
{
    using halvo_base::Json;
    Json shots = Json::array();
    for (const CaptureShot &shot : post.shots) {
        shots.push_back(Json{{"filename", shot.fileName.toStdString()},
                             {"taken_at", utcStamp(shot.takenAt).toStdString()},
                             {"source_url", shot.sourceUrl.toStdString()}});
    }
    const QString source = post.shots.isEmpty() ? currentUrl : post.shots.first().sourceUrl;
    return Json{{"session_id", sessionId.toStdString()},
                {"post_index", post.index},
                {"post_folder", post.folder.toStdString()},
                {"created_at", utcStamp(post.created).toStdString()},
                {"source_url", source.toStdString()},
                {"screenshot_count", post.shots.size()},
                {"screenshots", shots},
                {"phase", kPhase}};
}

QString statusText(const CapturePost &post)
{
    const qsizetype count = post.shots.size();
    return u"Aktueller Post: #%1 · %2 Screenshot%3"_qs.arg(post.index).arg(count).arg(count == 1 ? u""_qs : u"s"_qs);
}

} // namespace web_capture
} // namespace halvo_ai_kavra_app
