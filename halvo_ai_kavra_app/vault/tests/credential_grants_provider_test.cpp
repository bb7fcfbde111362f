/*
 * Tests the grants provider against fake vault servers, and the polling service both on top of it
 * and over two small providers defined here. A fixture test unlocks vaults, files entries and
 * grants on the fakes, runs an operation to its end, and compares the result, the error text or
 * the recorded requests. The polling tests drive start(), tick() and the lifecycle by hand and
 * watch what is published. Scripted failures and routes stay in force until they are cleared, so
 * the order of steps within a test matters.
 */
#include "halvo_ai_kavra_app/vault/grants_polling_service.h"
#include "halvo_ai_kavra_app/vault/tests/vault_grants_fixture.h"
#include "halvo_pwd_manager/tests/open_sealed.h"
#include "platform/net/failure_words.h"

using namespace halvo_ai_kavra_app;
using namespace halvo_pwd_manager;
using grants_admin::DebugGrantCandidate;
using grants_admin::PendingCredentialGrant;
using namespace vault_grants_tests;


// One listing is taken through its stages: nothing unlocked, several vaults merged, one failing,
// one locked, and none answering. Each stage builds on the state the last one left.
TEST_F(GrantsFixture, ListPendingMergesUnlockedVaultsNewestFirstSkipsOneThatIsDownAndFailsWhereNoneAnswers)
{
    // Nothing unlocked: nothing listed, nothing to decide.
    EXPECT_TRUE(testing::runTask(provider->listPending()).grants.isEmpty());
    // With no vault unlocked findVaultOf() asks nobody, so there is no failure to report and "not
    // found" is the right answer.
    EXPECT_EQ(errorOf(provider->approve(shown(u"g1"_qs))), QString::fromUtf8(KavraAppCredentialGrantsProvider::kNotFoundMessage));
    EXPECT_EQ(errorOf(provider->deny(u"g1"_qs, std::nullopt)),
              QString::fromUtf8(KavraAppCredentialGrantsProvider::kNotFoundMessage));

    unlockAll();
    home.addEntryV2(kAna, Json{{"id", "e1"}, {"title", "Bank"}});
    team.addEntryV2(kAna, Json{{"id", "e2"}, {"title", "CI"}});
    // The times are spread so that mere concatenation would fail: in vault order the ids come as
    // h-old, h-new, t-mid, while newest first gives h-new, t-mid, h-old.
    home.addGrant(kAna, grant(u"h-old"_qs, u"e1"_qs, u"password"_qs, u"2026-01-01T10:00:00Z"_qs, {}));
    // No entry "gone" exists on the fake, so its title falls back to the id. Without a field name
    // this is a whole-entry grant, printed as "-" below.
    home.addGrant(kAna, grant(u"h-new"_qs, u"gone"_qs, std::nullopt, u"2026-01-03T10:00:00Z"_qs, {}));
    team.addGrant(kAna, grant(u"t-mid"_qs, u"e2"_qs, u"token"_qs, u"2026-01-02T10:00:00Z"_qs, {}));
    // Carries the newest time of all, so it would head the list if it were returned. listPending()
    // looks at no status itself; it relies on the endpoint to leave decided grants out.
    Json decided = grant(u"t-done"_qs, u"e2"_qs, u"token"_qs, u"2026-01-04T10:00:00Z"_qs, {});
    decided["status"] = "denied";
    team.addGrant(kAna, decided);

    const grants_admin::PendingGrantListing listing = testing::runTask(provider->listPending());
    const QList<PendingCredentialGrant> &pending = listing.grants;
    QStringList seen;
    for (const auto &each : pending)
        seen << each.grantId + u":"_qs + each.entryTitle + u":"_qs + each.fieldName.value_or(u"-"_qs);
    // The entry that cannot be fetched shows its id.
    EXPECT_EQ(seen, (QStringList{u"h-new:gone:-"_qs, u"t-mid:CI:token"_qs, u"h-old:Bank:password"_qs}));
    EXPECT_EQ(pending.first().grantedToType, u"agent"_qs);
    EXPECT_EQ(pending.first().grantedToId, u"agent-7"_qs);
    EXPECT_EQ(pending.first().scope, u"once"_qs);
    EXPECT_EQ(pending.first().reason, u"deploy"_qs);
    // The vault that refuses every connection is named as not listed.
    EXPECT_EQ(listing.vaultsNotListed, QStringList{u"Down"_qs});

    // A vault that is down beside one that answers is left out.
    const auto listingRequest = [](const testing::RecordedRequest &request) {
        // Matches the listing but not the decisions, whose paths end in /approve or /deny, nor the
        // reading of an entry.
        return request.path.endsWith(u"/credential-grants"_qs);
    };
    team.http().failWhere(listingRequest, testing::ScriptedReply::text("unavailable", 503));
    const grants_admin::PendingGrantListing withoutTeam = testing::runTask(provider->listPending());
    // Home's two grants remain, h-new and h-old.
    EXPECT_EQ(withoutTeam.grants.size(), 2);
    // The names stand in the order in which the vaults were asked.
    EXPECT_EQ(withoutTeam.vaultsNotListed, (QStringList{u"Team"_qs, u"Down"_qs}));
    team.http().clearFailures();

    // A locked vault's grants are not asked for.
    vault(1)->authController().lock();
    // Team's scripted failure was cleared just above, so its grant is missing here because of the
    // lock alone.
    const QList<PendingCredentialGrant> homeOnly = testing::runTask(provider->listPending()).grants;
    ASSERT_EQ(homeOnly.size(), 2);
    EXPECT_EQ(homeOnly.last().grantId, u"h-old"_qs);

    // Where no vault answers, the listing fails: an empty list would read
    // as nothing waiting.
    home.http().failWhere(listingRequest, testing::ScriptedReply::text("unavailable", 503));
    // errorOf() takes a task without a value, so a small coroutine drops the listing. Its closure
    // lives to the end of the full expression, which is long enough because errorOf() has run the
    // task by then.
    EXPECT_NE(errorOf([&]() -> QCoro::Task<void> { co_await provider->listPending(); }()), u"no error"_qs);
    // Nor is a grant then "not found": a decision says the failure.
    PendingCredentialGrant waiting;
    // The id is enough: the failure comes from findVaultOf(), before the other members are
    // compared.
    waiting.grantId = u"h-old"_qs;
    for (const QString &said : {errorOf(provider->approve(waiting)), errorOf(provider->deny(u"h-old"_qs, std::nullopt))}) {
        EXPECT_NE(said, QString::fromUtf8(KavraAppCredentialGrantsProvider::kNotFoundMessage));
        EXPECT_NE(said, u"no error"_qs);
    }
}

TEST_F(GrantsFixture, AListingOutlivesTheProviderThatStartedIt)
{
    // The user's scope ends while the grants poll waits on a stalled vault:
    // the listing ends later without the provider.
    unlockAll();
    home.addGrant(kAna, grant(u"g1"_qs, u"e1"_qs, u"f"_qs, u"2026-01-01T10:00:00Z"_qs, {}));
    const auto listingRequest = [](const testing::RecordedRequest &request) {
        return request.path.endsWith(u"/credential-grants"_qs);
    };
    // Set before the listing starts, so that its first request is caught and the coroutine stays
    // suspended.
    home.http().holdWhere(listingRequest);
    std::optional<grants_admin::PendingGrantListing> listed;
    bool ended = false;
    // The lambda captures nothing and takes what it needs as parameters: a coroutine's frame keeps
    // its parameters, while captures would die with the temporary closure. The two references
    // point to locals of the test, which waits for the end.
    auto listing = [](std::unique_ptr<KavraAppCredentialGrantsProvider> owner, std::optional<grants_admin::PendingGrantListing> &out,
                      bool &done) -> QCoro::Task<void> {
        auto task = owner->listPending();
        // A QCoro task begins to run when it is called, so the listing already waits on the held
        // request here. Using a member of the provider after that wait would touch a destroyed
        // object.
        owner.reset();
        // A failure is swallowed so that done is set in any case; the test then fails at once on
        // the empty result and not after a timeout.
        try {
            out = co_await std::move(task);
        } catch (...) {
        }
        done = true;
    }(std::move(provider), listed, ended);
    // Releasing before the request has arrived would test nothing, so its arrival is awaited
    // first.
    ASSERT_TRUE(testing::waitUntil([&] { return !home.http().held().isEmpty(); }));
    home.http().release();
    ASSERT_TRUE(testing::waitUntil([&] { return ended; }));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->grants.size(), 1);
}

TEST_F(GrantsFixture, ApproveSealsTheFieldForTheGranteesKey)
{
    unlockAll();
    SessionKeyBox box;
    struct Case
    {
        const char *field;
        Json spec;
        QString expected;
    };
    // Covers both spellings of a secret field, both of a plain one, and a field with neither flag
    // nor value, which seals the empty text. The first secret holds a letter outside ASCII, so a
    // wrong text encoding would show.
    const QList<Case> cases{
        {"password", Json{{"isSecret", true}, {"encryptedValue", s(encryptFor(1, u"s3cret ü"_qs))}}, u"s3cret ü"_qs},
        {"pin", Json{{"is_secret", 1}, {"encrypted_value", s(encryptFor(1, u"4711"_qs))}}, u"4711"_qs},
        {"user", Json{{"isSecret", false}, {"plainValue", "ana"}}, u"ana"_qs},
        {"legacy", Json{{"is_secret", 0}, {"plain_value", "old"}}, u"old"_qs},
        {"note", Json::object(), QString()},
    };
    Json fields = Json::array();
    for (const Case &c : cases) {
        Json field = c.spec;
        field["name"] = c.field;
        fields.push_back(field);
    }
    team.addEntryV2(kAna, Json{{"id", "e2"}, {"title", "CI"}, {"fields", fields}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // A new key pair for each case, so that opening the value proves it was sealed for this
        // grant's key and not for an earlier one.
        const SessionKeyPair grantee = box.generateKeyPair();
        const QString id = u"g-"_qs + QString::fromUtf8(c.field);
        team.addGrant(kAna, grant(id, u"e2"_qs, QString::fromUtf8(c.field), u"2026-01-01T10:00:00Z"_qs,
                                  grantee.publicKeyB64url()));
        testing::runTask(provider->approve(shown(id)));
        const QString sealed = sealedValueOf(team, id);
        // Checked first, so that an approval that never reached the server is told apart from a
        // value that does not open.
        ASSERT_FALSE(sealed.isEmpty());
        EXPECT_EQ(openSealed(sealed, grantee.privateScalar()), c.expected);
        // Another key cannot open it.
        EXPECT_ANY_THROW(openSealed(sealed, box.generateKeyPair().privateScalar()));
    }
}

TEST_F(GrantsFixture, ApproveFailsWithItsFixedTextsAndSendsNothing)
{
    unlockAll();
    SessionKeyBox box;
    const QString key = box.generateKeyPair().publicKeyB64url();
    // The first field is marked secret but has no value; the second has one that is too short to
    // decrypt.
    const Json fields = Json::array({Json{{"name", "password"}, {"isSecret", true}},
                                     Json{{"name", "garbled"}, {"isSecret", true}, {"encryptedValue", "AAAA"}}});
    home.addEntryV2(kAna, Json{{"id", "e1"}, {"title", "Bank"}, {"fields", fields}});
    struct Case
    {
        const char *id;
        std::optional<QString> field;
        QString publicKey;
        QString error;
    };
    // The first five rows follow the order of the steps in approve(): key, whole entry, field,
    // stored value, decryption. Each of these grants passes the steps before its own, so its text
    // shows which one stopped it.
    const QList<Case> cases{
        {"no-key", u"password"_qs, {}, QString::fromUtf8(KavraAppCredentialGrantsProvider::kNoPublicKeyMessage)},
        {"whole", std::nullopt, key, QString::fromUtf8(KavraAppCredentialGrantsProvider::kWholeEntryMessage)},
        {"missing", u"otp"_qs, key, u"Field \"otp\" not found on entry."_qs},
        {"no-value", u"password"_qs, key, QString::fromUtf8(KavraAppCredentialGrantsProvider::kNoEncryptedValueMessage)},
        {"bad-cipher", u"garbled"_qs, key, u"Ciphertext too short"_qs},
        // Not a point of the curve: the seal refuses it.
        {"bad-key", u"password"_qs, u"AAAA"_qs, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Grants from earlier rows stay on the fake, so approve() also has to pick the right row
        // by id.
        home.addGrant(kAna, grant(QString::fromUtf8(c.id), u"e1"_qs, c.field, u"2026-01-01T10:00:00Z"_qs, c.publicKey));
        const QString error = errorOf(provider->approve(shown(QString::fromUtf8(c.id))));
        // An empty expected text means that any error will do.
        if (c.error.isEmpty())
            EXPECT_NE(error, u"no error"_qs);
        else
            EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(home.http().requestsTo(u"POST"_qs, u"/credential-grants/bad-key/approve"_qs).isEmpty());
    // The grants of all six rows are still here, and none of them may have been decided.
    for (const Json &each : home.grants(kAna))
        EXPECT_EQ(each.value("status", ""), "pending");

    // Decided elsewhere between the search and the second reading.
    const QByteArray listed = QByteArray("{\"grants\":[") + QByteArray::fromStdString(
                                  grant(u"raced"_qs, u"e1"_qs, u"password"_qs, u"2026-01-01T10:00:00Z"_qs, key).dump())
                              + "]}";
    const PendingCredentialGrant raced = shown(u"raced"_qs);
    // The first reply serves the search in findVaultOf(), the second the reading in approve(). The
    // empty second list ends in "disappeared" before anything is compared with what was shown.
    home.http().onSequence(u"GET"_qs, u"/credential-grants"_qs,
                           {testing::ScriptedReply{200, {}, listed}, testing::ScriptedReply{200, {}, "{\"grants\":[]}"}});
    EXPECT_EQ(errorOf(provider->approve(raced)), u"Grant raced disappeared."_qs);
    // Without this the scripted listing would go on hiding the grants the fake really holds.
    home.http().clearRoutes();
}

TEST_F(GrantsFixture, AGrantThatChangedSinceItWasShownIsRefusedAndNothingIsSealed)
{
    unlockAll();
    SessionKeyBox box;
    const QString key = box.generateKeyPair().publicKeyB64url();
    const QString otherKey = box.generateKeyPair().publicKeyB64url();
    // Both entries get the same two fields, so a request for another entry or another field could
    // be fulfilled. The refusals below therefore come from the comparison, not from something
    // missing.
    const Json fields = Json::array({Json{{"name", "user"}, {"plainValue", "ana"}},
                                     Json{{"name", "password"}, {"isSecret", true},
                                          {"encryptedValue", s(encryptFor(0, u"s3cret"_qs))}}});
    home.addEntryV2(kAna, Json{{"id", "e1"}, {"title", "Bank"}, {"fields", fields}});
    home.addEntryV2(kAna, Json{{"id", "e9"}, {"title", "Root"}, {"fields", fields}});
    home.addGrant(kAna, grant(u"g1"_qs, u"e1"_qs, u"user"_qs, u"2026-01-01T10:00:00Z"_qs, key));
    // Taken once, before any change, and used for all approvals below, as a dialog left open would
    // do.
    const PendingCredentialGrant seen = shown(u"g1"_qs);
    // Makes sure the shown grant is really filled in: an empty one would differ from the server's
    // in all cases, and the refusals would prove nothing.
    ASSERT_EQ(seen.entryId, u"e1"_qs);
    ASSERT_EQ(seen.granteePublicKey, key);

    // Each row alters one of the five members that approve() compares; fieldName is altered twice,
    // once to another name and once to null, which stands for the whole entry.
    const struct
    {
        const char *name;
        const char *key;
        Json value;
    } changes[] = {
        {"another entry", "entryId", "e9"},
        {"another field", "fieldName", "password"},
        {"the whole entry", "fieldName", nullptr},
        {"another grantee", "grantedToId", "agent-8"},
        {"another kind of grantee", "grantedToType", "session"},
        {"another key", "granteePublicKey", s(otherKey)},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that the changes do not add up.
        Json changed = grant(u"g1"_qs, u"e1"_qs, u"user"_qs, u"2026-01-01T10:00:00Z"_qs, key);
        changed[c.key] = c.value;
        // The same reply serves the search and the second reading, so the grant is found both
        // times and only the comparison can refuse it.
        home.http().on(u"GET"_qs, u"/credential-grants"_qs,
                       testing::ScriptedReply::json(QByteArray::fromStdString(Json{{"grants", {changed}}}.dump())));
        EXPECT_EQ(errorOf(provider->approve(seen)),
                  u"Grant g1 changed since it was shown; look at it again before approving."_qs);
    }
    // The error text alone would not show that nothing was sent, so the recorded requests are
    // checked too.
    EXPECT_TRUE(home.http().requestsTo(u"POST"_qs, u"/credential-grants/g1/approve"_qs).isEmpty());

    // Unchanged, it is approved.
    home.http().clearRoutes();
    // The same shown grant now goes through, which proves that the refusals came from the changes
    // and not from the test's own data.
    testing::runTask(provider->approve(seen));
    EXPECT_FALSE(sealedValueOf(home, u"g1"_qs).isEmpty());
}

TEST_F(GrantsFixture, AVaultAwaitingItsSecondFactorListsButCannotApprove)
{
    // Has to come before the sign-in, which then stops after its first step with a token but no
    // keys.
    home.enableTotp(kAna);
    unlock(0);
    ASSERT_TRUE(std::holds_alternative<PwdAuthMfaPending>(vault(0)->authController().state()));
    // The first sign-in step's token opens only the second factor on this
    // fake; the listing is scripted.
    SessionKeyBox box;
    home.addEntryV2(kAna, Json{{"id", "e1"}, {"title", "Bank"}, {"fields", Json::array({Json{{"name", "user"}}})}});
    home.addGrant(kAna, grant(u"g1"_qs, u"e1"_qs, u"user"_qs, u"2026-01-01T10:00:00Z"_qs,
                              box.generateKeyPair().publicKeyB64url()));
    // Replaces the fake's own listing for each reading from here on: by listPending(), by the
    // search and by approve() itself.
    home.http().on(u"GET"_qs, u"/credential-grants"_qs,
                   testing::ScriptedReply{200, {}, QByteArray::fromStdString(Json{{"grants", home.grants(kAna)}}.dump())});
    // The vault counts as unlocked for a listing because that asks for a token only.
    EXPECT_EQ(testing::runTask(provider->listPending()).grants.size(), 1);
    // The field has no secret flag, so nothing would need decrypting. Approval is refused all the
    // same, since approve() asks for the keys whatever the kind of field.
    EXPECT_EQ(errorOf(provider->approve(shown(u"g1"_qs))), u"VaultLockedError: vault \"Home\" must be unlocked before approving."_qs);
}

TEST_F(GrantsFixture, DenySendsTheReasonOnlyWhenGiven)
{
    unlockAll();
    team.addGrant(kAna, grant(u"a"_qs, u"e"_qs, u"f"_qs, u"2026-01-01T10:00:00Z"_qs, {}));
    team.addGrant(kAna, grant(u"b"_qs, u"e"_qs, u"f"_qs, u"2026-01-01T10:00:00Z"_qs, {}));
    testing::runTask(provider->deny(u"a"_qs, u"not now"_qs));
    // The optional is set but its text is empty; the body has to be the same as for no reason at
    // all.
    testing::runTask(provider->deny(u"b"_qs, QString()));
    const auto bodyOf = [&](const QString &id) {
        // value(0) gives a default request where none was recorded, so a missing request shows up
        // as a wrong body and not as an access out of range.
        return team.http().requestsTo(u"POST"_qs, u"/credential-grants/"_qs + id + u"/deny"_qs).value(0).body;
    };
    EXPECT_EQ(bodyOf(u"a"_qs), R"({"approval_reason":"not now"})");
    EXPECT_EQ(bodyOf(u"b"_qs), "{}");
    for (const Json &each : team.grants(kAna))
        EXPECT_EQ(each.value("status", ""), "denied");
    // A grant already decided is found nowhere.
    EXPECT_EQ(errorOf(provider->deny(u"a"_qs, std::nullopt)),
              QString::fromUtf8(KavraAppCredentialGrantsProvider::kNotFoundMessage));
}

TEST_F(GrantsFixture, TestGrantCandidatesAndFiling)
{
    unlockAll();
    // The fields have names and nothing else, which is all a candidate needs.
    home.addEntryV2(kAna, Json{{"id", "e1"}, {"title", "Bank"},
                               {"fields", Json::array({Json{{"name", "user"}}, Json{{"name", "password"}}})}});
    // Without a title the entry id takes its place, hence "Home/e2/pin" below.
    home.addEntryV2(kAna, Json{{"id", "e2"}, {"fields", Json::array({Json{{"name", "pin"}}})}});
    // An entry without fields adds no candidate and is no failure.
    team.addEntryV2(kAna, Json{{"id", "e3"}, {"title", "CI"}});
    const QList<DebugGrantCandidate> candidates = testing::runTask(provider->debugListCandidates());
    QStringList seen;
    for (const auto &each : candidates)
        seen << each.id + u" "_qs + each.vaultName + u"/"_qs + each.entryTitle + u"/"_qs + each.fieldName;
    // The vault's id comes from the fixture, so the expected keys are put together from it.
    const QString homeId = vault(0)->id();
    EXPECT_EQ(seen, (QStringList{homeId + u"|e1|user Home/Bank/user"_qs, homeId + u"|e1|password Home/Bank/password"_qs,
                                 homeId + u"|e2|pin Home/e2/pin"_qs}));

    // The second candidate is the password field of e1.
    const QString answer = testing::runTask(provider->debugCreateTestGrant(candidates.at(1)));
    const QList<Json> filed = home.grants(kAna);
    ASSERT_EQ(filed.size(), 1);
    EXPECT_EQ(answer, u"Home — Bank / password (id="_qs + QString::fromStdString(filed[0].value("id", "")) + u")"_qs);
    EXPECT_EQ(filed[0].value("fieldName", ""), "password");
    EXPECT_EQ(filed[0].value("reason", ""), "kavra-app debug test grant");
    // The key has to be a real one even though its private half is dropped, so it is parsed and
    // not just checked for being there.
    EXPECT_NO_THROW(SessionKeyBox::readPublicKey(QString::fromStdString(filed[0].value("granteePublicKey", ""))));

    // The key alone decides these failures, so the other members of the candidate stay empty.
    const auto failure = [&](const QString &key) {
        try {
            testing::runTask(provider->debugCreateTestGrant(DebugGrantCandidate{key, {}, {}, {}}));
        } catch (const std::exception &error) {
            return QString::fromStdString(error.what());
        }
        return u"no error"_qs;
    };
    // Locks Team for the third case; the first two fail before any token is looked at.
    vault(1)->authController().lock();
    EXPECT_EQ(failure(u"a|b"_qs), u"malformed candidate id: a|b"_qs);
    EXPECT_EQ(failure(u"nope|e|f"_qs), u"vault nope not configured anymore"_qs);
    // The vault is found although it is locked, because the lookup goes through the manager. That
    // is what separates this text from "not configured anymore".
    EXPECT_EQ(failure(vault(1)->id() + u"|e3|x"_qs), u"VaultLockedError: vault \"Team\" must be unlocked before approving."_qs);
}

TEST_F(GrantsFixture, TestGrantCandidatesFailWhereNoVaultCouldBeRead)
{
    unlockAll();
    home.addEntryV2(kAna, Json{{"id", "e1"}, {"title", "Bank"}, {"fields", Json::array({Json{{"name", "user"}}})}});
    // Matches all requests, so the listing of entries itself fails and not just the reading of
    // one.
    const auto any = [](const testing::RecordedRequest &) { return true; };
    // Drops the value, since errorOf() takes a task without one.
    const auto listed = [&]() -> QCoro::Task<void> { co_await provider->debugListCandidates(); };
    // One vault that answers: its candidates, the other left out.
    team.http().failWhere(any, testing::ScriptedReply::text("unavailable", 503));
    // The single candidate is Home's field "user".
    EXPECT_EQ(testing::runTask(provider->debugListCandidates()).size(), 1);
    // None that answers: a failure, not "no candidates".
    home.http().failWhere(any, testing::ScriptedReply::text("unavailable", 503));
    // Team's failure is still in force, so now neither vault gives anything.
    EXPECT_NE(errorOf(listed()), u"no error"_qs);
}

namespace {

// A tick sends one such request to each unlocked vault, so with Home alone unlocked this is the
// number of ticks that went out. Title requests have another path and are not counted.
int listings(FakeVaultService &service)
{
    return int(service.http().requestsTo(u"GET"_qs, u"/credential-grants"_qs).size());
}

// Fails its listing while `failing` is set.
class FlakyProvider final : public grants_admin::CredentialGrantsProvider
{
public:
    bool failing = false;

    QCoro::Task<grants_admin::PendingGrantListing> listPending() override
    {
        // Thrown inside a coroutine, the error is stored in the task and surfaces where runTick()
        // awaits it, as a real vault failure would.
        if (failing)
            throw std::runtime_error("vault broke");
        PendingCredentialGrant one;
        one.grantId = u"g1"_qs;
        co_return grants_admin::PendingGrantListing{{one}, {}};
    }
    bool hasUnlockedVault() const override { return true; }
    // The polling service calls listPending() alone; the remaining operations answer with nothing.
    QCoro::Task<void> approve(PendingCredentialGrant) override { co_return; }
    QCoro::Task<void> deny(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<QList<DebugGrantCandidate>> debugListCandidates() override { co_return {}; }
    QCoro::Task<QString> debugCreateTestGrant(DebugGrantCandidate) override { co_return {}; }
};

} // namespace

TEST_F(GrantsFixture, PollingIsSingleFlightPausesAndTicksAtOnceWhenResumed)
{
    unlock(0);
    home.addGrant(kAna, grant(u"g1"_qs, u"e1"_qs, u"f"_qs, u"2026-01-01T10:00:00Z"_qs, {}));
    AppLifecycleObserver lifecycle;
    // Declared after the lifecycle, so the service is destroyed first.
    GrantsPollingService polling(*provider, lifecycle);
    QList<int> counts;
    QObject::connect(&polling, &GrantsPollingService::pendingCountChanged, [&](int count) { counts << count; });
    // Construction alone starts nothing.
    EXPECT_FALSE(polling.isTimerActive());
    EXPECT_EQ(polling.pendingCount(), 0);

    // The lifecycle is not known yet: the first start polls at once; a
    // second start and a timer tick while the listing waits do nothing.
    polling.start();
    EXPECT_TRUE(polling.isTimerActive());
    EXPECT_TRUE(polling.isTickRunning());
    // Falls while the first listing still waits, so it is skipped and not queued; the count of one
    // listing below confirms it.
    polling.tick();
    polling.start();
    testing::runTask(tickDone(&polling));
    EXPECT_FALSE(polling.isTickRunning());
    // Two starts and one tick together made a single request.
    EXPECT_EQ(listings(home), 1);
    EXPECT_EQ(polling.pendingCount(), 1);
    EXPECT_EQ(counts, QList<int>{1});

    // In the background nothing is asked; back in the foreground one tick
    // runs at once and the timer again.
    lifecycle.setResumed(false);
    EXPECT_FALSE(polling.isTimerActive());
    EXPECT_FALSE(polling.isTickRunning());
    // Filed while paused: the grant may appear only after the resume, and the listings then have
    // to number two, not three.
    home.addGrant(kAna, grant(u"g2"_qs, u"e1"_qs, u"f"_qs, u"2026-01-02T10:00:00Z"_qs, {}));
    lifecycle.setResumed(true);
    EXPECT_TRUE(polling.isTimerActive());
    EXPECT_TRUE(polling.isTickRunning());
    testing::runTask(tickDone(&polling));
    EXPECT_EQ(listings(home), 2);
    // The count is announced once per change, 1 and then 2, with no repeat for the pause or the
    // resume.
    EXPECT_EQ(counts, (QList<int>{1, 2}));
    EXPECT_EQ(polling.pendingGrants().first().grantId, u"g2"_qs);

    // Started while in the background: nothing until resumed.
    AppLifecycleObserver background;
    // Set before the service exists, so no signal tells it; start() has to read the state itself.
    background.setResumed(false);
    GrantsPollingService idle(*provider, background);
    idle.start();
    EXPECT_FALSE(idle.isTimerActive());
    EXPECT_FALSE(idle.isTickRunning());
}

TEST(GrantsPolling, AFailedTickKeepsTheListAndTheNextSuccessClearsTheError)
{
    FlakyProvider provider;
    AppLifecycleObserver lifecycle;
    GrantsPollingService polling(provider, lifecycle);
    // This provider answers without waiting.
    polling.start();
    // No waiting is needed: the provider answers within the call, so start() returns with the
    // first tick done.
    ASSERT_EQ(polling.pendingCount(), 1);

    provider.failing = true;
    polling.tick();
    // The words of a failure, never the error's own text.
    EXPECT_EQ(polling.lastError(), platform::generalFailureWords().german);
    // The old list stays beside the error, so a passing failure does not look as if the grants
    // were gone.
    EXPECT_EQ(polling.pendingCount(), 1);
    EXPECT_EQ(polling.pendingGrants().size(), 1);
    EXPECT_FALSE(polling.isTickRunning());

    provider.failing = false;
    polling.tick();
    // The count was 1 before and after, so the cleared error is the visible change of this tick.
    EXPECT_FALSE(polling.lastError());
    EXPECT_EQ(polling.pendingCount(), 1);
    EXPECT_TRUE(polling.isTimerActive());
}

namespace {

// Its first listing hangs until released; later ones answer at once.
class HangingProvider final : public QObject, public grants_admin::CredentialGrantsProvider
{
    Q_OBJECT
public:
    int listings = 0;

    QCoro::Task<grants_admin::PendingGrantListing> listPending() override
    {
        // Copied to a local because the member goes on counting while the first call waits: read
        // after the wait it would be 2 or more, and the late answer would be named g1 instead of
        // stale.
        const int number = ++listings;
        if (number == 1)
            co_await qCoro(this, &HangingProvider::released);
        PendingCredentialGrant one;
        // The two ids let the test tell the late answer from a current one.
        one.grantId = number == 1 ? u"stale"_qs : u"g1"_qs;
        co_return grants_admin::PendingGrantListing{{one}, {}};
    }
    bool hasUnlockedVault() const override { return true; }
    QCoro::Task<void> approve(PendingCredentialGrant) override { co_return; }
    QCoro::Task<void> deny(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<QList<DebugGrantCandidate>> debugListCandidates() override { co_return {}; }
    QCoro::Task<QString> debugCreateTestGrant(DebugGrantCandidate) override { co_return {}; }

signals:
    // The test emits this to let the first listing go on.
    void released();
};

} // namespace

TEST(GrantsPolling, AHungListingIsGivenUpAndTheNextTickGoesOut)
{
    HangingProvider provider;
    AppLifecycleObserver lifecycle;
    GrantsPollingService polling(provider, lifecycle);
    // The period is much shorter than the bound, so timer ticks fall while the first listing hangs
    // and are skipped. Once it is given up after about 300 ms, a later tick goes out.
    polling.setInterval(std::chrono::milliseconds(50));
    polling.poll().setBound(std::chrono::milliseconds(300));
    polling.start();
    // Shows that the first tick really hangs; otherwise the rest would pass without testing
    // anything.
    ASSERT_TRUE(polling.isTickRunning());
    // The hung call cannot supply this count, so reaching 1 means that a later listing was sent
    // and published.
    ASSERT_TRUE(testing::waitUntil([&] { return polling.pendingCount() == 1; }));
    // Not an exact number, since the timer keeps ticking and more listings may have gone out by
    // now.
    EXPECT_GE(provider.listings, 2);
    EXPECT_EQ(polling.pendingGrants().first().grantId, u"g1"_qs);
    // The hung answer, when it finally comes, is not published.
    emit provider.released();
    // Lets a resumption that is queued and not immediate run before the check; without it the test
    // could pass simply by looking too early.
    QCoreApplication::processEvents();
    // If the late answer were published, the id here would be stale.
    EXPECT_EQ(polling.pendingGrants().first().grantId, u"g1"_qs);
}

#include "credential_grants_provider_test.moc"
