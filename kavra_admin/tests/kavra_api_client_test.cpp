/*
 * Runs the API client against a fake HTTP service in the same process and checks both directions
 * of the traffic. A test first scripts the service's replies, then drives a client coroutine to
 * its end with runTask, and last compares the recorded request, the returned value or the
 * exception. The large table fixes method, path, query, headers and body per operation; the later
 * tests cover encoding, refused arguments, error texts, charsets, redirects and lifetime. Replies
 * must be scripted before the call is made, and recorded requests pile up in the shared service
 * until they are cleared.
 */
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

#include <functional>

using halvo_base::Json;
using kavra_admin::JsonlPageOptions;
using kavra_admin::KavraApiClient;
using kavra_admin::KavraApiException;
using kavra_admin::KavraApiFormatException;
using kavra_admin::KavraApiTransportException;
using testing::ScriptedReply;

namespace {

// Turns a task with some result type into one without a result, so that operations returning
// lists, objects or bytes fit the one ClientCall signature. The task is taken by value and so
// lives in this coroutine's frame until it has finished. Only the result is dropped: an exception
// still passes through the co_await to whoever runs the call.
template <typename T>
QCoro::Task<void> ignoreResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

using ClientCall = std::function<QCoro::Task<void>(const KavraApiClient &)>;

// Names the header set a request is expected to carry. Standard and User state a JSON content type
// even when there is no body, and User adds the X-User-Id header. BearerOnly requests must have no
// Content-Type at all, and Multipart ones bring their own with a boundary.
enum class Headers { Standard, User, BearerOnly, Multipart };

// One row of the operation table. Path and query are written as they travel, still
// percent-encoded, and the body is compared byte for byte, so the order of the JSON keys matters
// as well. A row that names no header set is checked as Standard.
struct RequestCase
{
    const char *name;
    ClientCall call;
    const char *method;
    QString rawPath;
    QString rawQuery;
    QByteArray body;
    Headers headers = Headers::Standard;
};

// Gives each test a fresh service and a client pointed at it, as GoogleTest builds a new fixture
// object per test. Scripted replies and recorded requests therefore do not leak from one test into
// the next, though they do add up between the cases of one loop.
class KavraApiClientTest : public ::testing::Test
{
protected:
    // Trailing slashes on the base address must not reach the path.
    QString baseWithSlashes() const { return service.baseUrl().toString() + u"//"_qs; }

    // Drives the call to its end before returning and lets its exception through, which the
    // EXPECT_THROW checks around it depend on.
    void run(const ClientCall &call) { testing::runTask(call(client)); }

    // Runs one call and returns the one request it sent, if it sent exactly one.
    std::optional<testing::RecordedRequest> sendAlone(const ClientCall &call)
    {
        // Without this the count below would include the requests of earlier table rows.
        service.clearRequests();
        run(call);
        // An empty optional covers both no request and more than one, such as an unexpected second
        // attempt. The caller can then stop with an assertion instead of reading the first entry
        // of an empty list.
        if (service.requests().size() != 1)
            return std::nullopt;
        return service.requests().first();
    }

    // Must stay declared before the client: members are initialised in order of declaration, and
    // the client's initialiser already reads this service's address. On the way out the client is
    // destroyed first.
    testing::FakeHttpService service;
    KavraApiClient client{baseWithSlashes(), u"test-key"_qs};
};

// Serves as the body for both creating and updating. The expected text has the same keys in the
// same order, which shows that the client passes the caller's object on unchanged.
const Json kTask = Json::parse(R"({"name":"nightly","cron":"0 3 * * *"})");

// Sends every table row through the client and compares the one resulting request field by field.
// Rows that leave out optional arguments also pin the defaults: captureOutput asks for 200 lines,
// listLogs for 50 entries, fetchTodos for 500 from offset 0, and sendCommand presses enter unless
// told not to. A new operation needs a row of its own here.
TEST_F(KavraApiClientTest, EveryOperationSendsItsRequest)
{
    const RequestCase cases[] = {
        // Machines, terminal panes and uploads.
        {"listMachines", [](auto &c) { return ignoreResult(c.listMachines()); }, "GET", u"/api/machines"_qs, {}, {}},
        {"listTmuxSessions", [](auto &c) { return ignoreResult(c.listTmuxSessions(u"talvik"_qs)); }, "GET",
         u"/api/talvik/tmux/sessions"_qs, {}, {}},
        {"listAgents", [](auto &c) { return ignoreResult(c.listAgents(u"talvik"_qs, u"coordination"_qs)); }, "GET",
         u"/api/talvik/tmux/agents"_qs, u"session=coordination"_qs, {}},
        {"captureOutput", [](auto &c) { return ignoreResult(c.captureOutput(u"talvik"_qs, u"coordination:main"_qs)); },
         "GET", u"/api/talvik/tmux/capture"_qs, u"target=coordination%3Amain&lines=200"_qs, {}},
        {"sendCommand", [](auto &c) { return ignoreResult(c.sendCommand(u"vela"_qs, u"ls -la"_qs, u"work:1"_qs)); },
         "POST", u"/api/vela/tmux/send"_qs, {}, R"({"target":"work:1","command":"ls -la","enter":true})"},
        {"sendCommand key",
         [](auto &c) { return ignoreResult(c.sendCommand(u"vela"_qs, u"C-c"_qs, u"work"_qs, false)); }, "POST",
         u"/api/vela/tmux/send"_qs, {}, R"({"target":"work","command":"C-c","enter":false})"},
        {"fetchTmuxOverlayList",
         [](auto &c) { return ignoreResult(c.fetchTmuxOverlayList(u"vela"_qs, u"work"_qs, u"2"_qs)); }, "GET",
         u"/api/vela/tmux/overlay/list"_qs, u"machine=vela&session=work&window=2"_qs, {}},
        {"uploadExchangeFile",
         [](auto &c) { return ignoreResult(c.uploadExchangeFile(u"vela"_qs, "abc", u"a.txt"_qs, u"in/box"_qs)); },
         "POST", u"/api/vela/exchange/upload"_qs, u"subpath=in%2Fbox&overwrite=true"_qs, {}, Headers::Multipart},
        // Preview ports and the fleet log.
        {"getPreviewPorts", [](auto &c) { return ignoreResult(c.getPreviewPorts(u"vela"_qs)); }, "GET",
         u"/api/vela/ports/preview"_qs, {}, {}},
        {"killPreviewPort", [](auto &c) { return ignoreResult(c.killPreviewPort(u"vela"_qs, 8103)); }, "POST",
         u"/api/vela/ports/preview/8103/kill"_qs, {}, "{}"},
        {"listLogs", [](auto &c) { return ignoreResult(c.listLogs()); }, "GET", u"/api/logs"_qs, u"limit=50"_qs, {}},
        // The scheduler.
        {"getSchedulerStatus", [](auto &c) { return ignoreResult(c.getSchedulerStatus()); }, "GET",
         u"/api/parvel/scheduler/status"_qs, {}, {}},
        {"listScheduledTasks", [](auto &c) { return ignoreResult(c.listScheduledTasks()); }, "GET",
         u"/api/parvel/scheduler/tasks"_qs, {}, {}},
        {"createScheduledTask", [](auto &c) { return ignoreResult(c.createScheduledTask(kTask)); }, "POST",
         u"/api/parvel/scheduler/tasks"_qs, {}, R"({"name":"nightly","cron":"0 3 * * *"})"},
        {"updateScheduledTask", [](auto &c) { return ignoreResult(c.updateScheduledTask(7, kTask)); }, "PATCH",
         u"/api/parvel/scheduler/tasks/7"_qs, {}, R"({"name":"nightly","cron":"0 3 * * *"})"},
        {"toggleScheduledTask", [](auto &c) { return ignoreResult(c.toggleScheduledTask(7, false)); }, "PATCH",
         u"/api/parvel/scheduler/tasks/7/toggle"_qs, u"enabled=false"_qs, {}},
        {"triggerScheduledTask", [](auto &c) { return ignoreResult(c.triggerScheduledTask(7)); }, "POST",
         u"/api/parvel/scheduler/tasks/7/trigger"_qs, {}, "{}"},
        {"deleteScheduledTask", [](auto &c) { return ignoreResult(c.deleteScheduledTask(7)); }, "DELETE",
         u"/api/parvel/scheduler/tasks/7"_qs, {}, {}},
        {"getScheduledTaskRuns", [](auto &c) { return ignoreResult(c.getScheduledTaskRuns(7)); }, "GET",
         u"/api/parvel/scheduler/tasks/7/runs"_qs, u"limit=50"_qs, {}},
        // Per-user preferences and document views.
        {"getUserPref", [](auto &c) { return ignoreResult(c.getUserPref(u"font-prefs"_qs, u"u-42"_qs)); }, "GET",
         u"/api/talvik/user-prefs/font-prefs"_qs, {}, {}, Headers::User},
        {"putUserPref",
         [](auto &c) { return ignoreResult(c.putUserPref(u"font-prefs"_qs, Json{{"scale", 1.2}}, u"u-42"_qs)); },
         "PUT", u"/api/talvik/user-prefs/font-prefs"_qs, {}, R"({"scale":1.2})", Headers::User},
        {"getUserPrefJsonlPage",
         [](auto &c) {
             // An unset beforeId must leave no before_id in the query, so that only limit=50
             // remains. The row after this one calls the unpaged variant, which uses the same path
             // with no query.
             return ignoreResult(c.getUserPrefJsonlPage(u"chat-default"_qs, u"u-42"_qs, JsonlPageOptions{.limit = 50, .beforeId = {}}));
         },
         "GET", u"/api/talvik/user-prefs/chat-default/jsonl"_qs, u"limit=50"_qs, {}, Headers::User},
        {"getUserPrefJsonl", [](auto &c) { return ignoreResult(c.getUserPrefJsonl(u"chat-default"_qs, u"u-42"_qs)); },
         "GET", u"/api/talvik/user-prefs/chat-default/jsonl"_qs, {}, {}, Headers::User},
        {"appendUserPrefJsonl",
         [](auto &c) {
             // A braced list of key and value pairs builds a JSON object, not an array, so the
             // body is the single object {"id":"m1"}.
             return ignoreResult(c.appendUserPrefJsonl(u"chat-default"_qs, Json{{"id", "m1"}}, u"u-42"_qs));
         },
         "POST", u"/api/talvik/user-prefs/chat-default/jsonl"_qs, {}, R"({"id":"m1"})", Headers::User},
        {"getDocumentView", [](auto &c) { return ignoreResult(c.getDocumentView(u"doc-1"_qs, u"u-42"_qs)); }, "GET",
         u"/api/talvik/user-prefs/document-view/doc-1"_qs, {}, {}, Headers::User},
        {"putDocumentView",
         [](auto &c) { return ignoreResult(c.putDocumentView(u"doc-1"_qs, Json{{"v", 1}}, u"u-42"_qs)); }, "PUT",
         u"/api/talvik/user-prefs/document-view/doc-1"_qs, {}, R"({"v":1})", Headers::User},
        // Chat-session pins.
        {"listChatSessionPinned", [](auto &c) { return ignoreResult(c.listChatSessionPinned(u"chat-default"_qs)); },
         "GET", u"/api/talvik/chat-sessions/chat-default/pinned"_qs, {}, {}},
        {"readChatSessionPinned", [](auto &c) { return ignoreResult(c.readChatSessionPinned(u"docs/a.md"_qs)); },
         "GET", u"/api/talvik/chat-sessions/read"_qs, u"path=docs%2Fa.md"_qs, {}},
        // Project files: framing slashes do not matter.
        {"readProjectFile", [](auto &c) { return ignoreResult(c.readProjectFile(u"/docs/a.md/"_qs)); }, "GET",
         u"/api/talvik/files/docs/a.md"_qs, {}, {}, Headers::BearerOnly},
        {"listProjectFiles", [](auto &c) { return ignoreResult(c.listProjectFiles(u"docs"_qs)); }, "GET",
         u"/api/talvik/files/docs"_qs, {}, {}},
        {"listProjectFiles root", [](auto &c) { return ignoreResult(c.listProjectFiles(u"/"_qs)); }, "GET",
         u"/api/talvik/files"_qs, {}, {}},
        {"readProjectFolderZip", [](auto &c) { return ignoreResult(c.readProjectFolderZip(u"docs/"_qs)); }, "GET",
         u"/api/talvik/files/docs"_qs, u"format=zip"_qs, {}, Headers::BearerOnly},
        // Artifacts, relationships, roll-ups and feedback.
        {"getArtifactsIndex", [](auto &c) { return ignoreResult(c.getArtifactsIndex()); }, "GET",
         u"/api/talvik/artifacts/index"_qs, {}, {}, Headers::BearerOnly},
        {"getArtifactsDashboard", [](auto &c) { return ignoreResult(c.getArtifactsDashboard()); }, "GET",
         u"/api/talvik/artifacts/dashboard"_qs, {}, {}, Headers::BearerOnly},
        {"getEntity", [](auto &c) { return ignoreResult(c.getEntity(u"goal/acme/launch"_qs)); }, "GET",
         u"/api/talvik/artifacts/entity"_qs, u"key=goal%2Facme%2Flaunch"_qs, {}, Headers::BearerOnly},
        {"createEntity",
         [](auto &c) {
             // The call says nothing about overwriting, yet the body states "overwrite":false, so
             // the default is sent openly rather than left to the server.
             return ignoreResult(c.createEntity(u"persona"_qs, u"acme"_qs, u"ops"_qs, Json{{"title", "Ops"}}));
         },
         "POST", u"/api/talvik/artifacts/entity-write"_qs, {},
         R"({"entity_type":"persona","tenant":"acme","slug":"ops","body":{"title":"Ops"},"overwrite":false})"},
        {"createGoal bare",
         [](auto &c) { return ignoreResult(c.createGoal(u"acme"_qs, u"launch"_qs, u"Launch"_qs, u"P1"_qs)); }, "POST",
         u"/api/talvik/artifacts/goal"_qs, {}, R"({"tenant":"acme","slug":"launch","title":"Launch","priority":"P1"})"},
        {"createGoal full",
         [](auto &c) {
             // The optional arguments are all strings told apart by position alone: parent, target
             // date, success criteria, why, description. Swapping two of them would still compile,
             // and the distinct values here would reveal it. The bare row before shows that unset
             // ones are missing from the body instead of being sent as null.
             return ignoreResult(c.createGoal(u"acme"_qs, u"launch"_qs, u"Launch"_qs, u"P1"_qs, u"root"_qs,
                                              u"2025-01-01"_qs, u"shipped"_qs, u"growth"_qs, u"text"_qs));
         },
         "POST", u"/api/talvik/artifacts/goal"_qs, {},
         R"({"tenant":"acme","slug":"launch","title":"Launch","priority":"P1","parent":"root",)"
         R"("target_date":"2025-01-01","success_criteria":"shipped","why":"growth","description":"text"})"},
        {"linkGoalArtifact", [](auto &c) { return ignoreResult(c.linkGoalArtifact(u"app"_qs, u"launch"_qs)); },
         "POST", u"/api/talvik/artifacts/goal-link"_qs, {}, R"({"goal_slug":"launch","artifact_slug":"app"})"},
        {"addArtifactRequirement without rationale",
         [](auto &c) { return ignoreResult(c.addArtifactRequirement(u"app"_qs, u"Fast"_qs, u"must"_qs)); }, "POST",
         u"/api/talvik/artifacts/requirement"_qs, {}, R"({"artifact":"app","statement":"Fast","priority":"must"})"},
        {"addArtifactRequirement empty rationale",
         [](auto &c) { return ignoreResult(c.addArtifactRequirement(u"app"_qs, u"Fast"_qs, u"must"_qs, u""_qs)); },
         "POST", u"/api/talvik/artifacts/requirement"_qs, {},
         R"({"artifact":"app","statement":"Fast","priority":"must","rationale":""})"},
        {"createSubArtifact",
         [](auto &c) {
             // Tenant, parent, slug, title and description are told apart by position, so each has
             // a value of its own. With equal strings a mix-up of parent and slug would go
             // unnoticed.
             return ignoreResult(c.createSubArtifact(u"acme"_qs, u"app"_qs, u"api"_qs, u"API"_qs, u"REST"_qs));
         },
         "POST", u"/api/talvik/artifacts/sub-artifact"_qs, {},
         R"({"tenant":"acme","parent":"app","slug":"api","title":"API","description":"REST"})"},
        {"listRelationships", [](auto &c) { return ignoreResult(c.listRelationships(std::nullopt, u"x"_qs)); },
         "GET", u"/api/talvik/artifacts/relationships"_qs, u"target=x&enrich=true"_qs, {}, Headers::BearerOnly},
        {"getTenantRollup", [](auto &c) { return ignoreResult(c.getTenantRollup(u"acme"_qs, 2, u"goal"_qs)); }, "GET",
         u"/api/talvik/artifacts/rollup"_qs, u"tenant=acme&depth=2&type=goal"_qs, {}, Headers::BearerOnly},
        {"getEntityRollup", [](auto &c) { return ignoreResult(c.getEntityRollup(u"goal/acme/x"_qs, 1)); }, "GET",
         u"/api/talvik/artifacts/rollup"_qs, u"key=goal%2Facme%2Fx&depth=1"_qs, {}, Headers::BearerOnly},
        {"getEntityFeedback", [](auto &c) { return ignoreResult(c.getEntityFeedback(u"k"_qs)); }, "GET",
         u"/api/talvik/artifacts/feedback"_qs, u"key=k"_qs, {}},
        {"getTenantFeedback",
         [](auto &c) { return ignoreResult(c.getTenantFeedback(u"acme"_qs, std::nullopt, u"open"_qs)); }, "GET",
         u"/api/talvik/artifacts/feedback-sweep"_qs, u"tenant=acme&status=open"_qs, {}},
        {"getArtifactFeedback", [](auto &c) { return ignoreResult(c.getArtifactFeedback(u"app"_qs)); }, "GET",
         u"/api/talvik/operator-activity/artifact/app"_qs, {}, {}},
        {"getActiveWorkstreams", [](auto &c) { return ignoreResult(c.getActiveWorkstreams(20)); }, "GET",
         u"/api/talvik/workstreams/active"_qs, u"limit=20"_qs, {}, Headers::BearerOnly},
        // Users, tenants, to-dos, roles and audit.
        {"listUsers", [](auto &c) { return ignoreResult(c.listUsers()); }, "GET", u"/api/talvik/users"_qs, {}, {}},
        {"getUser", [](auto &c) { return ignoreResult(c.getUser(u"anna"_qs)); }, "GET", u"/api/talvik/users/anna"_qs,
         {}, {}},
        {"createUser",
         [](auto &c) {
             // The empty third argument leaves no key in the expected body, while the roles go out
             // as a JSON array in the order given.
             return ignoreResult(c.createUser(u"a@x.ch"_qs, u"anna"_qs, {}, {u"admin"_qs, u"ops"_qs}));
         },
         "POST", u"/api/talvik/users"_qs, {}, R"({"email":"a@x.ch","slug":"anna","roles":["admin","ops"]})"},
        {"patchUser", [](auto &c) { return ignoreResult(c.patchUser(u"anna"_qs, Json{{"status", "active"}})); },
         "PATCH", u"/api/talvik/users/anna"_qs, {}, R"({"status":"active"})"},
        {"deactivateUser", [](auto &c) { return ignoreResult(c.deactivateUser(u"anna"_qs)); }, "POST",
         u"/api/talvik/users/anna/deactivate"_qs, {}, {}},
        {"changeUserPassword",
         [](auto &c) { return ignoreResult(c.changeUserPassword(u"anna"_qs, u"old"_qs, u"new"_qs)); }, "POST",
         u"/api/talvik/users/anna/change-password"_qs, {}, R"({"current_password":"old","new_password":"new"})"},
        {"setUserPassword", [](auto &c) { return ignoreResult(c.setUserPassword(u"anna"_qs, u"new"_qs)); }, "POST",
         u"/api/talvik/users/anna/password"_qs, {}, R"({"new_password":"new"})"},
        {"getUserAuditLog", [](auto &c) { return ignoreResult(c.getUserAuditLog(u"anna"_qs)); }, "GET",
         u"/api/talvik/users/anna/audit-log"_qs, {}, {}},
        {"fetchTenants", [](auto &c) { return ignoreResult(c.fetchTenants(u"anna"_qs)); }, "GET",
         u"/api/talvik/users/anna/tenants"_qs, {}, {}},
        {"addTenant", [](auto &c) { return ignoreResult(c.addTenant(u"anna"_qs, u"acme"_qs)); }, "POST",
         u"/api/talvik/users/anna/tenants"_qs, {}, R"({"name":"acme"})"},
        {"fetchTodos", [](auto &c) { return ignoreResult(c.fetchTodos(u"anna"_qs)); }, "GET",
         u"/api/talvik/users/anna/todos"_qs, u"limit=500&offset=0"_qs, {}},
        {"addTodo", [](auto &c) { return ignoreResult(c.addTodo(u"anna"_qs, Json{{"title", "Call"}})); }, "POST",
         u"/api/talvik/users/anna/todos"_qs, {}, R"({"title":"Call"})"},
        {"patchTodo", [](auto &c) { return ignoreResult(c.patchTodo(u"anna"_qs, u"17"_qs, Json{{"done", true}})); },
         "PATCH", u"/api/talvik/users/anna/todos/17"_qs, {}, R"({"done":true})"},
        {"deleteTodo", [](auto &c) { return ignoreResult(c.deleteTodo(u"anna"_qs, u"17"_qs)); }, "DELETE",
         u"/api/talvik/users/anna/todos/17"_qs, {}, {}},
        {"getPermissionMatrix", [](auto &c) { return ignoreResult(c.getPermissionMatrix()); }, "GET",
         u"/api/talvik/users/roles-permissions/matrix"_qs, {}, {}},
        {"savePermissionMatrix",
         [](auto &c) { return ignoreResult(c.savePermissionMatrix(Json{{"admin", {{"users.edit", true}}}})); },
         "POST", u"/api/talvik/users/roles-permissions/matrix"_qs, {}, R"({"matrix":{"admin":{"users.edit":true}}})"},
        // Knowledge packs.
        {"listKnowledgePacks", [](auto &c) { return ignoreResult(c.listKnowledgePacks()); }, "GET",
         u"/api/talvik/knowledge-packs"_qs, {}, {}},
        {"getKnowledgePack", [](auto &c) { return ignoreResult(c.getKnowledgePack(u"ops"_qs)); }, "GET",
         u"/api/talvik/knowledge-packs/ops"_qs, {}, {}},
        {"regenerateKnowledgePack", [](auto &c) { return ignoreResult(c.regenerateKnowledgePack(u"ops"_qs)); },
         "POST", u"/api/talvik/knowledge-packs/ops/regenerate"_qs, u"audience=default"_qs, {}},
        {"getKnowledgePackSnapshot",
         [](auto &c) { return ignoreResult(c.getKnowledgePackSnapshot(u"ops"_qs, u"v3"_qs)); }, "GET",
         u"/api/talvik/knowledge-packs/ops/snapshots/v3"_qs, {}, {}, Headers::BearerOnly},
        // Device registration.
        {"registerPushToken bare", [](auto &c) { return ignoreResult(c.registerPushToken(u"tok"_qs)); }, "POST",
         u"/api/notifications/register"_qs, {}, R"({"device_token":"tok","app_id":"com.quenlo.halvoaikavra"})"},
        {"registerPushToken full",
         [](auto &c) {
             // Machine, platform and app version follow the token in this order. The bare row
             // shows them left out when not given, whereas app_id is in the body both times.
             return ignoreResult(c.registerPushToken(u"tok"_qs, u"vela"_qs, u"linux"_qs, u"1.2"_qs));
         },
         "POST", u"/api/notifications/register"_qs, {},
         R"({"device_token":"tok","app_id":"com.quenlo.halvoaikavra","machine":"vela","platform":"linux",)"
         R"("app_version":"1.2"})"},
    };

    // An empty object has to be enough for each operation in the table. One that insisted on a
    // field in its answer would throw out of run and fail the test.
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::json("{}"); });
    for (const auto &c : cases) {
        // Adds the row's name to a failure message; otherwise the checks below would report the
        // same source line whichever row failed.
        SCOPED_TRACE(c.name);
        const auto sent = sendAlone(c.call);
        // The checks below read through the optional, so the test must stop here when there was
        // not exactly one request. The remaining rows are then not run.
        ASSERT_TRUE(sent.has_value());
        const auto &request = *sent;
        EXPECT_EQ(request.method, QString::fromLatin1(c.method));
        // The comparison uses the encoded form on purpose. The target "coordination:main" has to
        // arrive as coordination%3Amain, and a comparison after decoding could not tell whether
        // the client had encoded it.
        EXPECT_EQ(request.rawPath, c.rawPath);
        EXPECT_EQ(request.rawQuery, c.rawQuery);
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer test-key"));
        // A missing header reads as an empty byte array, so rows without a user also prove that no
        // user id is sent along. The value u-42 has to match the id that the User rows pass to
        // their calls.
        EXPECT_EQ(request.header("X-User-Id"), c.headers == Headers::User ? QByteArray("u-42") : QByteArray());
        const QByteArray contentType = request.header("Content-Type");
        switch (c.headers) {
        case Headers::Standard:
        case Headers::User:
            // The charset is added only when there is a body. Killing a port sends "{}" and so
            // declares UTF-8, while deactivating a user is a POST without a body and states plain
            // application/json.
            EXPECT_EQ(contentType, c.body.isEmpty() ? QByteArray("application/json")
                                                    : QByteArray("application/json; charset=utf-8"));
            EXPECT_EQ(request.body, c.body);
            break;
        case Headers::BearerOnly:
            // Asks for the header's presence, because an empty value and a missing header would
            // look alike through header().
            EXPECT_FALSE(request.hasHeader("Content-Type"));
            EXPECT_EQ(request.body, c.body);
            break;
        case Headers::Multipart:
            // Only the beginning is compared, since the boundary after it is not a fixed text. The
            // contents of the body are checked in UploadSendsOneFilePart.
            EXPECT_TRUE(contentType.startsWith("multipart/form-data; boundary=")) << contentType.constData();
            break;
        }
    }
}

// Slugs, ids, keys and file paths reach the server as the one resource they
// name: nothing in them can add segments, a query or a fragment.
TEST_F(KavraApiClientTest, PathParametersCannotRetargetARequest)
{
    // Has no field for method, headers or body, as these cases are about the address alone.
    struct Case
    {
        const char *name;
        ClientCall call;
        QString rawPath;
        QString rawQuery;
    };
    // In the first case "../admin?x=1#y%" must stay one segment: the slash becomes %2F, the
    // question mark %3F, the equals sign %3D, the hash %23 and the percent sign %25. The dots can
    // stay, because "..%2Fadmin" is no longer a dot segment. File paths differ: their slashes
    // separate folders and remain, and encoding is done between them, so "a b" turns into a%20b
    // and "passwd?x#y" into passwd%3Fx%23y.
    const Case cases[] = {
        {"user slug", [](auto &c) { return ignoreResult(c.getUser(u"../admin?x=1#y%"_qs)); },
         u"/api/talvik/users/..%2Fadmin%3Fx%3D1%23y%25"_qs, {}},
        {"machine", [](auto &c) { return ignoreResult(c.listTmuxSessions(u"talvik/../other"_qs)); },
         u"/api/talvik%2F..%2Fother/tmux/sessions"_qs, {}},
        {"preference key", [](auto &c) { return ignoreResult(c.getUserPref(u"a/b"_qs, u"u-42"_qs)); },
         u"/api/talvik/user-prefs/a%2Fb"_qs, {}},
        {"to-do id", [](auto &c) { return ignoreResult(c.deleteTodo(u"anna"_qs, u"1?x"_qs)); },
         u"/api/talvik/users/anna/todos/1%3Fx"_qs, {}},
        {"file path keeps its folders",
         [](auto &c) { return ignoreResult(c.readProjectFile(u"/docs/a b/passwd?x#y"_qs)); },
         u"/api/talvik/files/docs/a%20b/passwd%3Fx%23y"_qs, {}},
        {"folder archive", [](auto &c) { return ignoreResult(c.readProjectFolderZip(u"a b/c?d"_qs)); },
         u"/api/talvik/files/a%20b/c%3Fd"_qs, u"format=zip"_qs},
    };
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::json("{}"); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = sendAlone(c.call);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->rawPath, c.rawPath);
        // An empty query shows that a question mark inside an argument stayed part of the path.
        // The archive case has only the format=zip that the client adds itself.
        EXPECT_EQ(sent->rawQuery, c.rawQuery);
    }
}

// A "." or ".." segment cannot be sent encoded (the URL parser decodes the
// dots again), so such a call fails before anything is sent.
TEST_F(KavraApiClientTest, DotSegmentsAreRefused)
{
    // Covers a whole argument made of dots as well as dots inside a file path. For paths the check
    // has to look at the single segments, at the start as in "./docs" and further in as in
    // "docs/../../etc/passwd".
    const ClientCall calls[] = {
        [](auto &c) { return ignoreResult(c.getKnowledgePack(u".."_qs)); },
        [](auto &c) { return ignoreResult(c.getUserPref(u"."_qs, u"u-1"_qs)); },
        [](auto &c) { return ignoreResult(c.readProjectFile(u"docs/../../etc/passwd"_qs)); },
        [](auto &c) { return ignoreResult(c.readProjectFolderZip(u"./docs"_qs)); },
    };
    // The service would answer these calls with success, so a call that slipped through would show
    // up as a missing exception and not as some other error.
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::json("{}"); });
    for (const auto &call : calls)
        EXPECT_THROW(run(call), std::invalid_argument);
    // Nothing clears the record inside the loop, so one check at the end covers the calls made in
    // it.
    EXPECT_TRUE(service.requests().isEmpty());
}

// Query values follow the form rules, unlike path segments: a space becomes a plus sign here and
// %20 there. A real plus must therefore be sent as %2B, or "1+1" would be read back as "1 1". The
// ampersand and equals sign in "a&b=c" are encoded too, so that the value cannot split into a
// second parameter.
TEST_F(KavraApiClientTest, QueryValuesAreFormEncoded)
{
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::json("{}"); });
    testing::runTask(client.getTenantFeedback(u"acme corp"_qs, u"a&b=c"_qs, u"1+1"_qs));
    EXPECT_EQ(service.lastRequest()->rawQuery, u"tenant=acme+corp&author=a%26b%3Dc&status=1%2B1"_qs);
}

// The options depend on each other. Both include flags are sent for the newest page but dropped
// once before_id is given, even when the caller has set them to true. The limit is independent:
// without it, the artifact flag still goes out alone. Flags that are false are left out instead of
// being sent as false.
TEST_F(KavraApiClientTest, JsonlPageAsksOnlyForWhatApplies)
{
    struct Case
    {
        const char *name;
        JsonlPageOptions options;
        QString rawQuery;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"older page", {.limit = 50, .beforeId = u"m-9"_qs, .includePendingRfv = true, .includeArtifactTagged = true},
         u"limit=50&before_id=m-9"_qs},
        {"newest page", {.limit = 50, .beforeId = {}, .includePendingRfv = true, .includeArtifactTagged = true},
         u"limit=50&include_pending_rfv=true&include_artifact_tagged=true"_qs},
        {"artifact lines only",
         {.limit = std::nullopt, .beforeId = {}, .includePendingRfv = false, .includeArtifactTagged = true},
         u"include_artifact_tagged=true"_qs},
    };
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::json("{}"); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::runTask(client.getUserPrefJsonlPage(u"chat-x"_qs, u"u-1"_qs, c.options));
        EXPECT_EQ(service.lastRequest()->rawQuery, c.rawQuery);
    }
}

// How each kind of answer ends a call: a result, KavraApiException for a
// status of 400 or more, a format error for an answer of the wrong shape.
TEST_F(KavraApiClientTest, AnswersBecomeResultsOrErrors)
{
    // Ok compares the size of the result, and Empty demands a size of zero with no exception.
    // ApiError inspects the exception's status and texts, while FormatError checks only its type.
    enum class Outcome { Ok, Empty, ApiError, FormatError };
    struct Case
    {
        const char *name;
        ScriptedReply reply;
        // Results are reduced to a number so that lists, objects and calls without a result can
        // share one table.
        std::function<QCoro::Task<qsizetype>(const KavraApiClient &)> call;
        Outcome outcome;
        qsizetype size = 0; // of a list result
    };
    // The lambda captures nothing and gets the client by reference. A coroutine keeps that
    // reference, not a copy, so the client must live until the task is done; here the fixture's
    // client outlasts the loop.
    auto machines = [](const KavraApiClient &c) -> QCoro::Task<qsizetype> {
        co_return (co_await c.listMachines()).size();
    };
    // Counts the keys of the returned object. Its uses below expect errors, so the number itself
    // is not compared.
    auto user = [](const KavraApiClient &c) -> QCoro::Task<qsizetype> {
        co_return qsizetype((co_await c.getUser(u"anna"_qs)).size());
    };
    auto pinned = [](const KavraApiClient &c) -> QCoro::Task<qsizetype> {
        co_return (co_await c.listChatSessionPinned(u"chat-x"_qs)).size();
    };
    auto overlays = [](const KavraApiClient &c) -> QCoro::Task<qsizetype> {
        co_return (co_await c.fetchTmuxOverlayList(u"vela"_qs, u"s"_qs, u"w"_qs)).size();
    };
    auto files = [](const KavraApiClient &c) -> QCoro::Task<qsizetype> {
        co_return (co_await c.listProjectFiles(u"docs"_qs)).size();
    };
    // There is no result to measure, so it gives 0. In the table, Empty then means just that the
    // call ended without an exception.
    auto removeTask = [](const KavraApiClient &c) -> QCoro::Task<qsizetype> {
        co_await c.deleteScheduledTask(3);
        co_return 0;
    };
    // The edge lies between 399 and 400. The other rows show how forgiving each call is: pins
    // treat a 404 with a JSON detail as an empty list, but an HTML 404 page as an error, so a
    // wrong address does not pass for a session without pins. Overlays accept 204, an empty body
    // or an object as none, yet still fail on 500. The file list keeps one of two entries, as "x"
    // is not an object.
    const Case cases[] = {
        {"399 is success", ScriptedReply::json(R"({"machines":[{"name":"a"}]})", 399), machines, Outcome::Ok, 1},
        {"400 fails", ScriptedReply::text("bad", 400), machines, Outcome::ApiError},
        {"404 fails elsewhere", ScriptedReply::text("gone", 404), user, Outcome::ApiError},
        {"empty body where JSON is expected", ScriptedReply::empty(200), user, Outcome::FormatError},
        {"malformed JSON", ScriptedReply::json("{\"a\":"), user, Outcome::FormatError},
        {"a list where an object belongs", ScriptedReply::json("[{}]"), user, Outcome::FormatError},
        {"null list", ScriptedReply::json(R"({"machines":null})"), machines, Outcome::Empty},
        {"pins of an unknown session", ScriptedReply::json(R"({"detail":"no session"})", 404), pinned, Outcome::Empty},
        {"pins behind a 404 page", ScriptedReply::text("<html>Not Found</html>", 404), pinned, Outcome::ApiError},
        {"pins fail on 500", ScriptedReply::text("boom", 500), pinned, Outcome::ApiError},
        {"no overlays: 204", ScriptedReply::empty(204), overlays, Outcome::Empty},
        {"no overlays: empty 200", ScriptedReply::empty(200), overlays, Outcome::Empty},
        {"no overlays: an object", ScriptedReply::json(R"({"a":1})"), overlays, Outcome::Empty},
        {"overlays", ScriptedReply::json(R"([{"id":1},{"id":2}])"), overlays, Outcome::Ok, 2},
        {"overlays fail on 500", ScriptedReply::text("boom", 500), overlays, Outcome::ApiError},
        {"files: an object", ScriptedReply::json(R"({"a":1})"), files, Outcome::Empty},
        {"files", ScriptedReply::json(R"([{"name":"a.md"},"x"])"), files, Outcome::Ok, 1},
        {"delete ignores the body", ScriptedReply::empty(204), removeTask, Outcome::Empty},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is copied into the handler, which stays installed in the service after this
        // statement. The next round installs its own handler, and the loop relies on the latest
        // one being used.
        service.onAny([reply = c.reply](const testing::RecordedRequest &) { return reply; });
        switch (c.outcome) {
        case Outcome::Ok:
        case Outcome::Empty:
            EXPECT_EQ(testing::runTask(c.call(client)), c.outcome == Outcome::Ok ? c.size : 0);
            break;
        case Outcome::ApiError:
            // A plain try block is used because the exception's contents are examined, which
            // EXPECT_THROW alone does not allow. The line after the call is reached only if
            // nothing was thrown.
            try {
                testing::runTask(c.call(client));
                ADD_FAILURE() << "no exception";
            } catch (const KavraApiException &e) {
                EXPECT_EQ(e.statusCode(), c.reply.status);
                EXPECT_EQ(e.body(), QString::fromUtf8(c.reply.body));
                // These bodies are short, so the message repeats them in full. The status is
                // filled in first and the body last, so a percent sign with a digit inside a body
                // would not be taken for a placeholder.
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          u"KavraApiException(%1): %2"_qs.arg(c.reply.status).arg(QString::fromUtf8(c.reply.body)));
            }
            break;
        case Outcome::FormatError:
            EXPECT_THROW(testing::runTask(c.call(client)), KavraApiFormatException);
            break;
        }
    }
}

TEST_F(KavraApiClientTest, NoAnswerFailsClearly)
{
    // With the connection dropped there is no status to report, hence the separate exception type
    // instead of KavraApiException.
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::dropped(); });
    EXPECT_THROW(testing::runTask(client.listMachines()), KavraApiTransportException);

    // Nothing is expected to listen on port 1 of the local machine, so connecting fails at once
    // and needs no outside network. The test would not hold on a machine with a service there.
    KavraApiClient nowhere(u"http://127.0.0.1:1"_qs, u"k"_qs);
    try {
        testing::runTask(nowhere.getUser(u"anna"_qs));
        ADD_FAILURE() << "no exception";
    } catch (const KavraApiTransportException &e) {
        // The message must name the method and path that failed. What follows is the reason for
        // the failure, which may differ between systems, so only the beginning is compared.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(u"GET /api/talvik/users/anna failed: "_qs)) << e.what();
    }
}

TEST_F(KavraApiClientTest, HeaderInjectionIsRefusedBeforeSending)
{
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::json("{}"); });
    // Put into the Authorization header as it is, the line break would end that header and make
    // X-Admin a header of its own.
    KavraApiClient injectedKey(service.baseUrl().toString(), u"key\r\nX-Admin: yes"_qs);
    EXPECT_THROW(testing::runTask(injectedKey.listMachines()), KavraApiTransportException);
    // Here the text goes into X-User-Id, and a lone line feed without a carriage return must be
    // refused as well. Both refusals come as a transport exception, unlike the
    // std::invalid_argument for bad path segments.
    EXPECT_THROW(testing::runTask(client.getUserPref(u"theme"_qs, u"anna\nX-Admin: yes"_qs)),
                 KavraApiTransportException);
    // The exception alone would not prove that nothing had gone out, because it could also be
    // thrown after sending.
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(KavraApiClientTest, ErrorTextsQuoteOnlyTheStartOfTheBody)
{
    // A server that echoes the request in its error must not put the new
    // password into logs and copyable error details.
    const QByteArray echoed = "invalid request: " + QByteArray(600, ' ') + R"({"password":"n3w-Secret"})";
    // The handler refers to the local body and stays installed until the fixture is gone, so
    // requests must not be made after this test's body has ended.
    service.onAny([&](const testing::RecordedRequest &) { return ScriptedReply::text(echoed, 400); });
    try {
        testing::runTask(client.setUserPassword(u"anna"_qs, u"n3w-Secret"_qs));
        ADD_FAILURE() << "no exception";
    } catch (const KavraApiException &e) {
        const QString text = QString::fromUtf8(e.what());
        // The lead text has 17 characters, the blanks 600 and the start of the JSON 13, so the
        // password takes up characters 631 to 640 of the body. The quoted part has to end before
        // that. Raising the quoting limit beyond it makes this check fail.
        EXPECT_FALSE(text.contains(u"n3w-Secret"_qs));
        EXPECT_TRUE(text.startsWith(u"KavraApiException(400): invalid request: "_qs));
        // The closing note tells the reader that the body was cut and goes on. Only its end is
        // compared, which leaves the count in front of it open.
        EXPECT_TRUE(text.endsWith(u"more characters)"_qs)) << text.toStdString();
        EXPECT_EQ(e.toString(), text);
        EXPECT_EQ(e.body(), QString::fromUtf8(echoed)); // the caller still gets it whole
    }
}

// A refusal's reason is shown to the user unless it repeats what the call
// carried: its short key, a query value. The fleet reads its answers itself,
// and reads the reason by the request layer's rule all the same.
TEST_F(KavraApiClientTest, ARefusalsReasonNeverRepeatsWhatTheCallCarried)
{
    // A separate client with a distinctive key, so that finding it in a message can only mean that
    // the key itself was repeated.
    KavraApiClient keyed{service.baseUrl().toString(), u"tok-9f8e7d6c5b"_qs};
    const ClientCall machines = [](const KavraApiClient &c) -> QCoro::Task<void> { co_await c.listMachines(); };
    const ClientCall relationships = [](const KavraApiClient &c) -> QCoro::Task<void> {
        co_await c.listRelationships(u"billing"_qs);
    };
    const ClientCall pinned = [](const KavraApiClient &c) -> QCoro::Task<void> {
        co_await c.listChatSessionPinned(u"s-1"_qs);
    };
    // The last case is the counterpart to the others: a client that hid every reason would pass
    // without it. In the second case "billing" is the source that the relationships call sends in
    // its query, which is why a harmless-looking sentence is withheld.
    const struct
    {
        const char *name;
        ClientCall call;
        QByteArray reason;
        bool shown;
    } cases[] = {
        {"the key", machines, "unknown key tok-9f8e7d6c5b", false},
        {"a query value", relationships, "no entity billing", false},
        {"the key, on a list that may be missing", pinned, "unknown key tok-9f8e7d6c5b", false},
        {"a reason of its own", relationships, "depth must be below 5", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reason is pasted between the JSON pieces without escaping, so the texts in the table
        // must not contain quotes or backslashes. Status 422 also keeps the pinned call on its
        // error path, since it accepts certain 404 answers as an empty list.
        service.onAny([&](const testing::RecordedRequest &) {
            return ScriptedReply::json(R"({"error":")" + c.reason + R"("})", 422);
        });
        try {
            testing::runTask(c.call(keyed));
            ADD_FAILURE() << "no exception";
        } catch (const KavraApiException &e) {
            const QString english = e.words(platform::Language::english);
            // One comparison serves both directions: the reason has to appear when shown is true
            // and be absent when it is false.
            EXPECT_EQ(english.contains(QString::fromUtf8(c.reason)), c.shown) << english.toStdString();
            // The general sentence comes first whether or not the reason follows, so withholding
            // the reason does not leave the user with an empty message.
            EXPECT_TRUE(english.startsWith(u"The service did not accept the input."_qs)) << english.toStdString();
        }
    }
}

// Four records come in and one comes out. A missing id, a null id and the text "5" are each
// dropped instead of being turned into a number, because a record read with a made-up id could
// later be edited or deleted under it.
TEST_F(KavraApiClientTest, RecordsWithoutTheirIdAreNeverAddressed)
{
    service.on(u"GET"_qs, u"/api/parvel/scheduler/tasks"_qs, ScriptedReply::json(R"({"tasks": [
        {"id": 4, "name": "backup"}, {"name": "no id"}, {"id": null, "name": "null id"}, {"id": "5", "name": "text id"}
    ]})"));
    const auto tasks = testing::runTask(client.listScheduledTasks());
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first().id, 4);

    // The listing above was recorded too, and the check for no requests at the end would fail
    // because of it.
    service.clearRequests();
    // The calls are wrapped in functions so that each starts inside EXPECT_THROW and not while the
    // array is built. Zero and negative task ids are refused, and so is port 0.
    const std::function<QCoro::Task<void>()> refused[] = {
        [&] { return ignoreResult(client.toggleScheduledTask(0, true)); },
        [&] { return ignoreResult(client.updateScheduledTask(0, Json::object())); },
        [&] { return ignoreResult(client.triggerScheduledTask(0)); },
        [&] { return client.deleteScheduledTask(0); },
        [&] { return ignoreResult(client.getScheduledTaskRuns(-1)); },
        [&] { return ignoreResult(client.killPreviewPort(u"vela"_qs, 0)); },
    };
    for (const auto &call : refused)
        EXPECT_THROW(testing::runTask(call()), std::invalid_argument);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(KavraApiClientTest, TextFollowsTheDeclaredCharset)
{
    struct Case
    {
        const char *name;
        QByteArray contentType;
        int status;
        QString text;
    };
    // The bytes are chosen so that the two charsets give different texts. Read as UTF-8 they are
    // G, r, ü, ß and a last byte that is no complete character, which becomes one replacement
    // character: five in total. Read as Latin-1, each of the seven bytes is a character of its
    // own.
    const QByteArray bytes = "Gr\xc3\xbc\xc3\x9f\xe9";
    // The declared names also vary in form, once in capitals and once in quotes, and both must be
    // recognised. The two rows without a charset show that the media type decides the fallback.
    const Case cases[] = {
        {"declared UTF-8", "text/markdown; charset=UTF-8", 200, QString::fromUtf8("Grüß") + QChar(0xFFFD)},
        {"declared Latin-1", "text/plain; charset=\"iso-8859-1\"", 200, QString::fromLatin1(bytes)},
        {"JSON without charset is UTF-8", "application/json", 500, QString::fromUtf8("Grüß") + QChar(0xFFFD)},
        {"anything else without charset is Latin-1", "text/plain", 500, QString::fromLatin1(bytes)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled in field by field so that the Content-Type is exactly the one of the case.
        ScriptedReply reply;
        reply.status = c.status;
        reply.headers = {{"Content-Type", c.contentType}};
        reply.body = bytes;
        service.onAny([reply](const testing::RecordedRequest &) { return reply; });
        // The same decoding has to apply to a returned text and to the body kept in an exception,
        // so the table sends two rows down each path.
        if (c.status < 400) {
            EXPECT_EQ(testing::runTask(client.readProjectFile(u"a.md"_qs)), c.text);
        } else {
            try {
                testing::runTask(client.readProjectFile(u"a.md"_qs));
                ADD_FAILURE() << "no exception";
            } catch (const KavraApiException &e) {
                EXPECT_EQ(e.body(), c.text);
            }
        }
    }
    // Bytes stay bytes.
    ScriptedReply zip = ScriptedReply::text(bytes);
    // Reusing the bytes that are not valid UTF-8 makes this strict: a detour through text would
    // have replaced the last one.
    service.onAny([zip](const testing::RecordedRequest &) { return zip; });
    EXPECT_EQ(testing::runTask(client.readProjectFolderZip(u"docs"_qs)), bytes);
}

TEST_F(KavraApiClientTest, ResultsKeepOnlyWhatTheyPromise)
{
    // The same path is scripted twice, once per method. The GET answer mixes in a number, a null
    // and an object, and the POST answer has a string where the list belongs.
    service.on(u"GET"_qs, u"/api/talvik/users/anna/tenants"_qs,
               ScriptedReply::json(R"({"tenants":["acme",3,null,"beta",{"x":1}]})"));
    service.on(u"POST"_qs, u"/api/talvik/users/anna/tenants"_qs, ScriptedReply::json(R"({"tenants":"acme"})"));
    service.on(u"GET"_qs, u"/api/talvik/operator-activity/artifact/app"_qs,
               ScriptedReply::json(R"({"records":[{"a":1},"text",{"b":2}]})"));
    service.on(u"GET"_qs, u"/api/talvik/chat-sessions/read"_qs, ScriptedReply::json(R"({"path":"a.md"})"));
    service.on(u"GET"_qs, u"/api/talvik/user-prefs/chat-x/jsonl"_qs,
               ScriptedReply::json(R"({"lines":[{"id":"m1"},{"id":"m2"}],"has_more":true})"));
    service.on(u"GET"_qs, u"/api/talvik/tmux/capture"_qs, ScriptedReply::json(R"({"output":"$ ls\n"})"));

    // Only the two strings out of five entries are kept, in their order. The extra parentheses
    // around the expected list are needed because the macro would otherwise split it at the comma.
    EXPECT_EQ(testing::runTask(client.fetchTenants(u"anna"_qs)), (QStringList{u"acme"_qs, u"beta"_qs}));
    // A string in place of the list gives an empty result; it is neither taken as a single tenant
    // nor reported as an error.
    EXPECT_TRUE(testing::runTask(client.addTenant(u"anna"_qs, u"x"_qs)).isEmpty());
    EXPECT_EQ(testing::runTask(client.getArtifactFeedback(u"app"_qs)),
              (QList<Json>{Json{{"a", 1}}, Json{{"b", 2}}}));
    // The answer has a path but no content, which reads as an empty text and not as a format
    // error.
    EXPECT_EQ(testing::runTask(client.readChatSessionPinned(u"a.md"_qs)), QString());
    const auto page = testing::runTask(client.getUserPrefJsonlPage(u"chat-x"_qs, u"u-1"_qs));
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(page.lines, (QList<Json>{Json{{"id", "m1"}}, Json{{"id", "m2"}}}));
    // Both calls use the same address and yield the same lines; the paged one reports in addition
    // whether there is more.
    EXPECT_EQ(testing::runTask(client.getUserPrefJsonl(u"chat-x"_qs, u"u-1"_qs)), page.lines);
    // The captured answer is handed over as the JSON object itself. Its escaped line break has
    // become a real one by the time it is compared.
    EXPECT_EQ(testing::runTask(client.captureOutput(u"talvik"_qs, u"coordination:main"_qs))["output"], "$ ls\n");
}

TEST_F(KavraApiClientTest, UploadSendsOneFilePart)
{
    service.on(u"POST"_qs, u"/api/vela/exchange/upload"_qs, ScriptedReply::json(R"({"path":"in/a.txt"})"));
    // The length 11 is given because the data contains a zero byte; without it the array would end
    // after "hello". The test thus also shows that uploads are treated as bytes and not as C
    // strings.
    const Json answer = testing::runTask(
        client.uploadExchangeFile(u"vela"_qs, QByteArray("hello\0world", 11), u"re\"port\r\n.txt"_qs, u"in"_qs));
    EXPECT_EQ(answer["path"], "in/a.txt");
    const QByteArray body = service.lastRequest()->body;
    // A quote or line break in the name cannot end the part's header.
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"re%22port%0D%0A.txt\"\r\n"))
        << body.constData();
    EXPECT_TRUE(body.contains("Content-Type: application/octet-stream\r\n"));
    // The 17 bytes are four for the blank line that ends the part's headers, eleven for the data
    // and two for the line break before the boundary. The length must be changed together with the
    // text, as the zero byte rules out counting by terminator.
    EXPECT_TRUE(body.contains(QByteArray("\r\n\r\nhello\0world\r\n", 17)));
}

// A redirect to another host would carry the operator key there.
TEST_F(KavraApiClientTest, RedirectsStayOnTheirOrigin)
{
    // A second service has its own address and so stands for a foreign origin. It would answer
    // with a valid empty list, so following the redirect would end in success and be noticed as a
    // missing exception.
    testing::FakeHttpService elsewhere;
    elsewhere.onAny([](const testing::RecordedRequest &) { return ScriptedReply::json(R"({"machines":[]})"); });
    ScriptedReply away = ScriptedReply::empty(302);
    away.headers = {{"Location", (elsewhere.baseUrl().toString() + u"/api/machines"_qs).toUtf8()}};
    service.on(u"GET"_qs, u"/api/machines"_qs, away);
    // Other answers below 400 count as success, but a redirect that is not followed must not be
    // passed off as a result.
    EXPECT_THROW(testing::runTask(client.listMachines()), KavraApiTransportException);
    // Shows that no request reached the other service, and so no key did either.
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    // A relative Location stays on the same service, so this redirect is to be followed. The one
    // entry returned at the end can come only from the second address, since the 307 itself has no
    // body.
    ScriptedReply here = ScriptedReply::empty(307);
    here.headers = {{"Location", "/api/machines-v2"}};
    service.on(u"GET"_qs, u"/api/logs"_qs, here);
    service.on(u"GET"_qs, u"/api/machines-v2"_qs, ScriptedReply::json(R"({"logs":[{"path":"/x"}]})"));
    EXPECT_EQ(testing::runTask(client.listLogs()).size(), 1);
}

TEST_F(KavraApiClientTest, CallsOverlapAndOutliveTheClient)
{
    ScriptedReply slow = ScriptedReply::json(R"({"machines":[{"name":"slow"}]})");
    // The delay lets the later call overtake this one and keeps the answer outstanding when the
    // client is destroyed.
    slow.delayMs = 150;
    service.on(u"GET"_qs, u"/api/machines"_qs, slow);
    service.on(u"GET"_qs, u"/api/logs"_qs, ScriptedReply::json(R"({"logs":[]})"));
    // Held by pointer so that it can be destroyed in the middle of the test, which the fixture's
    // own client cannot.
    auto owner = std::make_unique<KavraApiClient>(baseWithSlashes(), u"k"_qs);
    auto first = owner->listMachines();
    auto second = owner->listLogs();
    // Both tasks are still unfinished from the caller's view here. They may not reach back into
    // the client object afterwards, so whatever they still need must be owned elsewhere or by the
    // tasks themselves.
    owner.reset();
    // The second call is finished first, which would not work if calls had to wait for one another
    // in the order they were made. The tasks are moved because runTask takes them over.
    EXPECT_TRUE(testing::runTask(std::move(second)).isEmpty());
    const auto machines = testing::runTask(std::move(first));
    ASSERT_EQ(machines.size(), 1);
    EXPECT_EQ(machines.first().name, u"slow"_qs);
}

} // namespace
