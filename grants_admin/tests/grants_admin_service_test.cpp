/*
 * Runs the service through the real client against a fake authentication server and checks the
 * requests that arrive there. The fixture supplies the server, the client and a valid token, while
 * each test supplies the getter that decides what token the service sees. The small adapters at
 * the top give all operations one signature, so that tests can loop over them.
 */
#include "grants_admin/services/grants_admin_service.h"
#include "halvo_auth/services/auth_api_client.h"
#include "testing/fake_auth_service.h"
#include "testing/run_task.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>

using grants_admin::GrantsAdminService;
using grants_admin::GrantsAdminStateError;
using halvo_base::Json;
using testing::FakeAuthService;

namespace {

// Drops the result so that operations with different result types fit one signature. Awaiting the
// task rethrows its exception, so a failure still reaches the test.
template <typename T>
QCoro::Task<void> discardServiceResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

using ServiceCall = std::function<QCoro::Task<void>(const GrantsAdminService &)>;

// Takes a generic lambda, whose `auto &` parameter becomes a const GrantsAdminService here; only
// const operations can be wrapped.
template <typename F>
ServiceCall serviceCall(F f)
{
    return [f](const GrantsAdminService &service) { return discardServiceResult(f(service)); };
}

// The list is kept by hand: an operation added to the service is covered by the token test only
// once it is added here too. The arguments are placeholders, since that test expects a failure
// before they are used.
QList<std::pair<const char *, ServiceCall>> everyOperation()
{
    return {
        {"listPermissions", serviceCall([](auto &s) { return s.listPermissions(); })},
        {"listGrants", serviceCall([](auto &s) { return s.listGrants(); })},
        {"createGrant", serviceCall([](auto &s) { return s.createGrant(u"k"_qs, u"email"_qs, u"a@b.c"_qs); })},
        {"revokeGrant", serviceCall([](auto &s) { return s.revokeGrant(u"g1"_qs); })},
        {"listAudit", serviceCall([](auto &s) { return s.listAudit(); })},
    };
}

struct GrantsServiceFixture
{
    GrantsServiceFixture()
    {
        auth.addUser(u"ada@example.org"_qs, u"pw-1"_qs);
        token = auth.issueToken(u"ada@example.org"_qs);
    }

    GrantsAdminService service(std::function<std::optional<QString>()> getter)
    {
        return GrantsAdminService(client, std::move(getter));
    }

    // Must stay declared before `client`, whose initializer asks it for the base URL; members are
    // initialized in the order of declaration.
    FakeAuthService auth;
    std::shared_ptr<const halvo_auth::AuthApiClient> client =
        std::make_shared<halvo_auth::AuthApiClient>(auth.baseUrl().toString());
    QString token;
};

} // namespace

TEST(GrantsAdminService, WithoutATokenEveryOperationFailsBeforeAnyRequest)
{
    GrantsServiceFixture fixture;
    // The three ways to have no token: the getter answers nothing, it answers an empty text, or
    // there is no getter at all.
    const std::function<std::optional<QString>()> getters[] = {
        [] { return std::optional<QString>(); },
        [] { return std::optional<QString>(QString()); },
        {},
    };
    for (const auto &getter : getters) {
        const GrantsAdminService service = fixture.service(getter);
        for (const auto &[name, run] : everyOperation()) {
            try {
                testing::runTask(run(service));
                // Reached only when the operation did not throw. An exception of another type is
                // not caught below and fails the test as well.
                ADD_FAILURE() << name << " ran without a token";
            } catch (const GrantsAdminStateError &error) {
                EXPECT_EQ(error.message(), u"GrantsAdminService has no session token.") << name;
                EXPECT_STREQ(error.what(), "Bad state: GrantsAdminService has no session token.") << name;
            }
        }
    }
    // Five operations under three getters make 15 calls, and not one may have reached the server.
    EXPECT_TRUE(fixture.auth.http().requests().isEmpty());
}

TEST(GrantsAdminService, ReadsTheTokenAtEveryCall)
{
    // The service is made before sign-in, as the plug-in list is.
    GrantsServiceFixture fixture;
    std::optional<QString> current;
    // The getter captures `current` by reference, so each later change to it shows in the
    // service's next call.
    const GrantsAdminService service = fixture.service([&current] { return current; });
    EXPECT_THROW(testing::runTask(service.listPermissions()), GrantsAdminStateError);
    current = fixture.token;
    EXPECT_NO_THROW(testing::runTask(service.listPermissions()));
    ASSERT_EQ(fixture.auth.http().requests().size(), 1);
    EXPECT_EQ(fixture.auth.http().requests().first().header("Authorization"), "Bearer " + fixture.token.toUtf8());
    current.reset();
    EXPECT_THROW(testing::runTask(service.listPermissions()), GrantsAdminStateError);
    // Still the one request from the signed-in call: the calls before and after it failed without
    // sending anything.
    EXPECT_EQ(fixture.auth.http().requests().size(), 1);
}

TEST(GrantsAdminService, SendsFiltersOnlyWhenGiven)
{
    GrantsServiceFixture fixture;
    const GrantsAdminService service = fixture.service([&fixture] { return fixture.token; });
    struct Case
    {
        const char *name;
        ServiceCall run;
        QString path;
        QString query;
    };
    // The first case passes empty texts rather than leaving the filters out, and still expects no
    // query. The audit cases expect "limit=100" although the service passes no limit; the client
    // adds it.
    const Case cases[] = {
        {"no grant filters", serviceCall([](auto &s) { return s.listGrants(QString(), QString()); }), u"/grants"_qs,
         QString()},
        {"user only", serviceCall([](auto &s) { return s.listGrants(std::nullopt, u"u-7"_qs); }), u"/grants"_qs,
         u"user=u-7"_qs},
        {"both", serviceCall([](auto &s) { return s.listGrants(u"admin.logs"_qs, u"u-7"_qs); }), u"/grants"_qs,
         u"permission=admin.logs&user=u-7"_qs},
        {"audit unfiltered", serviceCall([](auto &s) { return s.listAudit(); }), u"/audit"_qs, u"limit=100"_qs},
        {"audit action and actor",
         serviceCall([](auto &s) { return s.listAudit(u"grant_created"_qs, u"ada@example.org"_qs); }), u"/audit"_qs,
         u"limit=100&action=grant_created&actor=ada%40example.org"_qs},
    };
    for (const Case &c : cases) {
        // Clearing before each case makes first() below the request of that case.
        fixture.auth.http().clearRequests();
        testing::runTask(c.run(service));
        ASSERT_EQ(fixture.auth.http().requests().size(), 1) << c.name;
        const auto &request = fixture.auth.http().requests().first();
        EXPECT_EQ(request.path, c.path) << c.name;
        // Both sides are decoded before comparing, so it makes no difference whether the "@" was
        // sent plainly or as "%40".
        EXPECT_EQ(QUrl::fromPercentEncoding(request.rawQuery.toUtf8()),
                  QUrl::fromPercentEncoding(c.query.toUtf8()))
            << c.name;
    }
}

TEST(GrantsAdminService, CreatesAndRevokesGrants)
{
    GrantsServiceFixture fixture;
    const GrantsAdminService service = fixture.service([&fixture] { return fixture.token; });
    // The start of a local day, sent in UTC.
    const QDateTime expiry(QDate(2031, 3, 4), QTime(0, 0), QTimeZone(3600));
    const auto grant = testing::runTask(
        service.createGrant(u"admin.logs"_qs, u"domain"_qs, u"example.org"_qs, u"on call"_qs, expiry));
    const auto &create = fixture.auth.http().requests().last();
    EXPECT_EQ(create.method, u"POST");
    EXPECT_EQ(create.path, u"/grants");
    // The expiry is midnight of 2031-03-04 at an offset of 3600 s, one hour ahead of UTC, so it is
    // sent as 23:00 on 2031-03-03.
    EXPECT_EQ(Json::parse(create.body.toStdString()),
              (Json{{"permission_key", "admin.logs"},
                    {"grant_type", "domain"},
                    {"grant_value", "example.org"},
                    {"reason", "on call"},
                    {"expires_at", "2031-03-03T23:00:00.000Z"}}));
    EXPECT_EQ(grant.grantValue, u"example.org");

    testing::runTask(service.revokeGrant(grant.id));
    EXPECT_EQ(fixture.auth.http().requests().last().method, u"DELETE");
    EXPECT_EQ(fixture.auth.http().requests().last().path, u"/grants/"_qs + grant.id);
    // A revoked grant is still listed, so the test expects one entry that is no longer active
    // rather than an empty list.
    const auto grants = testing::runTask(service.listGrants(u"admin.logs"_qs));
    ASSERT_EQ(grants.size(), 1);
    EXPECT_FALSE(grants.first().isActive());

    // Refusals pass through unchanged.
    EXPECT_THROW(testing::runTask(service.revokeGrant(u"missing"_qs)), halvo_auth::AuthApiException);
}
