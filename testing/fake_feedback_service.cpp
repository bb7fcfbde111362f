#include "testing/fake_feedback_service.h"

#include "testing/json_reply.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <QUuid>

namespace testing {
namespace {

using Json = FakeFeedbackService::Json;

std::string fbStr(const QString &text)
{
    return text.toStdString();
}

// The text under key, or nothing when it is missing or not a text.
std::optional<QString> fbText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

ScriptedReply fbError(const QString &message, int status)
{
    return jsonReply(Json{{"error", fbStr(message)}}, status);
}

Json fbBody(const QByteArray &body)
{
    Json json = Json::parse(body.toStdString(), nullptr, false);
    return json.is_object() ? json : Json();
}

QString fbRandomHex(int length)
{
    static const QString digits = QStringLiteral("0123456789abcdef");
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(digits.at(QRandomGenerator::system()->bounded(16)));
    return out;
}

// The path's segments, each decoded on its own, so that an encoded "/"
// stays inside its segment.
QStringList fbSegments(const QString &rawPath)
{
    QStringList out;
    for (const QString &segment : rawPath.split(u'/', Qt::SkipEmptyParts))
        out.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    return out;
}

const QStringList &fbReviewStates()
{
    static const QStringList states{QStringLiteral("new"), QStringLiteral("in_review"), QStringLiteral("accepted"),
                                    QStringLiteral("rejected"), QStringLiteral("resolved")};
    return states;
}

} // namespace

FakeFeedbackService::FakeFeedbackService(const QString &managementToken, QObject *parent)
    : QObject(parent)
    , m_managementToken(managementToken.isEmpty() ? QStringLiteral("halvofb_") + fbRandomHex(32) : managementToken)
{
    m_http.onAny([this](const RecordedRequest &request) { return handle(request); });
}

FakeFeedbackService::~FakeFeedbackService() = default;

QString FakeFeedbackService::nowText() const
{
    return (m_now ? *m_now : QDateTime::currentDateTimeUtc()).toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QString> FakeFeedbackService::pendingCode(const QString &email) const
{
    const auto it = m_codes.constFind(email.toLower());
    if (it == m_codes.constEnd())
        return std::nullopt;
    return it->code;
}

QString FakeFeedbackService::issueToken(const QString &email, const QString &appId)
{
    const QString token = QStringLiteral("fbt_") + fbRandomHex(40);
    m_sessions.insert(token, Session{email, appId});
    return token;
}

QString FakeFeedbackService::addReport(const QString &appId, const QString &email, const Json &fields)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json report{{"id", fbStr(id)},
                {"app_id", fbStr(appId)},
                {"email", fbStr(email)},
                {"route", nullptr},
                {"global_comment", nullptr},
                {"context_json", nullptr},
                {"interaction_trace", nullptr},
                {"viewport_width", nullptr},
                {"viewport_height", nullptr},
                {"device_info", nullptr},
                {"app_version", nullptr},
                {"user_agent", nullptr},
                {"created_at", fbStr(nowText())},
                {"submitted_at", nullptr},
                {"status", "draft"},
                {"reviewer_notes", nullptr},
                {"status_updated_at", nullptr}};
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.key() != "id")
            report[it.key()] = it.value();
    }
    m_reports.append(report);
    return id;
}

std::optional<QString> FakeFeedbackService::addScreenshot(const QString &reportId, const QByteArray &png,
                                                          const QString &comment, std::optional<int> sequenceIndex)
{
    if (reportIndex(reportId) < 0)
        return std::nullopt;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString key = QStringLiteral("screenshots/%1/%2.png").arg(reportId, id);
    const int index = sequenceIndex ? *sequenceIndex : int(screenshotsOf(reportId).size());
    m_screenshots.append(Json{{"id", fbStr(id)},
                              {"report_id", fbStr(reportId)},
                              {"r2_key", fbStr(key)},
                              {"comment", fbStr(comment)},
                              {"sequence_index", index},
                              {"widget_context", nullptr},
                              {"captured_at", fbStr(nowText())}});
    m_assets.insert(key, png);
    return id;
}

int FakeFeedbackService::addAllowedUser(const QString &appId, const QString &emailPattern)
{
    const int id = m_nextEntryId++;
    m_allowedUsers.append(Json{{"id", id},
                               {"app_id", fbStr(appId)},
                               {"email_pattern", fbStr(emailPattern)},
                               {"created_at", fbStr(nowText())}});
    return id;
}

int FakeFeedbackService::addWebhook(const QString &appId, const QString &url, const QString &events)
{
    const int id = m_nextEntryId++;
    m_webhooks.append(Json{{"id", id},
                           {"app_id", fbStr(appId)},
                           {"url", fbStr(url)},
                           {"events", fbStr(events)},
                           {"created_at", fbStr(nowText())}});
    return id;
}

QList<Json> FakeFeedbackService::reports() const
{
    QList<Json> out;
    for (auto it = m_reports.crbegin(); it != m_reports.crend(); ++it)
        out.append(*it);
    return out;
}

std::optional<Json> FakeFeedbackService::report(const QString &id) const
{
    const int index = reportIndex(id);
    if (index < 0)
        return std::nullopt;
    return m_reports.at(index);
}

QList<Json> FakeFeedbackService::screenshotsOf(const QString &reportId) const
{
    QList<Json> out;
    for (const Json &shot : m_screenshots) {
        if (fbText(shot, "report_id") == reportId)
            out.append(shot);
    }
    std::stable_sort(out.begin(), out.end(), [](const Json &a, const Json &b) {
        return a.value("sequence_index", 0) < b.value("sequence_index", 0);
    });
    return out;
}

std::optional<QByteArray> FakeFeedbackService::asset(const QString &key) const
{
    const auto it = m_assets.constFind(key);
    if (it == m_assets.constEnd())
        return std::nullopt;
    return *it;
}

int FakeFeedbackService::reportIndex(const QString &id) const
{
    for (int i = 0; i < m_reports.size(); ++i) {
        if (fbText(m_reports.at(i), "id") == id)
            return i;
    }
    return -1;
}

bool FakeFeedbackService::mayReport(const QString &email, const QString &appId) const
{
    bool restricted = false;
    for (const Json &entry : m_allowedUsers) {
        if (fbText(entry, "app_id") != appId)
            continue;
        restricted = true;
        const QString pattern = fbText(entry, "email_pattern").value_or(QString());
        if (pattern.startsWith(u'@') ? email.endsWith(pattern, Qt::CaseInsensitive)
                                     : email.compare(pattern, Qt::CaseInsensitive) == 0)
            return true;
    }
    return !restricted;
}

std::optional<FakeFeedbackService::Session> FakeFeedbackService::sessionOf(const RecordedRequest &request) const
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    const auto it = m_sessions.constFind(QString::fromUtf8(authorization.mid(7)));
    if (it == m_sessions.constEnd())
        return std::nullopt;
    return *it;
}

ScriptedReply FakeFeedbackService::handle(const RecordedRequest &request)
{
    const QStringList segments = fbSegments(request.rawPath);
    if (segments.size() < 2 || segments.at(0) != u"api")
        return fbError(QStringLiteral("Not found"), 404);
    if (segments.at(1) == u"manage") {
        if (request.header("Authorization") != "Bearer " + m_managementToken.toUtf8())
            return fbError(QStringLiteral("Unauthorized"), 401);
        return handleManage(request, segments.mid(2));
    }
    return handleCapture(request, segments.mid(1));
}

// Capture side ---------------------------------------------------------------

ScriptedReply FakeFeedbackService::handleCapture(const RecordedRequest &request, const QStringList &segments)
{
    const QString &method = request.method;
    const Json body = fbBody(request.body);
    if (method == u"POST" && segments == QStringList{QStringLiteral("auth"), QStringLiteral("request-code")})
        return requestCode(body);
    if (method == u"POST" && segments == QStringList{QStringLiteral("auth"), QStringLiteral("verify-code")})
        return verifyCode(body);
    if (method == u"POST" && segments == QStringList{QStringLiteral("auth"), QStringLiteral("from-halvo-auth")})
        return exchangeAppToken(request, body);

    const std::optional<Session> session = sessionOf(request);
    if (!session)
        return fbError(QStringLiteral("Invalid or expired token"), 401);
    if (method == u"POST" && segments == QStringList{QStringLiteral("reports")})
        return createDraft(*session);
    if (method == u"POST" && segments == QStringList{QStringLiteral("screenshots")})
        return uploadScreenshot(*session, body);
    if (method == u"PATCH" && segments.size() == 2 && segments.at(0) == u"reports")
        return submitReport(*session, segments.at(1), body);
    return fbError(QStringLiteral("Not found"), 404);
}

ScriptedReply FakeFeedbackService::requestCode(const Json &body)
{
    const QString email = fbText(body, "email").value_or(QString()).trimmed();
    const QString appId = fbText(body, "app_id").value_or(QString());
    if (email.isEmpty() || !email.contains(u'@') || appId.isEmpty())
        return fbError(QStringLiteral("email and app_id are required"), 400);
    if (!mayReport(email, appId))
        return fbError(QStringLiteral("This email may not send feedback for this app"), 403);
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar(u'0'));
    m_codes.insert(email.toLower(), PendingCode{code, appId});
    if (m_mailer)
        m_mailer(email, appId, code);
    return jsonReply(Json{{"success", true}});
}

ScriptedReply FakeFeedbackService::verifyCode(const Json &body)
{
    const QString email = fbText(body, "email").value_or(QString()).trimmed();
    const QString code = fbText(body, "code").value_or(QString());
    const QString appId = fbText(body, "app_id").value_or(QString());
    const auto it = m_codes.constFind(email.toLower());
    if (it == m_codes.constEnd() || it->code != code || it->appId != appId)
        return fbError(QStringLiteral("Invalid or expired code"), 401);
    m_codes.remove(email.toLower());
    return jsonReply(Json{{"token", fbStr(issueToken(email, appId))}});
}

ScriptedReply FakeFeedbackService::exchangeAppToken(const RecordedRequest &request, const Json &body)
{
    const QByteArray authorization = request.header("Authorization");
    const QString appId = fbText(body, "app_id").value_or(QString());
    if (!authorization.startsWith("Bearer ") || appId.isEmpty() || !m_appTokenCheck)
        return fbError(QStringLiteral("Unauthorized"), 401);
    const std::optional<QString> email = m_appTokenCheck(QString::fromUtf8(authorization.mid(7)));
    if (!email)
        return fbError(QStringLiteral("Unauthorized"), 401);
    if (!mayReport(*email, appId))
        return fbError(QStringLiteral("This email may not send feedback for this app"), 403);
    return jsonReply(Json{{"token", fbStr(issueToken(*email, appId))}});
}

ScriptedReply FakeFeedbackService::createDraft(const Session &session)
{
    const QString id = addReport(session.appId, session.email);
    return jsonReply(Json{{"id", fbStr(id)}}, 201);
}

ScriptedReply FakeFeedbackService::uploadScreenshot(const Session &session, const Json &body)
{
    const QString reportId = fbText(body, "report_id").value_or(QString());
    const std::optional<QString> image = fbText(body, "image_base64");
    const auto index = body.find("sequence_index");
    if (reportId.isEmpty() || !image || index == body.end() || !index->is_number_integer())
        return fbError(QStringLiteral("report_id, image_base64 and sequence_index are required"), 400);
    const int at = reportIndex(reportId);
    if (at < 0 || fbText(m_reports.at(at), "email") != session.email)
        return fbError(QStringLiteral("Report not found"), 404);
    const auto decoded = QByteArray::fromBase64Encoding(image->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return fbError(QStringLiteral("image_base64 is not valid base64"), 400);
    const QString id = *addScreenshot(reportId, decoded.decoded, fbText(body, "comment").value_or(QString()),
                                      index->get<int>());
    return jsonReply(Json{{"id", fbStr(id)}}, 201);
}

ScriptedReply FakeFeedbackService::submitReport(const Session &session, const QString &id, const Json &body)
{
    const int at = reportIndex(id);
    if (at < 0 || fbText(m_reports.at(at), "email") != session.email)
        return fbError(QStringLiteral("Report not found"), 404);
    Json &report = m_reports[at];
    if (const auto comment = fbText(body, "global_comment"))
        report["global_comment"] = fbStr(*comment);
    for (const char *key : {"viewport_width", "viewport_height"}) {
        const auto it = body.find(key);
        if (it != body.end() && it->is_number_integer())
            report[key] = it->get<qint64>();
    }
    // What a richer capture client sends along is kept as it comes.
    for (const char *key : {"route", "context_json", "interaction_trace", "device_info", "app_version", "user_agent"}) {
        if (const auto text = fbText(body, key))
            report[key] = fbStr(*text);
    }
    const std::string now = fbStr(nowText());
    report["submitted_at"] = now;
    report["status"] = "new";
    report["status_updated_at"] = now;
    return jsonReply(Json{{"success", true}});
}

// Management side ------------------------------------------------------------

ScriptedReply FakeFeedbackService::handleManage(const RecordedRequest &request, const QStringList &segments)
{
    const QString &method = request.method;
    const QString head = segments.value(0);
    const Json body = fbBody(request.body);
    if (head == u"reports") {
        if (method == u"GET" && segments.size() == 1)
            return listReports(request);
        if (method == u"GET" && segments.size() == 2)
            return getReport(segments.at(1));
        if (method == u"DELETE" && segments.size() == 2)
            return deleteReport(segments.at(1));
        if (method == u"PATCH" && segments.size() == 3 && segments.at(2) == u"status")
            return updateStatus(segments.at(1), body);
    } else if (head == u"assets" && method == u"GET" && segments.size() >= 2) {
        const std::optional<QByteArray> bytes = asset(segments.mid(1).join(u'/'));
        if (!bytes)
            return ScriptedReply::text("not found", 404);
        ScriptedReply reply;
        reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/png")));
        reply.body = *bytes;
        return reply;
    } else if (head == u"stats" && method == u"GET" && segments.size() == 1) {
        return stats();
    } else if (head == u"allowed-users") {
        if (method == u"GET" && segments.size() == 1)
            return jsonReply(Json{{"allowed_users", m_allowedUsers}});
        if (method == u"POST" && segments.size() == 1)
            return createAllowedUser(body);
        if (method == u"DELETE" && segments.size() == 2)
            return deleteEntry(m_allowedUsers, segments.at(1));
    } else if (head == u"webhooks") {
        if (method == u"GET" && segments.size() == 1)
            return jsonReply(Json{{"webhooks", m_webhooks}});
        if (method == u"POST" && segments.size() == 1)
            return createWebhook(body);
        if (method == u"DELETE" && segments.size() == 2)
            return deleteEntry(m_webhooks, segments.at(1));
    }
    return fbError(QStringLiteral("Not found"), 404);
}

ScriptedReply FakeFeedbackService::listReports(const RecordedRequest &request) const
{
    const QUrlQuery query = request.query();
    bool limitOk = false;
    int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk);
    if (!limitOk || limit <= 0)
        limit = 50;
    const auto filter = [&query](const char *name) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        if (!query.hasQueryItem(key))
            return std::nullopt;
        return query.queryItemValue(key, QUrl::FullyDecoded);
    };
    const auto appId = filter("app_id");
    const auto email = filter("email");
    const auto submitted = filter("submitted");
    const auto status = filter("status");

    Json list = Json::array();
    for (const Json &report : reports()) {
        if (int(list.size()) >= limit)
            break;
        if (appId && fbText(report, "app_id") != *appId)
            continue;
        if (email && fbText(report, "email")->compare(*email, Qt::CaseInsensitive) != 0)
            continue;
        const bool isSubmitted = !report["submitted_at"].is_null();
        if (submitted && ((*submitted == u"true") != isSubmitted))
            continue;
        if (status && fbText(report, "status") != *status)
            continue;
        list.push_back(report);
    }
    return jsonReply(Json{{"reports", list}});
}

ScriptedReply FakeFeedbackService::getReport(const QString &id) const
{
    const std::optional<Json> found = report(id);
    if (!found)
        return fbError(QStringLiteral("Report not found"), 404);
    Json shots = Json::array();
    for (const Json &shot : screenshotsOf(id))
        shots.push_back(shot);
    return jsonReply(Json{{"report", *found}, {"screenshots", shots}});
}

ScriptedReply FakeFeedbackService::updateStatus(const QString &id, const Json &body)
{
    const int at = reportIndex(id);
    if (at < 0)
        return fbError(QStringLiteral("Report not found"), 404);
    const QString status = fbText(body, "status").value_or(QString());
    if (!fbReviewStates().contains(status))
        return fbError(QStringLiteral("Invalid status"), 400);
    Json &report = m_reports[at];
    report["status"] = fbStr(status);
    if (const auto notes = fbText(body, "reviewer_notes"))
        report["reviewer_notes"] = fbStr(*notes);
    report["status_updated_at"] = fbStr(nowText());
    return jsonReply(Json{{"report", report}});
}

ScriptedReply FakeFeedbackService::deleteReport(const QString &id)
{
    const int at = reportIndex(id);
    if (at < 0)
        return fbError(QStringLiteral("Report not found"), 404);
    m_reports.removeAt(at);
    m_screenshots.removeIf([&](const Json &shot) {
        if (fbText(shot, "report_id") != id)
            return false;
        m_assets.remove(fbText(shot, "r2_key").value_or(QString()));
        return true;
    });
    return ScriptedReply::empty(204);
}

ScriptedReply FakeFeedbackService::stats() const
{
    int submitted = 0;
    Json byStatus = Json::object();
    for (const Json &report : m_reports) {
        if (!report["submitted_at"].is_null())
            ++submitted;
        const std::string status = fbStr(fbText(report, "status").value_or(QStringLiteral("draft")));
        byStatus[status] = byStatus.value(status, 0) + 1;
    }
    return jsonReply(Json{{"total_reports", m_reports.size()},
                          {"submitted_reports", submitted},
                          {"total_screenshots", m_screenshots.size()},
                          {"by_status", byStatus}});
}

ScriptedReply FakeFeedbackService::createAllowedUser(const Json &body)
{
    const QString appId = fbText(body, "app_id").value_or(QString());
    const QString pattern = fbText(body, "email_pattern").value_or(QString());
    if (appId.trimmed().isEmpty() || pattern.trimmed().isEmpty())
        return fbError(QStringLiteral("app_id and email_pattern are required"), 400);
    return jsonReply(Json{{"id", addAllowedUser(appId, pattern)}}, 201);
}

ScriptedReply FakeFeedbackService::createWebhook(const Json &body)
{
    const QString appId = fbText(body, "app_id").value_or(QString());
    const QString url = fbText(body, "url").value_or(QString());
    if (appId.trimmed().isEmpty() || url.trimmed().isEmpty())
        return fbError(QStringLiteral("app_id and url are required"), 400);
    const std::optional<QString> events = fbText(body, "events");
    if (body.contains("events") && !events)
        return fbError(QStringLiteral("events must be a text"), 400);
    return jsonReply(Json{{"id", addWebhook(appId, url, events.value_or(QStringLiteral("feedback.created")))}}, 201);
}

ScriptedReply FakeFeedbackService::deleteEntry(QList<Json> &entries, const QString &idText)
{
    bool ok = false;
    const int id = idText.toInt(&ok);
    if (!ok)
        return fbError(QStringLiteral("Invalid id"), 400);
    const qsizetype removed = entries.removeIf([id](const Json &entry) { return entry.value("id", -1) == id; });
    if (removed == 0)
        return fbError(QStringLiteral("Not found"), 404);
    return jsonReply(Json{{"success", true}});
}

} // namespace testing
