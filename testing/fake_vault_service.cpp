/*
 * Plays a password vault server over HTTP with its accounts and sessions held in memory. handle()
 * parses the path and body, serves the routes that need no full session, and passes the rest to
 * handleAuthenticated() with the account the token belongs to. Sessions come in two kinds: a full
 * one opens the vault routes, and a partial one, given at login when TOTP is on, can only be
 * traded for a full one. Accounts are keyed by lower-case email, and sessions store that same key.
 * The setters and getters reach the same accounts directly, without any token.
 */
#include "testing/fake_vault_service.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

#include <openssl/evp.h>

namespace testing {

namespace {

using VJson = FakeVaultService::Json;

ScriptedReply vaultJson(const VJson &json, int status = 200)
{
    return ScriptedReply::json(QByteArray::fromStdString(json.dump()), status);
}

ScriptedReply vaultError(int status, const char *message)
{
    return vaultJson(VJson{{"error", message}}, status);
}

std::string vstd(const QString &text)
{
    return text.toStdString();
}

// Reads a string without throwing: a missing key, null or another type gives an empty QString.
// Callers can therefore treat "absent" and "empty" alike.
QString vq(const VJson &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Gives two hex digits per byte, so 16 bytes become 32 characters.
QString randomVaultHex(int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    for (char &c : out)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(out.toHex());
}

// Derives 96 bytes with PBKDF2-HMAC-SHA256 and returns the last 32 of them, bytes 64 to 95, as 64
// hex digits. A client has to cut its key at the same place, or its login hash will not match.
QString authKeyHashOf(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    unsigned char out[96];
    PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                      int(salt.size()), iterations, EVP_sha256(), 96, out);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out + 64), 32).toHex());
}

QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

FakeVaultService::FakeVaultService(QObject *parent)
    : QObject(parent)
{
    // The handler captures this, and m_http is a member, so the object must stay at one address
    // while requests come in.
    m_http.onAny([this](const RecordedRequest &request) { return handle(request); });
}

FakeVaultService::~FakeVaultService() = default;

// Stores the derived hash and not the password. Adding an email again, in whatever letter case,
// replaces the whole account, vault included.
void FakeVaultService::addAccount(const QString &email, const QString &password, int iterations)
{
    Account account;
    account.email = email;
    // The derivation takes the 32 raw bytes, while the account and the salt route carry the same
    // salt as 64 hex digits.
    const QByteArray salt = QByteArray::fromHex(randomVaultHex(32).toLatin1());
    account.saltHex = QString::fromLatin1(salt.toHex());
    account.iterations = iterations;
    account.authKeyHash = authKeyHashOf(password, salt, iterations);
    // The key is lower case, but account.email keeps the spelling it was given.
    m_accounts.insert(email.toLower(), account);
}

QString FakeVaultService::enableTotp(const QString &email)
{
    // Indexing creates an entry for an unknown email, here and in the setters below, so add the
    // account first.
    Account &account = m_accounts[email.toLower()];
    account.totpEnabled = true;
    // A code already set is kept, so calling this twice returns the same one. The range 100000 to
    // 999999 always gives six digits without a leading zero.
    if (account.totpCode.isEmpty())
        account.totpCode = QString::number(100000 + QRandomGenerator::system()->bounded(900000));
    return account.totpCode;
}

QString FakeVaultService::totpCode(const QString &email) const
{
    return m_accounts.value(email.toLower()).totpCode;
}

// Changes just the announced count. The stored hash is not derived again, so a client that follows
// the new count computes a hash that no longer matches.
void FakeVaultService::setIterations(const QString &email, qint64 iterations)
{
    m_accounts[email.toLower()].iterations = iterations;
}

FakeVaultService::VaultCopy FakeVaultService::vault(const QString &email) const
{
    return m_accounts.value(email.toLower()).vault;
}

void FakeVaultService::setVault(const QString &email, const QString &encryptedData, qint64 version)
{
    // Sets the version as given, without the conflict check of the PUT route. A test can so put
    // the server ahead of a client's copy.
    m_accounts[email.toLower()].vault = VaultCopy{encryptedData, version};
}

QStringList FakeVaultService::tombstoneIds(const QString &email) const
{
    QStringList out;
    // The account here is a temporary. The loop binds to its member, which keeps the whole object
    // alive until the loop ends.
    for (const auto &mark : m_accounts.value(email.toLower()).tombstones)
        out << QString::fromStdString(mark["entry_id"].get<std::string>());
    return out;
}

void FakeVaultService::addTombstone(const QString &email, const QString &entryId)
{
    // The same two keys as the tombstones route writes, so marks from either source look alike to
    // a reader.
    m_accounts[email.toLower()].tombstones.push_back(
        VJson{{"entry_id", vstd(entryId)}, {"deleted_at", vstd(nowIso())}});
}

// Returns the raw bytes, decoded from the stored hex, or an empty array for an unknown email.
QByteArray FakeVaultService::salt(const QString &email) const
{
    const auto it = m_accounts.constFind(email.toLower());
    return it == m_accounts.constEnd() ? QByteArray() : QByteArray::fromHex(it->saltHex.toLatin1());
}

void FakeVaultService::addEntryV2(const QString &email, const Json &entry)
{
    // Stored as given. The single-entry route finds it by a string "id".
    m_accounts[email.toLower()].entries.append(entry);
}

void FakeVaultService::addGrant(const QString &email, const Json &grant)
{
    // The approve and deny routes need a string "id" and the status "pending" in the grant.
    m_accounts[email.toLower()].grants.append(grant);
}

QList<FakeVaultService::Json> FakeVaultService::grants(const QString &email) const
{
    return m_accounts.value(email.toLower()).grants;
}

void FakeVaultService::addAgentSecret(const QString &email, const Json &secret)
{
    // The secret routes match on "key", not on "id".
    m_accounts[email.toLower()].secrets.append(secret);
}

void FakeVaultService::addAgentRequest(const QString &email, const Json &request)
{
    // The decide route matches on "id", and the list filter reads "status".
    m_accounts[email.toLower()].requests.append(request);
}

QList<FakeVaultService::Json> FakeVaultService::agentSecrets(const QString &email) const
{
    return m_accounts.value(email.toLower()).secrets;
}

QList<FakeVaultService::Json> FakeVaultService::agentRequests(const QString &email) const
{
    return m_accounts.value(email.toLower()).requests;
}

// Returns just the keys that were stored. The defaults a client sees are added by the GET route
// and do not appear here.
FakeVaultService::Json FakeVaultService::policy(const QString &email) const
{
    return m_accounts.value(email.toLower()).policy;
}

// Ends full and partial sessions alike. erase() returns the next position, so the iterator moves
// on by itself in that branch and must not be advanced twice.
void FakeVaultService::revokeTokens(const QString &email)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->email.compare(email, Qt::CaseInsensitive) == 0)
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

// A partial token counts as no owner, the same as an unknown one. The email comes back in lower
// case, as the session stores it.
std::optional<QString> FakeVaultService::tokenOwner(const QString &token) const
{
    const auto it = m_sessions.find(token);
    if (it == m_sessions.end() || !it->full)
        return std::nullopt;
    return it->email;
}

// Earlier tokens of the account stay valid, so several sessions can run side by side. A caller
// that wants a single one has to remove the others first.
QString FakeVaultService::issueToken(const QString &email, bool full)
{
    const QString token = u"vault-"_qs + randomVaultHex(16);
    m_sessions.insert(token, Session{email.toLower(), full});
    return token;
}

// The kind must match exactly: a partial token opens no vault route, and a full one is not
// accepted for the TOTP step. The pointer leads into m_accounts and holds only until that
// container changes.
FakeVaultService::Account *FakeVaultService::accountFor(const RecordedRequest &request, bool full)
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    // 7 is the length of "Bearer ", so the rest is the bare token.
    const auto it = m_sessions.find(QString::fromUtf8(authorization.mid(7)));
    if (it == m_sessions.end() || it->full != full)
        return nullptr;
    // Looks the account up anew for each request, so a session whose account is gone gives null
    // instead of stale data.
    const auto account = m_accounts.find(it->email);
    return account == m_accounts.end() ? nullptr : &*account;
}

ScriptedReply FakeVaultService::handle(const RecordedRequest &request)
{
    // The path's segments, each decoded on its own (an encoded "/" stays inside its segment).
    QStringList segments;
    for (const QString &raw : request.rawPath.split(u'/', Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(raw.toUtf8());
    const QString method = request.method;
    // A request without a body works on an empty object, so the routes can look up keys without
    // first asking whether there was one.
    Json body = Json::object();
    if (!request.body.isEmpty()) {
        body = Json::parse(request.body.toStdString(), nullptr, false);
        // This runs before routing and the token check, so a malformed body gets 400 on every
        // path, even without a token.
        if (body.is_discarded() || !body.is_object())
            return vaultError(400, "Body must be a JSON object");
    }
    const QString route = segments.join(u'/');

    if (method == u"GET"_qs && route == u"health"_qs)
        return vaultJson(Json{{"status", "ok"}});
    // Open without a token, because a client needs the salt and the count to derive the hash it
    // logs in with.
    if (method == u"GET"_qs && route == u"auth/salt"_qs) {
        const auto it = m_accounts.find(request.query().queryItemValue(u"email"_qs, QUrl::FullyDecoded).toLower());
        if (it == m_accounts.end())
            return vaultError(404, "User not found");
        return vaultJson(Json{{"salt", vstd(it->saltHex)}, {"iterations", it->iterations}});
    }
    if (method == u"POST"_qs && route == u"auth/login"_qs) {
        const auto it = m_accounts.find(vq(body, "email").toLower());
        // An unknown email and a wrong hash get the same answer.
        if (it == m_accounts.end() || it->authKeyHash != vq(body, "authKeyHash"))
            return vaultError(401, "Invalid credentials");
        // With TOTP on, the token is partial and is good for totp/verify alone.
        if (it->totpEnabled)
            return vaultJson(Json{{"token", vstd(issueToken(it->email, false))}, {"totpRequired", true}});
        return vaultJson(Json{{"token", vstd(issueToken(it->email, true))}, {"totpRequired", false}});
    }
    if (method == u"POST"_qs && route == u"auth/register"_qs) {
        const QString email = vq(body, "email");
        const QString hash = vq(body, "authKeyHash");
        const QString salt = vq(body, "salt");
        // 64 is the length of the hex form of 32 bytes, as authKeyHashOf() returns it. Just the
        // length is tested, not the digits.
        if (email.isEmpty() || hash.size() != 64 || salt.isEmpty())
            return vaultError(400, "email, authKeyHash and salt are required");
        if (m_accounts.contains(email.toLower()))
            return vaultError(409, "Email already registered");
        Account account;
        account.email = email;
        account.saltHex = salt;
        // The body's count is not read, so a client must derive its hash with 500000 rounds for
        // later logins to match.
        account.iterations = 500000;
        account.authKeyHash = hash;
        m_accounts.insert(email.toLower(), account);
        return vaultJson(Json{{"token", vstd(issueToken(email, true))}}, 201);
    }
    if (method == u"POST"_qs && route == u"totp/verify"_qs) {
        Account *account = accountFor(request, false);
        if (!account)
            return vaultError(401, "Unauthorized");
        if (vq(body, "code") != account->totpCode)
            return vaultError(401, "Invalid TOTP code");
        // The partial token is spent only after a correct code. A wrong code returns earlier and
        // leaves it usable for another try.
        m_sessions.remove(QString::fromUtf8(request.header("Authorization").mid(7)));
        return vaultJson(Json{{"token", vstd(issueToken(account->email, true))}});
    }
    // From here on a full session is required, so an unknown path without one gets 401 and not
    // 404.
    Account *account = accountFor(request, true);
    if (!account)
        return vaultError(401, "Unauthorized");
    return handleAuthenticated(*account, method, segments, body, request);
}

// Tries the routes from top to bottom. A known path with an unsupported method mostly falls
// through to the 404 at the end. The account is a reference into m_accounts, so what the routes
// assign is stored at once.
ScriptedReply FakeVaultService::handleAuthenticated(Account &account, const QString &method,
                                                    const QStringList &segments, const Json &body,
                                                    const RecordedRequest &request)
{
    const QString route = segments.join(u'/');
    const QString first = segments.value(0);
    if (method == u"POST"_qs && route == u"auth/refresh"_qs) {
        // Ends just the token that was sent. Other sessions of the account go on.
        m_sessions.remove(QString::fromUtf8(request.header("Authorization").mid(7)));
        return vaultJson(Json{{"token", vstd(issueToken(account.email, true))}});
    }
    if (method == u"PUT"_qs && route == u"auth/change-email"_qs) {
        // The token alone is not enough here: the client must send its current hash again.
        if (vq(body, "authKeyHash") != account.authKeyHash)
            return vaultError(401, "Invalid credentials");
        const QString newEmail = vq(body, "newEmail");
        if (newEmail.isEmpty() || m_accounts.contains(newEmail.toLower()))
            return vaultError(409, "Email already registered");
        Account moved = account;
        m_accounts.remove(account.email.toLower());
        moved.email = newEmail;
        m_accounts.insert(newEmail.toLower(), moved);
        revokeTokens(account.email);
        return vaultJson(Json{{"email", vstd(newEmail)}, {"token", vstd(issueToken(newEmail, true))}});
    }
    if (method == u"POST"_qs && route == u"auth/change-master-password"_qs) {
        if (vq(body, "currentAuthKeyHash") != account.authKeyHash)
            return vaultError(401, "Invalid credentials");
        // The body is const, so contains() has to come first, as indexing an absent key would be
        // undefined. A stale version is refused before anything is changed.
        if (!body.contains("expectedVersion") || body["expectedVersion"] != account.vault.version)
            return vaultError(409, "Version conflict");
        account.authKeyHash = vq(body, "newAuthKeyHash");
        account.saltHex = vq(body, "newSalt");
        account.iterations = 500000;
        // Hash, salt and vault change together, since the new vault text belongs to the new
        // password. The old version is read before the assignment, so 4 becomes 5.
        account.vault = VaultCopy{vq(body, "newEncryptedVault"), account.vault.version + 1};
        const QString email = account.email;
        // Revoking comes before issuing. The other way round, the new token would be removed with
        // the old ones.
        revokeTokens(email);
        return vaultJson(Json{{"token", vstd(issueToken(email, true))}, {"version", m_accounts[email.toLower()].vault.version}});
    }
    if (route == u"auth/policy"_qs) {
        if (method == u"GET"_qs) {
            Json answer = Json{{"maxAgeDays", 90}, {"minLength", 12}, {"requireUppercase", false},
                               {"requireLowercase", false}, {"requireDigits", false}, {"requireSymbols", false},
                               {"passwordChangedAt", nullptr}, {"expiresAt", nullptr}, {"expired", false}};
            // Stored keys win over the defaults: after a PUT of {"minLength": 16} the answer has
            // 16 there and still 90 for "maxAgeDays".
            for (const auto &[key, value] : account.policy.items())
                answer[key] = value;
            return vaultJson(answer);
        }
        if (method == u"PUT"_qs) {
            // Merges key by key, so keys left out of the request keep their earlier values.
            for (const auto &[key, value] : body.items())
                account.policy[key] = value;
            return vaultJson(Json{{"ok", true}});
        }
    }
    if (method == u"POST"_qs && first == u"totp"_qs) {
        const QString action = segments.value(1);
        if (action == u"setup"_qs) {
            account.totpSecret = u"JBFHX9CSUMMI2IFV"_qs;
            // The accepted code is drawn at random and not computed from the secret, so a test has
            // to read it with totpCode(). TOTP itself stays as it was until the confirm step.
            if (account.totpCode.isEmpty())
                account.totpCode = QString::number(100000 + QRandomGenerator::system()->bounded(900000));
            return vaultJson(Json{{"secret", vstd(account.totpSecret)},
                                  {"uri", vstd(u"otpauth://totp/Halvo:"_qs + account.email + u"?secret="_qs
                                               + account.totpSecret)},
                                  // As many as a vault gives.
                                  {"recoveryCodes", Json::array({"rc-1111", "rc-2222", "rc-3333", "rc-4444",
                                                                 "rc-5555", "rc-6666", "rc-7777", "rc-8888",
                                                                 "rc-9999", "rc-0000"})}});
        }
        if (action == u"confirm"_qs) {
            // The test for an empty code matters: without it, a request lacking "code" would match
            // an account that has no code yet, as both read as "".
            const bool ok = !account.totpCode.isEmpty() && vq(body, "code") == account.totpCode;
            // The "or" keeps TOTP on when a wrong code is sent for an account that already has it
            // enabled.
            account.totpEnabled = account.totpEnabled || ok;
            return ok ? vaultJson(Json{{"enabled", true}}) : vaultError(400, "Invalid TOTP code");
        }
        if (action == u"disable"_qs) {
            // Code and secret stay in the account, so a later setup keeps the same code.
            account.totpEnabled = false;
            return ScriptedReply::empty(204);
        }
    }
    if (route == u"vault"_qs) {
        if (method == u"GET"_qs)
            return vaultJson(Json{{"encryptedData", vstd(account.vault.encryptedData)}, {"version", account.vault.version}});
        if (method == u"PUT"_qs) {
            const auto expected = body.find("expectedVersion");
            // A missing or non-integer version gets 400 here, which keeps the get() below from
            // throwing.
            if (expected == body.end() || !expected->is_number_integer() || !body.contains("encryptedData"))
                return vaultError(400, "encryptedData and expectedVersion are required");
            // Guards against lost updates. With the server at 3, a PUT expecting 3 is stored as 4.
            // A second PUT still expecting 3 gets 409 with serverVersion 4 and the server's data,
            // enough for the client to merge and retry.
            if (expected->get<qint64>() != account.vault.version) {
                return vaultJson(Json{{"error", "Version conflict"},
                                      {"serverVersion", account.vault.version},
                                      {"serverData", vstd(account.vault.encryptedData)}},
                                 409);
            }
            account.vault = VaultCopy{vq(body, "encryptedData"), account.vault.version + 1};
            return vaultJson(Json{{"version", account.vault.version}});
        }
    }
    if (route == u"vault/tombstones"_qs) {
        if (method == u"GET"_qs)
            return vaultJson(Json{{"tombstones", account.tombstones}});
        if (method == u"POST"_qs) {
            // Ids that are not strings are skipped without an error, and an id sent twice is
            // recorded twice. The vault text itself is not touched.
            for (const auto &id : body.value("entryIds", Json::array())) {
                if (id.is_string())
                    account.tombstones.push_back(Json{{"entry_id", id}, {"deleted_at", vstd(nowIso())}});
            }
            return vaultJson(Json{{"ok", true}});
        }
    }
    if (method == u"GET"_qs && first == u"entries-v2"_qs) {
        if (segments.size() == 1) {
            Json list = Json::array();
            for (const auto &entry : account.entries)
                list.push_back(entry);
            return vaultJson(Json{{"entries", list}});
        }
        for (const auto &entry : account.entries) {
            // A path with more than two segments matches no entry and so ends in the 404 below.
            if (segments.size() == 2 && vq(entry, "id") == segments[1])
                return vaultJson(entry);
        }
        return vaultError(404, "Entry not found");
    }
    if (first == u"credential-grants"_qs) {
        if (method == u"GET"_qs && segments.size() == 1) {
            const QString status = request.query().queryItemValue(u"status"_qs);
            Json list = Json::array();
            for (const auto &grant : account.grants) {
                // Without a status in the query, every grant is listed.
                if (status.isEmpty() || vq(grant, "status") == status)
                    list.push_back(grant);
            }
            return vaultJson(Json{{"grants", list}});
        }
        if (method == u"POST"_qs && route == u"credential-grants/request"_qs) {
            // The request uses snake_case keys while the stored grant uses camelCase. The counter
            // belongs to the service and not to the account, so two accounts do not get the same
            // number.
            Json grant = Json{{"id", vstd(u"grant-"_qs + QString::number(m_nextId++))},
                              {"grantedToType", "session"},
                              {"grantedToId", "kavra-app"},
                              {"entryId", body.value("entry_id", "")},
                              {"fieldName", body.value("field_name", "")},
                              {"scope", body.value("scope", "once")},
                              {"sessionId", nullptr},
                              {"reason", body.value("reason", "")},
                              {"status", "pending"},
                              {"granteePublicKey", body.value("grantee_public_key", "")},
                              {"requestedAt", vstd(nowIso())}};
            account.grants.append(grant);
            return vaultJson(grant, 201);
        }
        // The segments are "credential-grants", the grant's id and the action.
        if (method == u"POST"_qs && segments.size() == 3) {
            for (auto &grant : account.grants) {
                if (vq(grant, "id") != segments[1])
                    continue;
                // A grant is decided once: approving or denying it again gets 409.
                if (vq(grant, "status") != u"pending"_qs)
                    return vaultError(409, "Grant is not pending");
                if (segments[2] == u"approve"_qs) {
                    // Checked before the status changes, so a refused approval leaves the grant
                    // pending. A value that is not a string reads as empty and is refused too.
                    if (vq(body, "session_encrypted_value").isEmpty())
                        return vaultError(400, "session_encrypted_value is required");
                    grant["status"] = "approved";
                    grant["sessionEncryptedValue"] = body["session_encrypted_value"];
                    return vaultJson(grant);
                }
                if (segments[2] == u"deny"_qs) {
                    grant["status"] = "denied";
                    // The reason is optional and becomes null when left out. The body is const, so
                    // it may be indexed only after contains().
                    grant["approvalReason"] = body.contains("approval_reason") ? body["approval_reason"] : Json(nullptr);
                    return vaultJson(grant);
                }
            }
            return vaultError(404, "Grant not found");
        }
    }
    if (first == u"agent-vault"_qs) {
        const QString kind = segments.value(1);
        if (method == u"GET"_qs && segments.size() == 2 && kind == u"secrets"_qs) {
            Json list = Json::array();
            for (const auto &secret : account.secrets)
                list.push_back(secret);
            return vaultJson(Json{{"secrets", list}});
        }
        if (method == u"GET"_qs && segments.size() == 2 && kind == u"requests"_qs) {
            const QString status = request.query().queryItemValue(u"status"_qs);
            Json list = Json::array();
            for (const auto &item : account.requests) {
                if (status.isEmpty() || vq(item, "status") == status)
                    list.push_back(item);
            }
            return vaultJson(Json{{"requests", list}});
        }
        // The segments are "agent-vault", "requests", the request's id and "decide".
        if (method == u"POST"_qs && segments.size() == 4 && kind == u"requests"_qs && segments[3] == u"decide"_qs) {
            for (auto &item : account.requests) {
                if (vq(item, "id") == segments[2]) {
                    // The decision is stored word for word as the status, so the list filter finds
                    // the request under that same word.
                    item["status"] = body.value("decision", "");
                    item["decidedVia"] = body.value("via", "");
                    return vaultJson(item);
                }
            }
            return vaultError(404, "Request not found");
        }
        if (kind == u"secrets"_qs && segments.size() >= 3) {
            for (auto &secret : account.secrets) {
                // segments[2] is the decoded key, so a key with an encoded slash still compares as
                // a whole.
                if (vq(secret, "key") != segments[2])
                    continue;
                if (method == u"POST"_qs && segments.size() == 4 && segments[3] == u"rotated"_qs) {
                    secret["lastRotatedAt"] = vstd(nowIso());
                    return ScriptedReply::empty(204);
                }
                if (method == u"PUT"_qs && segments.size() == 3) {
                    // Both fields are written each time, so one left out of the body is reset to
                    // null and does not keep its old text.
                    secret["description"] = body.value("description", Json(nullptr));
                    secret["notes"] = body.value("notes", Json(nullptr));
                    return vaultJson(secret);
                }
            }
            // Also reached when the key exists but the method or the last segment fits neither
            // branch above.
            return vaultError(404, "Secret not found");
        }
    }
    return vaultError(404, "Not found");
}

} // namespace testing
