// The coordinator fake's worker queue and the operator's activity log.
#include "testing/fake_coordinator_service.h"

#include "testing/json_reply.h"

#include <QDateTime>

namespace testing {

namespace {

// Answers GET requests for the worker queue, the exchange files and the activity log, and writes
// that log. `dispatch` offers a request to `agentsRoute`, where `std::nullopt` means the request
// is passed on to later routes. `logSubmission` runs for each submission that process-content
// accepts and puts its entry in front, so the activity route lists the newest first.
std::string activityText(const QString &text)
{
    return text.toStdString();
}

} // namespace

// A second file under the same subpath replaces the first. The route below finds it either through
// the "subpath" query item or through the path itself.
void FakeCoordinatorService::addExchangeFile(const QString &subpath, const QByteArray &bytes,
                                             const QByteArray &contentType)
{
    m_exchangeFiles.insert(subpath, {bytes, contentType});
}

std::optional<ScriptedReply> FakeCoordinatorService::agentsRoute(const QStringList &parts,
                                                                 const RecordedRequest &request)
{
    if (request.method != u"GET")
        return std::nullopt;
    if (parts == QStringList{u"api"_qs, u"talvik"_qs, u"agents"_qs, u"queue"_qs}) {
        Json workers = Json::array();
        for (const auto &worker : m_workers)
            workers.push_back(worker);
        return jsonReply(Json{{"workers", workers}});
    }
    // The size test comes first so that `parts.at(3)` exists.
    if (parts.size() >= 4 && parts.mid(0, 3) == QStringList{u"api"_qs, u"talvik"_qs, u"exchange"_qs}
        && (parts.at(3) == u"file" || parts.at(3) == u"raw")) {
        // "file" names the subpath in the query, "raw" in the remaining segments:
        // api/talvik/exchange/raw/a/b.txt looks up "a/b.txt".
        const QString subpath = parts.at(3) == u"file"
                                    ? request.query().queryItemValue(u"subpath"_qs, QUrl::FullyDecoded)
                                    : parts.mid(4).join(u'/');
        const auto found = m_exchangeFiles.constFind(subpath);
        if (found == m_exchangeFiles.constEnd())
            return ScriptedReply::empty(404);
        ScriptedReply reply;
        reply.headers = {{"Content-Type", found->second}};
        reply.body = found->first;
        return reply;
    }
    if (parts == QStringList{u"api"_qs, u"operator-activity"_qs}) {
        bool ok = false;
        const int limit = request.query().queryItemValue(u"limit"_qs).toInt(&ok);
        Json activity = Json::array();
        for (const auto &entry : m_activity) {
            // A missing or non-numeric limit leaves `ok` false and lists everything; a limit of 0
            // lists nothing.
            if (ok && int(activity.size()) >= limit)
                break;
            activity.push_back(entry);
        }
        return jsonReply(Json{{"activity", activity}});
    }
    return std::nullopt;
}

// Expects a JSON object, as `value()` throws for other kinds.
void FakeCoordinatorService::logSubmission(const RecordedRequest &request, const Json &submission)
{
    const std::string source = submission.value("source", "");
    Json entry{{"source", source == "voice" ? "voice-audio" : "chat"},
               {"summary", submission.value("content", "")},
               {"chat_session", ""},
               {"status", 200},
               {"created_at", activityText(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))},
               {"method", "POST"},
               {"path", activityText(request.path)}};
    // Each level is checked before going deeper, so a submission without context.extra is still
    // logged, with an empty "chat_session".
    const auto context = submission.find("context");
    if (context != submission.end() && context->is_object()) {
        const auto extra = context->find("extra");
        if (extra != context->end() && extra->is_object()) {
            if (extra->contains("chat_session_key") && (*extra)["chat_session_key"].is_string())
                entry["chat_session"] = (*extra)["chat_session_key"];
            // The attachments are stored as JSON text rather than as a nested array, and the key
            // is absent when there are none to copy.
            if (extra->contains("attachments") && (*extra)["attachments"].is_array())
                entry["attachments_json"] = (*extra)["attachments"].dump();
        }
    }
    m_activity.prepend(entry);
}

} // namespace testing
