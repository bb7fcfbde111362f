/*
 * Serves chat test definitions, runs, run events and evaluations as JSON over HTTP, from lists
 * held in memory. The constructor hands incoming requests to handle(), which splits the path into
 * segments and picks the route from them. The add and set methods fill the same lists that
 * handle() reads, so a test seeds records first and then queries them. Over HTTP only definitions
 * can be created or deleted; runs, events and evaluations can only be read. Generated ids of every
 * kind come from one shared counter.
 */
#include "testing/fake_chat_test_service.h"

#include "testing/json_reply.h"

#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>

namespace testing {
namespace {

using Json = FakeChatTestService::Json;

// UTC in ISO form with a trailing "Z" and whole seconds, like the stamps in the sample data.
// Records made within the same second get equal stamps.
std::string chatTestNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

// A missing key and a value that is not a string both give a null QString, which compares equal to
// "". Callers therefore can't tell absent from empty.
QString chatTestText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// `what` becomes the start of the message: "run" gives {"detail": "run not found"}. This lets a
// client tell an unknown route from an unknown record, as both are 404.
ScriptedReply chatTestNotFound(const char *what)
{
    return jsonReply(Json{{"detail", std::string(what) + " not found"}}, 404);
}

// The decoded segments of the path as sent, so an encoded "/" stays inside
// its segment.
QStringList chatTestSegments(const RecordedRequest &request)
{
    // Splitting comes before decoding: "a%2Fb" stays one segment and becomes "a/b". Empty parts
    // are dropped, so "/api//runs/" gives the same two segments as "/api/runs".
    QStringList segments;
    for (const QString &raw : request.rawPath.split(u'/', Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(raw.toUtf8()));
    return segments;
}

// The page of `items` that "limit" and "offset" ask for.
QList<Json> chatTestPage(const QList<Json> &items, const QUrlQuery &query)
{
    // toInt() also reports failure for the empty string of a missing parameter, so absent and
    // malformed values share the default.
    bool ok = false;
    int limit = query.queryItemValue(u"limit"_qs).toInt(&ok);
    // A limit of 0 is kept and gives an empty page. Negative values must not pass, because mid()
    // reads a length of -1 as "up to the end".
    if (!ok || limit < 0)
        limit = 50;
    int offset = query.queryItemValue(u"offset"_qs).toInt(&ok);
    if (!ok || offset < 0)
        offset = 0;
    // mid() clips to the list: with 60 items, offset 50 and limit 50 give the last 10, and an
    // offset past the end gives an empty list.
    return items.mid(offset, limit);
}

Json chatTestArray(const QList<Json> &items)
{
    // Starting from an explicit array makes an empty list serialise as [] and not as null.
    Json array = Json::array();
    for (const Json &item : items)
        array.push_back(item);
    return array;
}

// Stamps already present are kept. A record with only "created_at" gets the same value as
// "updated_at", so it reads as never changed.
void fillStamps(Json &record)
{
    if (!record.contains("created_at"))
        record["created_at"] = chatTestNow();
    if (!record.contains("updated_at"))
        record["updated_at"] = record["created_at"];
}

} // namespace

FakeChatTestService::FakeChatTestService(QObject *parent)
    : QObject(parent)
{
    // The callback captures `this`, so this object has to outlive any request still to be
    // answered.
    m_http.onAny([this](const RecordedRequest &request) { return handle(request); });
}

FakeChatTestService::~FakeChatTestService() = default;

// The counter is shared by all prefixes, so "def-7" may be followed by "run-8". Ids supplied by a
// caller don't advance it and aren't compared with it.
QString FakeChatTestService::nextId(const char *prefix)
{
    return QString::fromLatin1(prefix) + u'-' + QString::number(m_nextId++);
}

// Works on its own copy, so the caller learns a generated id only from the return value. A given
// id is stored without a check for duplicates. Unlike the POST route, this fills in no language,
// chat modes or tags.
QString FakeChatTestService::addDefinition(Json definition)
{
    if (!definition.contains("id"))
        definition["id"] = nextId("def").toStdString();
    fillStamps(definition);
    m_definitions.append(definition);
    return chatTestText(definition, "id");
}

// A run without "status" is stored that way; the list route treats it as "created" when filtering.
// The events and evaluation routes answer only for ids stored here.
QString FakeChatTestService::addRun(Json run)
{
    if (!run.contains("id"))
        run["id"] = nextId("run").toStdString();
    fillStamps(run);
    m_runs.append(run);
    return chatTestText(run, "id");
}

// The `runId` argument overwrites any "run_id" in the event. Events are answered in the order they
// were added, not sorted by time. The run needn't exist yet, but its events can't be fetched until
// it does.
void FakeChatTestService::addEvent(const QString &runId, Json event)
{
    if (!event.contains("id"))
        event["id"] = nextId("evt").toStdString();
    event["run_id"] = runId.toStdString();
    m_events[runId].append(event);
}

// A second call for the same run takes the place of the first in the answers. Only "created_at" is
// filled in, not "updated_at".
void FakeChatTestService::setEvaluation(const QString &runId, Json evaluation)
{
    if (!evaluation.contains("id"))
        evaluation["id"] = nextId("eval").toStdString();
    evaluation["run_id"] = runId.toStdString();
    if (!evaluation.contains("created_at"))
        evaluation["created_at"] = chatTestNow();
    m_evaluations.insert(runId, evaluation);
}

// A branch that matches nothing falls through to the final 404, so a known path with an
// unsupported method also answers "route not found" and not 405.
ScriptedReply FakeChatTestService::handle(const RecordedRequest &request)
{
    const QStringList path = chatTestSegments(request);
    const QUrlQuery query = request.query();
    // The size check must come first, since the code below reads path.at(1) unconditionally.
    if (path.size() < 2 || path.at(0) != u"api")
        return chatTestNotFound("route");

    if (path.at(1) == u"definitions") {
        if (path.size() == 2 && request.method == u"GET") {
            // An absent or empty language means no filter. Otherwise the match is exact: "de"
            // doesn't find "de-CH".
            const QString language = query.queryItemValue(u"language"_qs, QUrl::FullyDecoded);
            QList<Json> matching;
            for (const Json &definition : m_definitions) {
                if (language.isEmpty() || chatTestText(definition, "language") == language)
                    matching.append(definition);
            }
            // "total" counts the matches before paging, so 60 matches with the default limit
            // answer 50 definitions and a total of 60.
            return jsonReply(Json{{"definitions", chatTestArray(chatTestPage(matching, query))},
                                  {"total", matching.size()}});
        }
        if (path.size() == 2 && request.method == u"POST") {
            // With exceptions turned off, malformed JSON yields a discarded value. That is not an
            // object, so it ends in the 422 below instead of throwing.
            Json body = Json::parse(request.body.toStdString(), nullptr, false);
            if (!body.is_object() || !body.contains("title") || !body["title"].is_string())
                return jsonReply(Json{{"detail", "title is required"}}, 422);
            Json definition = Json::object();
            // The generated id goes in before the body is copied, so an "id" in the body replaces
            // it. The counter has moved on either way.
            definition["id"] = nextId("def").toStdString();
            for (const auto &[key, value] : body.items())
                definition[key] = value;
            if (!definition.contains("language"))
                definition["language"] = "de-CH";
            if (!definition.contains("target_chat_modes"))
                definition["target_chat_modes"] = Json::array();
            if (!definition.contains("tags"))
                definition["tags"] = Json::array();
            // Stamps sent by the client are removed first, because fillStamps() would otherwise
            // keep them.
            definition.erase("created_at");
            definition.erase("updated_at");
            fillStamps(definition);
            m_definitions.append(definition);
            return jsonReply(definition, 201);
        }
        if (path.size() == 3 && request.method == u"DELETE") {
            for (qsizetype i = 0; i < m_definitions.size(); ++i) {
                // Only the first match is removed, and the loop returns at once, so the shifted
                // indexes don't matter. Runs that refer to the definition stay.
                if (chatTestText(m_definitions.at(i), "id") == path.at(2)) {
                    m_definitions.removeAt(i);
                    return ScriptedReply::empty(204);
                }
            }
            return chatTestNotFound("definition");
        }
    }

    if (path.at(1) == u"runs" && request.method == u"GET") {
        if (path.size() == 2) {
            const QString mode = query.queryItemValue(u"chat_mode"_qs, QUrl::FullyDecoded);
            const QString status = query.queryItemValue(u"status"_qs, QUrl::FullyDecoded);
            QList<Json> matching;
            for (const Json &run : m_runs) {
                // The default serves the comparison only; the answered run still has no "status".
                const QString runStatus = run.contains("status") ? chatTestText(run, "status") : u"created"_qs;
                // Both filters must hold. On the sample data, chat_mode=realtime_text with
                // status=running leaves just "run-text-2".
                if ((mode.isEmpty() || chatTestText(run, "chat_mode") == mode)
                    && (status.isEmpty() || runStatus == status))
                    matching.append(run);
            }
            return jsonReply(Json{{"runs", chatTestArray(chatTestPage(matching, query))}, {"total", matching.size()}});
        }
        // A path with three segments, such as /api/runs/run-text-2, has no route here and ends in
        // the final 404.
        if (path.size() == 4) {
            const QString runId = path.at(2);
            // The run is looked up first so that a known run without events answers an empty list,
            // while an unknown one answers 404.
            bool known = false;
            for (const Json &run : m_runs)
                known = known || chatTestText(run, "id") == runId;
            if (!known)
                return chatTestNotFound("run");
            if (path.at(3) == u"events")
                return jsonReply(Json{{"events", chatTestArray(m_events.value(runId))}});
            if (path.at(3) == u"evaluation") {
                // A known run without an evaluation gets its own 404 text, distinct from that of
                // an unknown run.
                if (!m_evaluations.contains(runId))
                    return chatTestNotFound("evaluation");
                return jsonReply(m_evaluations.value(runId));
            }
        }
    }
    return chatTestNotFound("route");
}

// Calling this twice stores the definitions, runs and events twice. The fixed ids tie runs, events
// and the evaluation together, so change them in step.
void FakeChatTestService::addSampleData()
{
    addDefinition(Json{{"id", "def-kitchen"},
                       {"title", "Kitchen renovation with image upload"},
                       {"description", "The user describes a kitchen renovation and uploads two photos."},
                       {"content_id", "brimvale_kitchen"},
                       {"language", "de-CH"},
                       {"target_chat_modes", {"legacy_text", "realtime_text"}},
                       {"project_description_detection_mode", "auto"},
                       {"coverage_intent", "The assistant asks for the room size and confirms the photos."},
                       {"tags", {"renovation", "upload"}},
                       {"created_at", "2025-03-01T08:00:00Z"},
                       {"updated_at", "2025-03-02T10:30:00Z"}});
    addDefinition(Json{{"id", "def-garden"},
                       {"title", "Aménagement du jardin par la voix"},
                       {"content_id", "lurenne_garden"},
                       {"language", "fr-CH"},
                       {"target_chat_modes", {"realtime_voice"}},
                       {"voice_input_mode", "push_to_talk"},
                       {"tags", {"voice"}},
                       {"created_at", "2025-03-03T09:00:00Z"},
                       {"updated_at", "2025-03-03T09:00:00Z"}});
    // Has no tags or content id, so a client also meets a definition that lacks these keys.
    addDefinition(Json{{"id", "def-bath"},
                       {"title", "Ristrutturazione del bagno"},
                       {"language", "it-CH"},
                       {"target_chat_modes", {"realtime_text"}},
                       {"created_at", "2025-03-04T11:00:00Z"},
                       {"updated_at", "2025-03-04T11:00:00Z"}});
    addDefinition(Json{{"id", "def-roof"},
                       {"title", "Roof repair quote"},
                       {"description", "A short English conversation about a leaking roof."},
                       {"language", "en"},
                       {"target_chat_modes", {"legacy_text"}},
                       {"notes", "Keep it under five turns."},
                       {"created_at", "2025-03-05T12:00:00Z"},
                       {"updated_at", "2025-03-05T12:00:00Z"}});

    // "total_duration_ms" matches the stamps: 09:15:30 to 09:17:00 is 90 s. "event_count" is plain
    // data, not computed, and has to agree with the five events added below.
    addRun(Json{{"id", "run-voice-1"},
                {"test_definition_id", "def-garden"},
                {"chat_mode", "realtime_voice"},
                {"language", "fr-CH"},
                {"status", "completed"},
                {"total_duration_ms", 90000},
                {"evaluation_status", "done"},
                {"event_count", 5},
                {"test_title", "Aménagement du jardin par la voix"},
                {"created_at", "2025-03-04T09:15:30Z"},
                {"updated_at", "2025-03-04T09:17:00Z"}});
    addRun(Json{{"id", "run-text-2"},
                {"test_definition_id", "def-kitchen"},
                {"chat_mode", "realtime_text"},
                {"language", "de-CH"},
                {"status", "running"},
                {"test_title", "Kitchen renovation with image upload"},
                {"created_at", "2025-03-05T14:02:11Z"},
                {"updated_at", "2025-03-05T14:02:11Z"}});
    // "evaluation_status" is pending and no evaluation is stored, so the evaluation route answers
    // 404 for this run.
    addRun(Json{{"id", "run-legacy-3"},
                {"test_definition_id", "def-kitchen"},
                {"chat_mode", "legacy_text"},
                {"language", "de-CH"},
                {"status", "failed"},
                {"total_duration_ms", 12345},
                {"evaluation_status", "pending"},
                {"test_title", "Kitchen renovation with image upload"},
                {"created_at", "2025-03-05T15:20:00Z"},
                {"updated_at", "2025-03-05T15:20:13Z"}});
    // Carries a title but no "test_definition_id", so clients can't count on that link.
    addRun(Json{{"id", "run-text-4"},
                {"chat_mode", "realtime_text"},
                {"language", "it-CH"},
                {"status", "cancelled"},
                {"total_duration_ms", 4200},
                {"test_title", "Ristrutturazione del bagno"},
                {"created_at", "2025-03-06T07:45:00Z"},
                {"updated_at", "2025-03-06T07:45:05Z"}});
    // Leaves out the status on purpose of the "created" default: a filter on status=created finds
    // this run alone.
    addRun(Json{{"id", "run-legacy-5"},
                {"chat_mode", "legacy_text"},
                {"language", "en"},
                {"created_at", "2025-03-06T08:00:00Z"},
                {"updated_at", "2025-03-06T08:00:00Z"}});

    addEvent(u"run-voice-1"_qs, Json{{"timestamp", "2025-03-04T09:15:30Z"}, {"offset_ms", 0}, {"direction", "system"},
                                     {"event_type", "session_started"}, {"text", "Realtime voice session opened."}});
    addEvent(u"run-voice-1"_qs, Json{{"timestamp", "2025-03-04T09:15:31Z"}, {"offset_ms", 850}, {"direction", "user"},
                                     {"event_type", "voice_turn"},
                                     {"transcript", "Bonjour, je voudrais réaménager mon jardin."}});
    addEvent(u"run-voice-1"_qs,
             Json{{"timestamp", "2025-03-04T09:15:33Z"}, {"offset_ms", 2400}, {"direction", "assistant"},
                  {"event_type", "assistant_message"},
                  {"text", "Avec plaisir ! Quelle est la surface de votre jardin, et avez-vous des photos ?"}});
    // The double braces make "payload_json" an object; a single pair would build the array
    // ["bytes", 184223].
    addEvent(u"run-voice-1"_qs, Json{{"timestamp", "2025-03-04T09:15:40Z"}, {"offset_ms", 9800}, {"direction", "tool"},
                                     {"event_type", "file_upload"}, {"file_name", "jardin.jpg"},
                                     {"file_type", "image/jpeg"}, {"payload_json", {{"bytes", 184223}}}});
    addEvent(u"run-voice-1"_qs,
             Json{{"timestamp", "2025-03-04T09:16:32Z"}, {"offset_ms", 61000}, {"direction", "assistant"},
                  {"event_type", "assistant_message"},
                  {"text", "Merci pour la photo. Je vous propose un plan en trois zones : potager, terrasse et pelouse."}});
    // The findings rest on the event offsets above: the first answer comes at 2400 ms, and the gap
    // from 9800 to 61000 ms is the silence of about 50 s. Adjust both together.
    setEvaluation(u"run-voice-1"_qs,
                  Json{{"technical_score", 0.92},
                       {"conversation_score", 0.64},
                       {"ux_score", 0.45},
                       {"summary", "The assistant understood the request and handled the upload, but paused long "
                                   "before its last answer."},
                       {"findings", {"First answer after 2.4 s", "The upload was acknowledged",
                                     "A silence of 50 s before the plan"}},
                       {"created_at", "2025-03-04T09:20:00Z"},
                       {"created_by", "evaluator"}});
}

} // namespace testing
