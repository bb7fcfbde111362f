/*
 * Keeps documents and topic lines in memory per user and answers HTTP requests about them. A
 * request enters through `handle`, which checks the prefix, splits the path and tests the key and
 * the user id before it picks the document or the topic route; every reply made there leaves
 * through `delayed`. The routes store through the same `putDocument` and `appendLine` that other
 * code can call directly, so both work on one state, but only writes taken by the routes are
 * counted in `m_writes`.
 */
#include "testing/fake_fleet_content_service.h"

#include "testing/json_reply.h"

#include <QUrl>

#include <algorithm>

namespace testing {
namespace {

using Json = FakeFleetContentService::Json;

const QString kPrefix = QStringLiteral("/api/talvik/user-prefs/");

ScriptedReply errorReply(int status, const char *detail)
{
    return jsonReply(Json{{"detail", detail}}, status);
}

std::optional<Json> objectBody(const RecordedRequest &request)
{
    // With exceptions off, malformed text parses to a discarded value, so bad input ends in the
    // callers' 400 instead of a throw.
    Json body = Json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

// A line with no "id", or one that is not a string, gives an empty text. `serveTopic` does not
// search for an empty `before_id`, so such a line is never taken as the paging mark.
std::string lineId(const Json &line)
{
    const auto id = line.find("id");
    return id != line.end() && id->is_string() ? id->get<std::string>() : std::string();
}

} // namespace

FakeFleetContentService::FakeFleetContentService(FakeHttpService &http)
{
    // The handler holds `this`, so the object must stay alive and in place for as long as `http`
    // can call it.
    http.onAny([this](const RecordedRequest &request) {
        return handle(request).value_or(ScriptedReply::text("no route", 404));
    });
}

std::optional<ScriptedReply> FakeFleetContentService::handle(const RecordedRequest &request)
{
    if (!request.rawPath.startsWith(kPrefix))
        return std::nullopt;
    QStringList segments;
    // Splitting comes before decoding so that an encoded slash stays inside its segment:
    // "a%2Fb/jsonl" gives "a/b" and "jsonl", not three segments.
    for (const QString &raw : request.rawPath.mid(kPrefix.size()).split(u'/'))
        segments.append(QUrl::fromPercentEncoding(raw.toUtf8()));
    // A doubled or trailing slash, or the bare prefix, leaves an empty segment.
    if (segments.contains(QString()))
        return delayed(errorReply(404, "not found"));

    if (!m_apiKey.isEmpty() && request.header("Authorization") != "Bearer " + m_apiKey.toUtf8())
        return delayed(errorReply(401, "unauthorized"));
    const QString userId = QString::fromUtf8(request.header("X-User-Id"));
    if (userId.isEmpty())
        return delayed(errorReply(400, "X-User-Id required"));

    if (segments.size() == 1)
        return delayed(serveDocument(request, userId, segments[0]));
    // Tested before the topic route, so "document-view/jsonl" is a document. The key keeps its
    // "document-view/" part, which holds it apart from a plain document of the same name.
    if (segments.size() == 2 && segments[0] == u"document-view")
        return delayed(serveDocument(request, userId, u"document-view/"_qs + segments[1]));
    if (segments.size() == 2 && segments[1] == u"jsonl")
        return delayed(serveTopic(request, userId, segments[0]));
    return delayed(errorReply(404, "not found"));
}

ScriptedReply FakeFleetContentService::serveDocument(const RecordedRequest &request, const QString &userId,
                                                     const QString &key)
{
    if (request.method == u"GET") {
        const auto stored = document(userId, key);
        return stored ? jsonReply(*stored) : errorReply(404, "not found");
    }
    if (request.method == u"PUT") {
        auto body = objectBody(request);
        if (!body)
            return errorReply(400, "body must be a JSON object");
        putDocument(userId, key, std::move(*body));
        ++m_writes;
        return jsonReply(Json{{"ok", true}});
    }
    return errorReply(405, "method not allowed");
}

ScriptedReply FakeFleetContentService::serveTopic(const RecordedRequest &request, const QString &userId,
                                                  const QString &topic)
{
    if (request.method == u"POST") {
        auto body = objectBody(request);
        if (!body)
            return errorReply(400, "body must be a JSON object");
        // Every line goes at the end, a message posted again too: the store
        // knows nothing of messages, and keeping the history one message per
        // id is the client's part.
        appendLine(userId, topic, std::move(*body));
        ++m_writes;
        return jsonReply(Json{{"ok", true}});
    }
    if (request.method != u"GET")
        return errorReply(405, "method not allowed");

    const QList<Json> all = lines(userId, topic);
    const QUrlQuery query = request.query();
    qsizetype end = all.size();
    const std::string beforeId = query.queryItemValue(u"before_id"_qs, QUrl::FullyDecoded).toStdString();
    if (!beforeId.empty()) {
        end = 0;
        while (end < all.size() && lineId(all[end]) != beforeId)
            ++end;
        if (end == all.size())
            end = 0; // an unknown id has nothing before it
    }
    qsizetype begin = 0;
    if (query.hasQueryItem(u"limit"_qs)) {
        bool ok = false;
        const int limit = query.queryItemValue(u"limit"_qs).toInt(&ok);
        if (!ok || limit < 0)
            return errorReply(400, "limit must be a number");
        // The page is the range from `begin` up to but not including `end`. With 5 lines,
        // `before_id` naming the fourth and a limit of 2, `end` is 3 and `begin` is 1: the second
        // and third lines go out, and `has_more` is true for the first.
        begin = std::max<qsizetype>(0, end - limit);
    }
    Json page = {{"lines", Json::array()}, {"has_more", begin > 0}};
    for (qsizetype i = begin; i < end; ++i)
        page["lines"].push_back(all[i]);
    return jsonReply(page);
}

ScriptedReply FakeFleetContentService::delayed(ScriptedReply reply) const
{
    reply.delayMs = m_delayMs;
    return reply;
}

void FakeFleetContentService::putDocument(const QString &userId, const QString &key, Json document)
{
    m_documents[userId][key] = std::move(document);
}

std::optional<Json> FakeFleetContentService::document(const QString &userId, const QString &key) const
{
    const auto user = m_documents.constFind(userId);
    if (user == m_documents.constEnd())
        return std::nullopt;
    const auto found = user->constFind(key);
    if (found == user->constEnd())
        return std::nullopt;
    return *found;
}

void FakeFleetContentService::appendLine(const QString &userId, const QString &topic, Json line)
{
    m_topics[userId][topic].append(std::move(line));
}

QList<Json> FakeFleetContentService::lines(const QString &userId, const QString &topic) const
{
    // An unknown user or topic reads as an empty list and creates no entry, so a GET on a new
    // topic answers 200 with no lines.
    return m_topics.value(userId).value(topic);
}

} // namespace testing
