/*
 * Fills a fake authentication service and a fake vault with data for grants administration.
 * Permissions come first, then grants on them, then an audit trail that tells of matching events.
 * The vault part adds an entry, a pending request for one of its fields, and an agent secret with
 * two requests waiting for it. The records refer to each other by literal ids and keys, so
 * changing one of these strings means changing it wherever it recurs.
 */
#include "testing/stand_in/stand_in_grants.h"

#include "halvo_base/time/timestamps.h"
#include "halvo_pwd_manager/crypto/session_key_box.h"
#include "testing/fake_auth_service.h"
#include "testing/fake_vault_service.h"

#include <tuple>

#include <QDateTime>

namespace testing {

namespace {

// Gives the UTC time that many seconds before the call as ISO text, so 5400 means an hour and a
// half ago. The clock is read anew on each call, and a larger argument gives an older stamp.
std::string grantsStamp(qint64 secondsAgo)
{
    return halvo_base::formatUtcIso(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo)).toStdString();
}

} // namespace

void seedStandInGrants(FakeAuthService &auth, const QString &userId, FakeVaultService &vault, const QString &email)
{
    using Json = FakeAuthService::Json;
    // The seven permissions each have a different tier. Two of them, halvo.keys.rotate and
    // halvo.labs.preview, are added without the last argument.
    auth.addPermission(u"halvo.status.read"_qs, u"public"_qs, u"See the fleet's status page"_qs, u"halvo-status"_qs);
    auth.addPermission(u"halvo.kavra.use"_qs, u"authenticated"_qs, u"Use the AI Kavra client"_qs,
                       u"halvo-ai-kavra"_qs);
    auth.addPermission(u"halvo.logs.read"_qs, u"allowlisted"_qs, u"Read the central log servers"_qs,
                       u"halvo-log"_qs);
    auth.addPermission(u"halvo.billing.view"_qs, u"confidential"_qs,
                       u"See invoices and the monthly usage of every team"_qs, u"billing"_qs);
    auth.addPermission(u"halvo.keys.rotate"_qs, u"fresh_auth"_qs, u"Rotate the services' keys"_qs);
    auth.addPermission(u"halvo.root"_qs, u"strict_fresh_auth"_qs, u"Administer every service"_qs,
                       u"halvo-auth"_qs);
    auth.addPermission(u"halvo.labs.preview"_qs, u"experimental"_qs, u"Try features before they ship"_qs);

    // Four grants with four subject types: email, domain, user and role. The first is given no
    // expiry, the second ends in 90 days and the third ended three days ago, so the expired state
    // comes from the date alone.
    auth.addGrant(u"halvo.logs.read"_qs, u"email"_qs, email);
    auth.addGrant(u"halvo.kavra.use"_qs, u"domain"_qs, u"halvo.example"_qs,
                  QDateTime::currentDateTimeUtc().addDays(90));
    auth.addGrant(u"halvo.billing.view"_qs, u"user"_qs, userId, QDateTime::currentDateTimeUtc().addDays(-3));
    // What addGrant returns is passed straight to revoke, so this grant is already withdrawn when
    // seeding ends.
    auth.revoke(auth.addGrant(u"halvo.root"_qs, u"role"_qs, u"admin"_qs));

    const std::string mail = email.toStdString();
    const std::string id = userId.toStdString();
    // The entries run from oldest to newest, from two hours to ten minutes ago. This first one has
    // null for both actor fields, as an event without a user behind it; the later ones name the
    // given user.
    auth.addAuditEntry(Json{{"ts", grantsStamp(7200)}, {"actor_user_id", nullptr}, {"actor_email", nullptr},
                            {"action", "permission_registered"}, {"permission_key", "halvo.labs.preview"},
                            {"detail", Json{{"service", "halvo-labs"}, {"tier", "experimental"}}}});
    auth.addAuditEntry(Json{{"ts", grantsStamp(5400)}, {"actor_user_id", id}, {"actor_email", mail},
                            {"action", "alias_added"}, {"detail", Json{{"alias", "ops@halvo.example"}}}});
    auth.addAuditEntry(Json{{"ts", grantsStamp(3600)}, {"actor_user_id", id}, {"actor_email", mail},
                            {"action", "check"}, {"permission_key", "halvo.logs.read"},
                            {"detail", Json{{"result", "allowed"}, {"tier", "allowlisted"}}}});
    // The grant ids in this entry and the next are fixed text, not values returned by addGrant
    // above, so they cannot be used to find those grants.
    auth.addAuditEntry(Json{{"ts", grantsStamp(1800)}, {"actor_user_id", id}, {"actor_email", mail},
                            {"action", "grant_created"}, {"permission_key", "halvo.kavra.use"},
                            {"grant_id", "grant-demo-1"}, {"detail", Json{{"grant_type", "domain"}}}});
    auth.addAuditEntry(Json{{"ts", grantsStamp(600)}, {"actor_user_id", id}, {"actor_email", mail},
                            {"action", "grant_revoked"}, {"permission_key", "halvo.root"},
                            {"grant_id", "grant-demo-2"}});

    // An agent asks for the login of the demo vault's mail server.
    vault.addEntryV2(email, Json{{"id", "entry-mail-server"},
                                 {"title", "Mail server"},
                                 {"fields", Json::array({Json{{"name", "login"},
                                                              {"isSecret", false},
                                                              {"plainValue", "ops@halvo.example"}}})}});
    // Only the public half of the pair is taken from the box, which ends with this function. The
    // pair is generated on each call, so the key text is not a constant to compare against.
    halvo_pwd_manager::SessionKeyBox box;
    const QString requesterKey = box.generateKeyPair().publicKeyB64url();
    // entryId and fieldName must match the entry added above, because they say which field is
    // being asked for. The request is five minutes old and still pending.
    vault.addGrant(email, Json{{"id", "cg-demo-1"},
                               {"grantedToType", "agent"},
                               {"grantedToId", "claude-ops"},
                               {"entryId", "entry-mail-server"},
                               {"fieldName", "login"},
                               {"scope", "once"},
                               {"sessionId", nullptr},
                               {"reason", "Send the nightly backup report"},
                               {"status", "pending"},
                               {"granteePublicKey", requesterKey.toStdString()},
                               {"requestedAt", grantsStamp(300)}});

    // The agent vault: a secret the agents' worker holds, and two agents
    // waiting for it.
    vault.addAgentSecret(email, Json{{"key", "CF_TOKEN"},
                                     {"provisioned", true},
                                     {"description", "Cloudflare API token"},
                                     {"addedAt", grantsStamp(86400 * 20)}});
    // Both tuples must have the same element types, here two strings and an int, or the braced
    // list has no common type and does not compile. The last number is the age in seconds, so the
    // requests are four minutes and a minute and a half old. Both name the key of the secret
    // above.
    for (const auto &[requestId, agent, age] : {std::tuple{"avr-demo-1", "claude-ops", 240},
                                                std::tuple{"avr-demo-2", "release-bot", 90}}) {
        vault.addAgentRequest(email, Json{{"id", requestId},
                                          {"status", "pending"},
                                          {"vaultKey", "CF_TOKEN"},
                                          {"agentId", agent},
                                          {"keyProvisioned", true},
                                          {"createdAt", grantsStamp(age)}});
    }
}

} // namespace testing
