/*
 * Runs the client's coroutines to their end with runTask against fake services whose address
 * becomes the client's base address. The tests go from the parts to the whole: the choice of a
 * refusal's text, the exact request of each operation, a session that carries its token and ids
 * from step to step, and last the odd answers and failures. FakeAuthService acts as a service with
 * users, tokens and grants, while FakeHttpService replies as scripted and records what reached it.
 * Expected requests are spelled out in full, so a change to a path, a key or the key order in the
 * client has to be made here too.
 */
#include "halvo_auth/services/auth_api_client.h"
#include "testing/fake_auth_service.h"
#include "testing/run_task.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>

using halvo_auth::AuthApiClient;
using halvo_auth::AuthApiException;
using halvo_auth::AuthFormatException;
using halvo_auth::AuthTransportException;
using halvo_base::Json;
using testing::FakeAuthService;
using testing::ScriptedReply;

namespace {

// Awaits a task and drops its value, so that operations with different result types fit the one
// ClientCall signature; an exception still passes through. The task is taken by value and so lives
// in this coroutine's frame: call() hands over a temporary, which a reference would outlive.
template <typename T>
QCoro::Task<void> ignoreResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

using ClientCall = std::function<QCoro::Task<void>(const AuthApiClient &)>;

// Turns a lambda over the client into a table entry, keeping a copy of it. The client arrives
// const, so `auto &c` in the entries deduces a const client and only const operations can be
// listed.
template <typename F>
ClientCall call(F f)
{
    return [f](const AuthApiClient &client) { return ignoreResult(f(client)); };
}

// The header check spells this value out again as "Bearer tok-123"; change both together.
const QString kToken = u"tok-123"_qs;

} // namespace

TEST(AuthApiClient, RefusalMessagesFollowTheServiceText)
{
    struct Case
    {
        int status;
        QByteArray body;
        QString message;
    };
    // An empty body leaves only the status, so 500 gives "HTTP 500". An object with neither key
    // and a JSON list both come back as the unchanged body, braces and quotes included.
    const Case cases[] = {
        {401, R"({"error": "Invalid token"})", u"Invalid token"_qs},
        {400, R"({"message": "Bad input"})", u"Bad input"_qs},
        {500, "", u"HTTP 500"_qs},
        {502, "Bad gateway from proxy", u"Bad gateway from proxy"_qs},
        // The chosen "error" is not text: the whole body, even with a "message".
        {409, R"({"error": 42, "message": "ignored"})", uR"({"error": 42, "message": "ignored"})"_qs},
        {404, R"({"detail": "x"})", uR"({"detail": "x"})"_qs},
        {422, R"(["a"])", uR"(["a"])"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(halvo_auth::authErrorMessage(c.status, c.body), c.message) << c.body.constData();

    // Through the wire: the exception carries status and text.
    FakeAuthService service;
    // The account exists, so the refusal below is about the password alone.
    service.addUser(u"ada@example.org"_qs, u"secret-1"_qs);
    const AuthApiClient client(service.baseUrl().toString());
    try {
        testing::runTask(client.login(u"ada@example.org"_qs, u"wrong-pw"_qs));
        // Reached only when login returns normally; without it a sign-in that wrongly succeeds
        // would pass unnoticed.
        FAIL() << "a wrong password signs in";
    } catch (const AuthApiException &error) {
        EXPECT_EQ(error.statusCode(), 401);
        EXPECT_EQ(error.message(), u"Invalid email or password");
        EXPECT_EQ(error.toString(), u"AuthApiException(401): Invalid email or password");
        // what() is a C string, so the comparison has to be by characters; EXPECT_EQ would compare
        // two addresses.
        EXPECT_STREQ(error.what(), "AuthApiException(401): Invalid email or password");
    }
}

TEST(AuthApiClient, EveryOperationSendsItsRequest)
{
    struct Case
    {
        const char *name;
        ClientCall run;
        QString method;
        // Path and query are compared still percent-encoded. The id "g/1" must arrive as "g%2F1",
        // one path segment, and the user "u 1" as "u%201"; decoded values would hide a missing
        // escape.
        QString rawPath;
        QString rawQuery;
        std::string body; // compact JSON, in order; empty for none
    };
    // Expiry given in local time at +02:00 goes out in UTC.
    const QDateTime expiry(QDate(2024, 6, 1), QTime(12, 0), QTimeZone(2 * 3600));
    // The password " pass word " keeps its outer blanks, which shows that it is not trimmed.
    // Optional values that are not given leave no key behind: the short createGrant has neither
    // "reason" nor "expires_at", and createConnection without a config has no "config".
    const Case cases[] = {
        {"login", call([](auto &c) { return c.login(u"ada@example.org"_qs, u" pass word "_qs); }), u"POST"_qs,
         u"/auth/login"_qs, {},
         R"({"email":"ada@example.org","password":" pass word ","device_name":"Halvo AI Kavra App","device_type":"mobile"})"},
        {"getMe", call([](auto &c) { return c.getMe(kToken); }), u"GET"_qs, u"/auth/me"_qs, {}, {}},
        {"listPermissions", call([](auto &c) { return c.listPermissions(kToken); }), u"GET"_qs, u"/permissions"_qs,
         {}, {}},
        {"listGrants unfiltered", call([](auto &c) { return c.listGrants(kToken, {}, {}); }), u"GET"_qs,
         u"/grants"_qs, {}, {}},
        {"listGrants filtered", call([](auto &c) { return c.listGrants(kToken, u"admin.logs"_qs, u"u 1"_qs); }),
         u"GET"_qs, u"/grants"_qs, u"permission=admin.logs&user=u%201"_qs, {}},
        {"createGrant", call([](auto &c) { return c.createGrant(kToken, u"admin.logs"_qs, u"user"_qs, u"u1"_qs); }),
         u"POST"_qs, u"/grants"_qs, {}, R"({"permission_key":"admin.logs","grant_type":"user","grant_value":"u1"})"},
        {"createGrant full",
         call([expiry](auto &c) {
             // 12:00 at 7200 seconds east of UTC becomes "10:00:00.000Z", written with
             // milliseconds even when they are zero.
             return c.createGrant(kToken, u"admin.logs"_qs, u"user"_qs, u"u1"_qs, u"audit"_qs, expiry);
         }),
         u"POST"_qs, u"/grants"_qs, {},
         R"({"permission_key":"admin.logs","grant_type":"user","grant_value":"u1","reason":"audit","expires_at":"2024-06-01T10:00:00.000Z"})"},
        {"revokeGrant", call([](auto &c) { return c.revokeGrant(kToken, u"g/1"_qs); }), u"DELETE"_qs,
         u"/grants/g%2F1"_qs, {}, {}},
        {"listAudit", call([](auto &c) { return c.listAudit(kToken); }), u"GET"_qs, u"/audit"_qs, u"limit=100"_qs,
         {}},
        {"listAudit filtered", call([](auto &c) { return c.listAudit(kToken, u"grant.create"_qs, u"ada"_qs); }),
         u"GET"_qs, u"/audit"_qs, u"limit=100&action=grant.create&actor=ada"_qs, {}},
        {"getConnections", call([](auto &c) { return c.getConnections(kToken, u"log_server"_qs); }), u"GET"_qs,
         u"/me/connections"_qs, u"type=log_server"_qs, {}},
        {"createConnection",
         call([](auto &c) {
             return c.createConnection(kToken, u"Vault"_qs, u"vault_server"_qs, u"https://vault.example"_qs);
         }),
         u"POST"_qs, u"/me/connections"_qs, {},
         R"({"service_type":"vault_server","name":"Vault","url":"https://vault.example"})"},
        {"createConnection with config",
         call([](auto &c) {
             // A braced list of pairs that start with a text builds a JSON object, so this config
             // is {"api_key":"k"} and not an array.
             return c.createConnection(kToken, u"Logs"_qs, u"log_server"_qs, u"https://logs.example"_qs,
                                       Json{{"api_key", "k"}});
         }),
         u"POST"_qs, u"/me/connections"_qs, {},
         R"({"service_type":"log_server","name":"Logs","url":"https://logs.example","config":{"api_key":"k"}})"},
        {"updateConnection",
         call([](auto &c) { return c.updateConnection(kToken, u"c 1"_qs, Json{{"name", "New"}, {"url", "u"}}); }),
         u"PATCH"_qs, u"/me/connections/c%201"_qs, {}, R"({"name":"New","url":"u"})"},
        {"deleteConnection", call([](auto &c) { return c.deleteConnection(kToken, u"c1"_qs); }), u"DELETE"_qs,
         u"/me/connections/c1"_qs, {}, {}},
    };

    testing::FakeHttpService service;
    // One answer that every operation can read.
    service.onAny([](const testing::RecordedRequest &) {
        // Token and user serve login and getMe, the remaining keys make a readable grant, and the
        // connection calls take the object as it is. The listing calls have to get by without
        // finding any entries.
        return ScriptedReply::json(R"({"access_token": "t", "user": {"id": "u1", "email": "ada@example.org"},
            "id": "g1", "permission_key": "k", "grant_type": "user", "grant_value": "u1"})");
    });
    // The base address's own path is replaced by each operation's path.
    const AuthApiClient client(service.baseUrl().toString() + u"/some/base/"_qs);
    for (const Case &c : cases) {
        // Cleared before each call so that the count of one below belongs to this entry alone; a
        // repeated request would show up as two.
        service.clearRequests();
        ASSERT_NO_THROW(testing::runTask(c.run(client))) << c.name;
        // Has to stop the test on failure, because first() on an empty list is not allowed.
        ASSERT_EQ(service.requests().size(), 1) << c.name;
        const auto &request = service.requests().first();
        EXPECT_EQ(request.method, c.method) << c.name;
        EXPECT_EQ(request.rawPath, c.rawPath) << c.name;
        EXPECT_EQ(request.rawQuery, c.rawQuery) << c.name;
        // Expected on every request, also on a GET or DELETE that carries no body.
        EXPECT_EQ(request.header("Content-Type"), "application/json") << c.name;
        EXPECT_EQ(request.header("Accept"), "application/json") << c.name;
        // The entry's name selects this branch, so renaming "login" in the table breaks the check.
        // The view compares characters, where == on two C strings would compare addresses.
        if (QByteArrayView(c.name) == "login")
            EXPECT_FALSE(request.hasHeader("Authorization"));
        else
            EXPECT_EQ(request.header("Authorization"), "Bearer tok-123") << c.name;
        // With no body expected, nothing may be sent, and an empty text could not be parsed
        // anyway. Otherwise parsing and dumping evens out the spacing but keeps the order of keys:
        // "email" before "password" before "device_name", as the table has them.
        if (c.body.empty())
            EXPECT_TRUE(request.body.isEmpty()) << c.name;
        else
            EXPECT_EQ(Json::parse(request.body.toStdString()).dump(), c.body) << c.name;
    }
}

// One session from sign-in to expiry. Each step uses what an earlier one returned, so the order
// matters.
TEST(AuthApiClient, WorksAgainstTheService)
{
    FakeAuthService service;
    const QString adaId = service.addUser(u"ada@example.org"_qs, u"secret-1"_qs, u"Ada"_qs);
    const AuthApiClient client(service.baseUrl().toString());

    const auto session = testing::runTask(client.login(u"ada@example.org"_qs, u"secret-1"_qs));
    EXPECT_EQ(session.user.id, adaId);
    EXPECT_EQ(session.user.displayName, u"Ada"_qs);
    // Asks the service itself whose token this is, so the token is known to be the one it issued
    // and not merely some text.
    EXPECT_EQ(service.tokenOwner(session.token), u"ada@example.org"_qs);
    EXPECT_EQ(testing::runTask(client.getMe(session.token)), session.user);

    const auto grant = testing::runTask(client.createGrant(session.token, u"admin.logs"_qs, u"user"_qs, adaId,
                                                           u"on call"_qs));
    EXPECT_EQ(grant.permissionKey, u"admin.logs");
    EXPECT_TRUE(grant.isActive());
    testing::runTask(client.revokeGrant(session.token, grant.id));
    // Revoking does not remove the grant: it is still listed, and only isActive() turns from true
    // to false.
    const auto grants = testing::runTask(client.listGrants(session.token, u"admin.logs"_qs, adaId));
    ASSERT_EQ(grants.size(), 1);
    EXPECT_FALSE(grants.first().isActive());
    // One grant was revoked above, so exactly one entry has this action, and it points back to
    // that grant.
    const auto audit = testing::runTask(client.listAudit(session.token, u"grant_revoked"_qs));
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit.first().grantId, grant.id);

    const Json created = testing::runTask(
        client.createConnection(session.token, u"Logs"_qs, u"log_server"_qs, u"https://logs.example"_qs));
    // The id comes from the service's answer; the update and the delete below address the
    // connection by it.
    const QString id = halvo_base::readString(created, "id");
    testing::runTask(client.updateConnection(session.token, id, Json{{"name", "Central"}}));
    const auto logs = testing::runTask(client.getConnections(session.token, u"log_server"_qs));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs.first()["name"], "Central");
    // The only connection is a log server, so a filter on the other type must find nothing.
    EXPECT_TRUE(testing::runTask(client.getConnections(session.token, u"vault_server"_qs)).isEmpty());
    testing::runTask(client.deleteConnection(session.token, id));
    EXPECT_TRUE(testing::runTask(client.getConnections(session.token, u"log_server"_qs)).isEmpty());

    // Comes last because the token is of no use afterwards. The same token served every call
    // above, so the refusal can only come from the expiry.
    service.expireToken(session.token);
    EXPECT_THROW(testing::runTask(client.getMe(session.token)), AuthApiException);
}

// Each on() for a method and path already scripted replaces the earlier answer, so every
// expectation belongs to the script right above it.
TEST(AuthApiClient, AnswerShapesAndFailures)
{
    testing::FakeHttpService service;
    const AuthApiClient client(service.baseUrl().toString());

    // Connections as a bare list or under "connections".
    service.on(u"GET"_qs, u"/me/connections"_qs, ScriptedReply::json(R"([{"id": "c1"}, 3])"));
    // The entry 3 is no object and is skipped: two entries in, one connection out.
    EXPECT_EQ(testing::runTask(client.getConnections(kToken, u"log_server"_qs)).size(), 1);
    service.on(u"GET"_qs, u"/me/connections"_qs, ScriptedReply::json(R"({"connections": [{"id": "c1"}, {"id": "c2"}]})"));
    EXPECT_EQ(testing::runTask(client.getConnections(kToken, u"log_server"_qs)).size(), 2);

    // An empty POST answer reads as an empty map.
    service.on(u"POST"_qs, u"/me/connections"_qs, ScriptedReply::empty(201));
    // Compared with an empty object, which differs from a JSON null, so callers can look up keys
    // in the result.
    EXPECT_EQ(testing::runTask(client.createConnection(kToken, u"n"_qs, u"log_server"_qs, u"u"_qs)), Json::object());

    // getMe reads "user" when it is an object, else the whole answer.
    service.on(u"GET"_qs, u"/auth/me"_qs, ScriptedReply::json(R"({"id": "u2", "email": "bo@example.org"})"));
    EXPECT_EQ(testing::runTask(client.getMe(kToken)).id, u"u2");

    // A GET answer that is not JSON, a list entry that cannot be read.
    service.on(u"GET"_qs, u"/permissions"_qs, ScriptedReply::text("<html>"));
    EXPECT_THROW(testing::runTask(client.listPermissions(kToken)), AuthFormatException);
    service.on(u"GET"_qs, u"/grants"_qs, ScriptedReply::json(R"({"grants": [{"id": "g1"}]})"));
    // This grant has an id but lacks its other required fields. One unreadable grant fails the
    // whole list, while a stray connection entry is merely skipped.
    EXPECT_THROW(testing::runTask(client.listGrants(kToken)), AuthFormatException);
    // An absent list is empty.
    service.on(u"GET"_qs, u"/audit"_qs, ScriptedReply::json("{}"));
    EXPECT_TRUE(testing::runTask(client.listAudit(kToken)).isEmpty());

    service.on(u"GET"_qs, u"/auth/me"_qs, ScriptedReply::dropped());
    EXPECT_THROW(testing::runTask(client.getMe(kToken)), AuthTransportException);

    // A server that takes the request and never answers ends in a failure
    // once the receive time-out passes, for sign-in and resume alike.
    ScriptedReply silent = ScriptedReply::json(R"({"token": "t", "user": {"id": "u1", "email": "e@x"}})");
    // Far beyond the 300 ms granted below, so the time-out wins clearly, yet shorter than the
    // default of 30 s, with which the answer would still arrive in time.
    silent.delayMs = 20'000;
    service.on(u"POST"_qs, u"/auth/login"_qs, silent);
    service.on(u"GET"_qs, u"/auth/me"_qs, silent);
    const AuthApiClient impatient(service.baseUrl().toString(), std::chrono::milliseconds(300));
    // Round 0 signs in and round 1 asks for the user. Inside the loop the counter hides the call()
    // helper.
    for (int call = 0; call < 2; ++call) {
        try {
            if (call == 0)
                testing::runTask(impatient.login(u"e@x"_qs, u"pw"_qs));
            else
                testing::runTask(impatient.getMe(kToken));
            // Records the failure and goes on, where FAIL() would leave the test and skip the
            // round for getMe.
            ADD_FAILURE() << "call " << call << " waited for the answer";
        } catch (const AuthTransportException &e) {
            // 300 ms is reported in seconds, as "0.3 s". The check looks for a part of the text
            // only, so the wording around it may change.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"no answer within 0.3 s"_qs)) << e.what();
        }
    }

    // No address configured: nothing is sent.
    service.clearRequests();
    // The braces matter: with QString() this line would declare a function instead of creating a
    // client.
    const AuthApiClient unconfigured(QString{});
    EXPECT_THROW(testing::runTask(unconfigured.getMe(kToken)), AuthTransportException);
    EXPECT_TRUE(service.requests().isEmpty());
}
