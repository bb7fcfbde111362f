#include "halvo_pwd_manager/crypto/crypto_errors.h"
#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "platform/net/api_call.h"
#include "testing/fake_vault_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

#include <functional>

using namespace halvo_pwd_manager;
using testing::FakeVaultService;
using testing::ScriptedReply;

namespace {

const QString kEmail = u"ana@example.org"_qs;
const QString kHash = QString(64, u'a');

struct ClientFixture : ::testing::Test
{
    FakeVaultService service;
    PwdApiClient client{service.baseUrl().toString()};

    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return testing::runTask(std::move(task));
    }
    void run(QCoro::Task<void> task) { testing::runTask(std::move(task)); }

    testing::RecordedRequest last()
    {
        const auto request = service.http().lastRequest();
        EXPECT_TRUE(request);
        return request.value_or(testing::RecordedRequest{});
    }

    // A signed-in account with one of everything.
    void signUp()
    {
        run(client.registerAccount(kEmail, kHash, QString(64, u'5')));
        service.addEntryV2(kEmail, Json{{"id", "e/1"}, {"userId", "u1"}, {"title", "DB"}, {"fields", Json::array()}});
        service.addGrant(kEmail, Json{{"id", "g 1"}, {"status", "pending"}, {"entryId", "e/1"}});
        service.addAgentSecret(kEmail, Json{{"key", "ci/token"}, {"description", "CI"}});
        service.addAgentRequest(kEmail, Json{{"id", "r?1"}, {"status", "pending"}});
        service.addTombstone(kEmail, u"gone"_qs);
    }
};

// The refusal a call ends in, and whether it came as a version conflict.
std::pair<PwdApiException, bool> apiFailure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const PwdConflictException &conflict) {
        return {conflict, true};
    } catch (const PwdApiException &error) {
        return {error, false};
    }
    ADD_FAILURE() << "no PwdApiException";
    return {PwdApiException(0, {}), false};
}

} // namespace

TEST_F(ClientFixture, EveryOperationSendsItsRequestShape)
{
    signUp();
    const struct
    {
        const char *name;
        std::function<void()> call;
        QString method;
        QString rawPath;
        QString rawQuery;
        QByteArray body; // empty: no body sent
    } cases[] = {
        {"salt", [&] { EXPECT_EQ(run(client.getSalt(kEmail)).iterations, 500000); },
         u"GET"_qs, u"/auth/salt"_qs, u"email=ana%40example.org"_qs, {}},
        {"policy", [&] { EXPECT_EQ(run(client.getPolicy()).minLength, 12); },
         u"GET"_qs, u"/auth/policy"_qs, {}, {}},
        {"update policy", [&] { run(client.updatePolicy(Json{{"minLength", 16}})); },
         u"PUT"_qs, u"/auth/policy"_qs, {}, R"({"minLength":16})"},
        {"totp setup", [&] { EXPECT_EQ(run(client.totpSetup()).recoveryCodes.size(), 10); },
         u"POST"_qs, u"/totp/setup"_qs, {}, {}},
        {"totp confirm", [&] { EXPECT_TRUE(run(client.totpConfirm(service.totpCode(kEmail)))); },
         u"POST"_qs, u"/totp/confirm"_qs, {}, "*"},
        {"totp disable", [&] { run(client.totpDisable()); }, u"POST"_qs, u"/totp/disable"_qs, {}, {}},
        {"get vault", [&] { EXPECT_EQ(run(client.getVault()).version, 0); }, u"GET"_qs, u"/vault"_qs, {}, {}},
        {"put vault", [&] { EXPECT_EQ(run(client.putVault(u"TEXT"_qs, 0)), 1); },
         u"PUT"_qs, u"/vault"_qs, {}, R"({"encryptedData":"TEXT","expectedVersion":0})"},
        {"tombstones", [&] { EXPECT_EQ(run(client.getTombstones()).value(0).entryId, u"gone"_qs); },
         u"GET"_qs, u"/vault/tombstones"_qs, {}, {}},
        {"post tombstones", [&] { run(client.postTombstones({u"x"_qs, u"y"_qs})); },
         u"POST"_qs, u"/vault/tombstones"_qs, {}, R"({"entryIds":["x","y"]})"},
        {"entries", [&] { EXPECT_EQ(run(client.listEntriesV2()).size(), 1); }, u"GET"_qs, u"/entries-v2"_qs, {}, {}},
        {"entry", [&] { EXPECT_EQ(run(client.getEntryV2(u"e/1"_qs))["title"], "DB"); },
         u"GET"_qs, u"/entries-v2/e%2F1"_qs, {}, {}},
        {"grants", [&] { EXPECT_EQ(run(client.listCredentialGrants()).size(), 1); },
         u"GET"_qs, u"/credential-grants"_qs, u"status=pending"_qs, {}},
        {"request grant", [&] { run(client.requestCredentialGrant(u"e/1"_qs, u"password"_qs, u"PUB"_qs)); },
         u"POST"_qs, u"/credential-grants/request"_qs, {},
         R"({"entry_id":"e/1","scope":"once","grantee_public_key":"PUB","field_name":"password","reason":"kavra-app debug test grant"})"},
        {"approve", [&] { EXPECT_EQ(run(client.approveCredentialGrant(u"g 1"_qs, u"SEALED"_qs))["status"], "approved"); },
         u"POST"_qs, u"/credential-grants/g%201/approve"_qs, {}, R"({"session_encrypted_value":"SEALED"})"},
        {"deny without reason", [&] { run(client.denyCredentialGrant(u"grant-1"_qs, u""_qs)); },
         u"POST"_qs, u"/credential-grants/grant-1/deny"_qs, {}, R"({})"},
        {"deny with reason", [&] { EXPECT_THROW(run(client.denyCredentialGrant(u"g 1"_qs, u"no"_qs)), PwdApiException); },
         u"POST"_qs, u"/credential-grants/g%201/deny"_qs, {}, R"({"approval_reason":"no"})"},
        {"secrets", [&] { EXPECT_EQ(run(client.listAgentVaultSecrets()).size(), 1); },
         u"GET"_qs, u"/agent-vault/secrets"_qs, {}, {}},
        {"requests, no status", [&] { EXPECT_EQ(run(client.listAgentVaultRequests()).size(), 1); },
         u"GET"_qs, u"/agent-vault/requests"_qs, {}, {}},
        {"requests by status", [&] { EXPECT_EQ(run(client.listAgentVaultRequests(u"approved"_qs)).size(), 0); },
         u"GET"_qs, u"/agent-vault/requests"_qs, u"status=approved"_qs, {}},
        {"decide", [&] { EXPECT_EQ(run(client.decideAgentVaultRequest(u"r?1"_qs, u"approve"_qs))["status"], "approve"); },
         u"POST"_qs, u"/agent-vault/requests/r%3F1/decide"_qs, {}, R"({"decision":"approve","via":"web"})"},
        {"rotated", [&] { run(client.markAgentVaultSecretRotated(u"ci/token"_qs)); },
         u"POST"_qs, u"/agent-vault/secrets/ci%2Ftoken/rotated"_qs, {}, {}},
        {"secret meta", [&] { EXPECT_EQ(run(client.updateAgentVaultSecretMeta(u"ci/token"_qs, u"d"_qs, std::nullopt))["description"], "d"); },
         u"PUT"_qs, u"/agent-vault/secrets/ci%2Ftoken"_qs, {}, R"({"description":"d","notes":null})"},
        {"refresh",
         [&] {
             const QString token = run(client.refresh());
             EXPECT_EQ(client.token(), token);
         },
         u"POST"_qs, u"/auth/refresh"_qs, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString tokenBefore = client.token().value_or(QString());
        c.call();
        const auto request = last();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.rawPath, c.rawPath);
        EXPECT_EQ(request.rawQuery, c.rawQuery);
        if (c.body == "*")
            EXPECT_FALSE(request.body.isEmpty());
        else if (!c.body.isEmpty())
            EXPECT_EQ(request.body, c.body);
        else
            EXPECT_TRUE(request.body.isEmpty());
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        EXPECT_EQ(request.header("Authorization"), "Bearer " + tokenBefore.toUtf8());
    }
}

TEST_F(ClientFixture, SignInStoresTokensAndReadsTheSecondFactorStrictly)
{
    service.addAccount(kEmail, u"pw"_qs, 1000);
    EXPECT_FALSE(client.token());
    EXPECT_THROW(run(client.login(kEmail, kHash)), PwdApiException);
    EXPECT_FALSE(last().hasHeader("Authorization"));

    const struct
    {
        const char *answer;
        bool totpRequired;
    } cases[] = {
        {R"({"token":"t1"})", false},
        {R"({"token":"t2","totpRequired":false})", false},
        {R"({"token":"t3","totpRequired":"true"})", false},
        {R"({"token":"t4","totpRequired":true})", true},
    };
    for (const auto &c : cases) {
        service.http().on(u"POST"_qs, u"/auth/login"_qs, ScriptedReply::json(c.answer));
        const LoginResult result = run(client.login(kEmail, kHash));
        EXPECT_EQ(result.totpRequired, c.totpRequired) << c.answer;
        EXPECT_EQ(client.token(), result.token);
    }
    EXPECT_EQ(last().body, QByteArray(R"({"email":"ana@example.org","authKeyHash":")") + kHash.toUtf8() + "\"}");

    client.clearToken();
    run(client.checkHealth());
    EXPECT_FALSE(last().hasHeader("Authorization"));
}

TEST_F(ClientFixture, RefusalsCarryTheServersTextAndConflictsOnlyOnTheVault)
{
    const struct
    {
        QString path;
        ScriptedReply reply;
        int status;
        QString message;
    } cases[] = {
        {u"/auth/policy"_qs, ScriptedReply::json(R"({"error":"Bad policy"})", 400), 400, u"Bad policy"_qs},
        {u"/auth/policy"_qs, ScriptedReply::text("plain words", 400), 400, u"plain words"_qs},
        {u"/auth/policy"_qs, ScriptedReply::json(R"({"error":42})", 400), 400, u"{\"error\":42}"_qs},
        {u"/auth/policy"_qs, ScriptedReply::json(R"({"message":"x"})", 503), 503, u"{\"message\":\"x\"}"_qs},
        {u"/vault/tombstones"_qs, ScriptedReply::json(R"({"error":"Version conflict","serverVersion":3,"serverData":""})", 409),
         409, u"Version conflict"_qs},
    };
    for (const auto &c : cases) {
        service.http().on(u"GET"_qs, c.path, c.reply);
        const auto [error, conflict] = apiFailure([&] {
            if (c.path == u"/auth/policy"_qs)
                run(client.getPolicy());
            else
                run(client.getTombstones());
        });
        EXPECT_EQ(error.statusCode(), c.status);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.toString(), u"PwdApiException(%1): %2"_qs.arg(c.status).arg(c.message));
        EXPECT_FALSE(conflict);
    }

    service.http().on(u"PUT"_qs, u"/vault"_qs,
                      ScriptedReply::json(R"({"error":"Version conflict","serverVersion":8,"serverData":"SRV"})", 409));
    try {
        run(client.putVault(u"x"_qs, 2));
        ADD_FAILURE() << "no conflict";
    } catch (const PwdConflictException &conflict) {
        EXPECT_EQ(conflict.serverVersion(), 8);
        EXPECT_EQ(conflict.serverData(), u"SRV"_qs);
        EXPECT_EQ(conflict.message(), u"Version conflict"_qs);
    }
    service.http().on(u"PUT"_qs, u"/vault"_qs, ScriptedReply::json(R"({"serverVersion":"8","serverData":"SRV"})", 409));
    EXPECT_THROW(run(client.putVault(u"x"_qs, 2)), PwdTypeError);
}

TEST_F(ClientFixture, AnswersOfTheWrongShapeAreTypeErrors)
{
    service.http().on(u"POST"_qs, u"/auth/refresh"_qs, ScriptedReply::text("", 200));
    EXPECT_THROW(run(client.refresh()), PwdTypeError);
    service.http().on(u"POST"_qs, u"/totp/disable"_qs, ScriptedReply::text("", 200));
    EXPECT_NO_THROW(run(client.totpDisable()));
    service.http().on(u"GET"_qs, u"/vault"_qs, ScriptedReply::json(R"([1,2])"));
    EXPECT_THROW(run(client.getVault()), PwdTypeError);
    service.http().on(u"GET"_qs, u"/auth/salt"_qs, ScriptedReply::json(R"({"salt":"00","iterations":"1000"})"));
    EXPECT_THROW(run(client.getSalt(kEmail)), PwdTypeError);
    service.http().on(u"GET"_qs, u"/entries-v2"_qs, ScriptedReply::json(R"({"entries":[1]})"));
    EXPECT_THROW(run(client.listEntriesV2()), PwdTypeError);
    service.http().on(u"GET"_qs, u"/agent-vault/secrets"_qs, ScriptedReply::json(R"({})"));
    EXPECT_TRUE(run(client.listAgentVaultSecrets()).isEmpty());
    service.http().on(u"GET"_qs, u"/auth/policy"_qs, ScriptedReply::json(R"({"minLength":"12"})"));
    EXPECT_THROW(run(client.getPolicy()), PwdTypeError);
    service.http().on(u"GET"_qs, u"/auth/policy"_qs, ScriptedReply::json(R"({"requireDigits":true,"expired":null})"));
    const PasswordPolicy policy = run(client.getPolicy());
    EXPECT_TRUE(policy.requireDigits);
    EXPECT_EQ(policy.maxAgeDays, 90);
    EXPECT_FALSE(policy.expired);
}

TEST_F(ClientFixture, IdsCannotLeaveTheirSegmentAndHealthNeverThrows)
{
    signUp();
    service.http().clearRequests();
    // "." and ".." cannot be sent as a segment: refused before anything goes out.
    EXPECT_THROW(run(client.getEntryV2(u".."_qs)), platform::ApiError);
    EXPECT_TRUE(service.http().requests().isEmpty());
    EXPECT_THROW(run(client.getEntryV2(u"../vault"_qs)), PwdApiException);
    EXPECT_EQ(last().rawPath, u"/entries-v2/..%2Fvault"_qs);

    EXPECT_TRUE(run(client.checkHealth()));
    service.http().on(u"GET"_qs, u"/health"_qs, ScriptedReply::json(R"({"status":"degraded"})"));
    EXPECT_FALSE(run(client.checkHealth()));
    service.http().on(u"GET"_qs, u"/health"_qs, ScriptedReply::text("oops", 500));
    EXPECT_FALSE(run(client.checkHealth()));
    PwdApiClient nowhere(u"http://127.0.0.1:1"_qs);
    EXPECT_FALSE(run(nowhere.checkHealth()));
    EXPECT_THROW(run(nowhere.getVault()), platform::ApiError);
}

TEST_F(ClientFixture, TheTokenNeverFollowsARedirectToAnotherServer)
{
    testing::FakeHttpService elsewhere;
    elsewhere.on(u"GET"_qs, u"/entries-v2/x"_qs, ScriptedReply::json(R"({"id":"x"})"));
    ScriptedReply redirect = ScriptedReply::empty(302);
    redirect.headers = {{"Location", elsewhere.baseUrl().toString().toUtf8() + "/entries-v2/x"}};
    service.http().on(u"GET"_qs, u"/entries-v2/x"_qs, redirect);
    client.setToken(u"secret-session"_qs);
    EXPECT_ANY_THROW(run(client.getEntryV2(u"x"_qs)));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}
