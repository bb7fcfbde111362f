/*
 * Answers attention API requests from memory. The constructor routes requests to handle(), which
 * splits the path into segments, picks a route by the first one and reads or changes JSON objects
 * kept in lists and hashes. The add and set methods fill the same state directly, and seedDemo()
 * uses them to build a linked data set. Generated ids share one counter, and stamps come from a
 * clock that can be set. An item has to be added before its inbox entries, which copy values from
 * it; later status changes reach both and are logged in the item's hash chain.
 */
#include "testing/fake_attention_service.h"

#include "testing/json_reply.h"

#include <QCryptographicHash>
#include <QUrl>

namespace testing {

namespace {

using AttentionJson = FakeAttentionService::Json;

// A missing key, a null and a number all come back as an empty string, so filters and lookups need
// no type check of their own. An id therefore has to be a JSON string to be found again.
QString attentionField(const AttentionJson &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                        : QString();
}

// Error bodies carry their text under "detail", for example {"detail": "not found"} with status
// 404.
ScriptedReply attentionError(int status, const char *detail)
{
    return jsonReply(AttentionJson{{"detail", detail}}, status);
}

// The raw path's segments below the base path, each percent-decoded, so that
// an encoded "/" inside an id stays inside its segment.
QStringList attentionSegments(const QString &rawPath)
{
    // The slash after the base path is required, so a longer name that merely starts with the base
    // path does not match. The bare base path gives an empty list too, which handle() answers with
    // 404.
    const QString base = QString::fromLatin1(FakeAttentionService::kBasePath);
    if (!rawPath.startsWith(base + u'/'))
        return {};
    QStringList out;
    // Splitting comes before decoding: "items/a%2Fb/ack" gives "items", "a/b" and "ack". Decoded
    // first, it would fall into four segments and miss the three-segment route.
    for (const QString &segment : rawPath.mid(base.size() + 1).split(u'/'))
        out.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    return out;
}

// Fills only an absent key. A key the caller set to null or to an empty string keeps that value.
void fillDefault(AttentionJson &object, const char *key, const AttentionJson &value)
{
    if (!object.contains(key))
        object[key] = value;
}

} // namespace

FakeAttentionService::FakeAttentionService(QObject *parent)
    : QObject(parent)
{
    // One handler takes all routes, so each request sees the state left by the ones before it.
    m_http.onAny([this](const RecordedRequest &request) { return handle(request); });
}

FakeAttentionService::~FakeAttentionService() = default;

QString FakeAttentionService::nowText() const
{
    // A set clock wins over the system's and stands still, so stamps repeat until setNow() is
    // called again. UTC and the fixed millisecond format let these stamps be compared as text.
    const QDateTime now = m_now.value_or(QDateTime::currentDateTimeUtc()).toUTC();
    return now.toString(Qt::ISODateWithMs);
}

// Stores the item with its defaults and starts its audit trail. Ids are not checked for
// duplicates; with two equal ones, item() finds the one added first.
QString FakeAttentionService::addItem(Json item)
{
    // The counter is shared by all kinds of objects and by audit events, so the numbers of one
    // kind have gaps. On a fresh service the first item is "item-1", its creation event "event-2"
    // and an inbox entry added next "inbox-3".
    if (!item.contains("id"))
        item["id"] = "item-" + std::to_string(m_nextId++);
    const std::string now = nowText().toStdString();
    fillDefault(item, "tenant_id", "velmora");
    fillDefault(item, "sender_type", "agent");
    fillDefault(item, "subject", "Attention needed");
    fillDefault(item, "summary", "");
    fillDefault(item, "urgency", "normal");
    fillDefault(item, "importance", "medium");
    fillDefault(item, "status", "open");
    fillDefault(item, "created_at", now);
    // Has to follow the created_at default, whose value it reads: an item given only a created_at
    // of yesterday also counts as last updated yesterday.
    fillDefault(item, "updated_at", item["created_at"]);
    const QString id = attentionField(item, "id");
    m_items.append(item);
    // The sender is logged as the actor of the creation. Without a "sender_ref" the event simply
    // has no "actor_ref".
    audit(id, u"item.created"_qs, attentionField(item, "sender_type"), attentionField(item, "sender_ref"),
          Json{{"subject", item["subject"]}, {"urgency", item["urgency"]}});
    return id;
}

// Links an item to a recipient. The entry copies the item's status and creation time instead of
// looking them up later, so changeItem() has to update the entries along with the item. An unknown
// item is accepted: its entry is "open" and created now.
QString FakeAttentionService::addInboxEntry(const QString &recipientId, const QString &itemId, bool read)
{
    const QString id = u"inbox-"_qs + QString::number(m_nextId++);
    const auto found = item(itemId);
    // Reading through the const operator[] needs the key to exist, which addItem() ensures for
    // "created_at" and "status". Taking the item's time makes the inbox sort by the age of the
    // items, not by when the entries were added.
    const std::string created = found ? (*found)["created_at"].get<std::string>() : nowText().toStdString();
    m_inbox.append(Json{{"id", id.toStdString()},
                        {"attention_item_id", itemId.toStdString()},
                        {"recipient_id", recipientId.toStdString()},
                        {"status", found ? (*found)["status"] : Json("open")},
                        {"read", read},
                        {"created_at", created},
                        {"updated_at", created}});
    return id;
}

// Appends at the end of the list, which the POST route relies on when it answers with the last
// recipient.
QString FakeAttentionService::addRecipient(Json recipient)
{
    if (!recipient.contains("id"))
        recipient["id"] = "recipient-" + std::to_string(m_nextId++);
    const std::string now = nowText().toStdString();
    fillDefault(recipient, "tenant_id", "velmora");
    fillDefault(recipient, "type", "human");
    // Needs the id settled above: a recipient given no name and no id may show as "recipient-1".
    fillDefault(recipient, "display_name", recipient["id"]);
    fillDefault(recipient, "created_at", now);
    fillDefault(recipient, "updated_at", now);
    m_recipients.append(recipient);
    return attentionField(recipient, "id");
}

// Appends at the end as well, since the POST route reads the new policy back from there.
void FakeAttentionService::addPolicy(Json policy)
{
    if (!policy.contains("id"))
        policy["id"] = "policy-" + std::to_string(m_nextId++);
    const std::string now = nowText().toStdString();
    fillDefault(policy, "tenant_id", "velmora");
    fillDefault(policy, "steps", Json::array());
    fillDefault(policy, "created_at", now);
    fillDefault(policy, "updated_at", now);
    m_policies.append(policy);
}

// No default is set for "recipient_id". A digest without one is stored, but the digest route lists
// it for nobody, because that route compares against a recipient that is never empty.
void FakeAttentionService::addDigest(Json digest)
{
    if (!digest.contains("id"))
        digest["id"] = "digest-" + std::to_string(m_nextId++);
    const std::string now = nowText().toStdString();
    fillDefault(digest, "tenant_id", "velmora");
    fillDefault(digest, "digest_type", "daily");
    fillDefault(digest, "item_ids", Json::array());
    fillDefault(digest, "status", "scheduled");
    fillDefault(digest, "scheduled_for", now);
    fillDefault(digest, "created_at", now);
    m_digests.append(digest);
}

// Replaces the whole profile and adds no defaults, unlike the PUT route, which merges into the
// stored one. Whatever is passed here is what GET returns.
void FakeAttentionService::setPreferences(const QString &recipientId, Json profile)
{
    m_preferences.insert(recipientId, std::move(profile));
}

// Replaces the profile as it stands, in the same way as setPreferences().
void FakeAttentionService::setAvailability(const QString &recipientId, Json profile)
{
    m_availability.insert(recipientId, std::move(profile));
}

// Returns a copy of the first match, so changing the result leaves the service's state as it was.
std::optional<AttentionJson> FakeAttentionService::item(const QString &id) const
{
    for (const Json &candidate : m_items) {
        if (attentionField(candidate, "id") == id)
            return candidate;
    }
    return std::nullopt;
}

// Returns the entry as stored, without the embedded "item" that the inbox route adds to its
// answer.
std::optional<AttentionJson> FakeAttentionService::inboxEntry(const QString &id) const
{
    for (const Json &candidate : m_inbox) {
        if (attentionField(candidate, "id") == id)
            return candidate;
    }
    return std::nullopt;
}

// Appends one event to the item's chain. The JSON type keeps keys in insertion order and
// "event_hash" goes in last, so the verify route can erase that key, dump the rest and get exactly
// the text that was hashed here. Any new field has to be set before the hash is computed.
void FakeAttentionService::audit(const QString &itemId, const QString &eventType, const QString &actorType,
                                 const QString &actorRef, Json payload)
{
    // Creates an empty trail on the first event of an item. The item itself is not looked up.
    QList<Json> &trail = m_audit[itemId];
    Json event{{"id", "event-" + std::to_string(m_nextId++)},
               {"aggregate_type", "attention_item"},
               {"aggregate_id", itemId.toStdString()},
               {"event_type", eventType.toStdString()},
               {"payload", std::move(payload)},
               {"actor_type", actorType.isEmpty() ? "system" : actorType.toStdString()}};
    // An unknown actor leaves the key out rather than storing an empty text.
    if (!actorRef.isEmpty())
        event["actor_ref"] = actorRef.toStdString();
    event["occurred_at"] = nowText().toStdString();
    // The first event has no "previous_hash" at all, and the verify route checks for that absence.
    if (!trail.isEmpty())
        event["previous_hash"] = trail.last()["event_hash"];
    // The hash covers the event without its own hash, previous hash included.
    event["event_hash"] = QCryptographicHash::hash(QByteArray::fromStdString(event.dump()), QCryptographicHash::Sha256)
                              .toHex()
                              .toStdString();
    trail.append(event);
}

// Works on a copy, so the item is embedded in the answer only and its current state is read each
// time. An entry whose item is unknown goes out without "item".
AttentionJson FakeAttentionService::entryWithItem(const Json &entry) const
{
    Json out = entry;
    if (const auto found = item(attentionField(entry, "attention_item_id")))
        out["item"] = *found;
    return out;
}

// Tries the routes in turn and ends in a 404, which therefore also answers a known path with an
// unsupported method. Handlers run on the live state, so a change shows in the next request.
ScriptedReply FakeAttentionService::handle(const RecordedRequest &request)
{
    const QStringList parts = attentionSegments(request.rawPath);
    if (parts.isEmpty())
        return attentionError(404, "not found");
    const QString recipient = QString::fromUtf8(request.header("X-Recipient-ID"));
    const QString &verb = request.method;
    const QString head = parts.at(0);
    // Parsing with exceptions turned off yields a discarded value for broken JSON. That and valid
    // JSON of another kind, such as [1], both become nullopt, which the routes answer with 422.
    const auto bodyObject = [&request]() -> std::optional<Json> {
        Json body = Json::parse(request.body.toStdString(), nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return std::nullopt;
        return body;
    };

    // These routes work without a recipient header; an acknowledgement sent without one is logged
    // with no "actor_ref".
    if (head == u"items") {
        if (parts.size() == 1 && verb == u"GET")
            return listItems(request);
        if (parts.size() == 3 && verb == u"POST" && parts.at(2) == u"ack")
            return changeItem(parts.at(1), u"acknowledged"_qs, recipient);
        if (parts.size() == 3 && verb == u"POST" && parts.at(2) == u"resolve")
            return changeItem(parts.at(1), u"resolved"_qs, recipient);
    }
    // The header is checked before the rest of the path, so an unknown path below "inbox" answers
    // 400 without the header and 404 with it.
    const bool perUser = head == u"inbox" || head == u"preferences" || head == u"availability" || head == u"digests";
    if (perUser && recipient.isEmpty())
        return attentionError(400, "X-Recipient-ID required");
    if (head == u"inbox") {
        if (parts.size() == 1 && verb == u"GET")
            return listInbox(recipient, request);
        if (parts.size() == 3 && verb == u"POST" && parts.at(2) == u"read")
            return markRead(recipient, parts.at(1));
    }
    if ((head == u"preferences" || head == u"availability") && parts.size() == 2 && parts.at(1) == u"me") {
        // Both profile kinds share one implementation; the reference picks the hash that is read
        // and written.
        QHash<QString, Json> &profiles = head == u"preferences" ? m_preferences : m_availability;
        if (verb == u"PUT") {
            auto body = bodyObject();
            if (!body)
                return attentionError(422, "body must be a JSON object");
            // PUT merges top-level keys into the stored profile, or into an empty one. Keys absent
            // from the body survive, a nested object is replaced as a whole, and a null is stored
            // as null rather than removing the key.
            Json profile = profiles.value(recipient, Json::object());
            for (const auto &[key, value] : body->items())
                profile[key] = value;
            // These fields are settled after the merge on purpose: the header's recipient and the
            // new update time win over the body. An "id" from the body or the stored profile is
            // kept; otherwise it is built, for example "preferences-r1" for recipient "r1".
            profile["id"] = profile.value("id", (head + u'-' + recipient).toStdString());
            profile["recipient_id"] = recipient.toStdString();
            fillDefault(profile, "created_at", nowText().toStdString());
            if (head == u"preferences")
                fillDefault(profile, "default_urgency_rules", Json::object());
            profile["updated_at"] = nowText().toStdString();
            profiles.insert(recipient, profile);
            return jsonReply(profile);
        }
        if (verb == u"GET") {
            // A recipient has no profile until one is set or PUT; reading does not create it.
            if (!profiles.contains(recipient))
                return attentionError(404, "no profile");
            return jsonReply(profiles.value(recipient));
        }
    }
    if (head == u"escalation-policies" && parts.size() == 1) {
        if (verb == u"GET")
            return jsonReply(Json{{"policies", m_policies}});
        if (verb == u"POST") {
            auto body = bodyObject();
            // Only the presence of both keys is checked, not their types, so an empty "steps"
            // array passes.
            if (!body || !body->contains("name") || !body->contains("steps"))
                return attentionError(422, "name and steps required");
            addPolicy(*body);
            return jsonReply(m_policies.last(), 201);
        }
    }
    if (head == u"digests" && parts.size() == 1 && verb == u"GET") {
        // Starting from an explicit array makes a recipient without digests get [] instead of
        // null.
        Json digests = Json::array();
        for (const Json &digest : m_digests) {
            if (attentionField(digest, "recipient_id") == recipient)
                digests.push_back(digest);
        }
        return jsonReply(Json{{"digests", digests}});
    }
    if (head == u"audit" && verb == u"GET") {
        if (parts.size() == 3 && parts.at(1) == u"items") {
            // The item has to exist, so an unknown id is told apart from a trail without events.
            if (!item(parts.at(2)))
                return attentionError(404, "not found");
            return jsonReply(Json{{"events", m_audit.value(parts.at(2))}});
        }
        // Unlike the route above, this one does not look the item up: an id without events has
        // nothing that breaks the chain and is reported as valid.
        if (parts.size() == 4 && parts.at(1) == u"verify" && parts.at(2) == u"attention_item") {
            // Walks the chain: each event's hash over its own fields, each
            // previous hash the hash before it.
            std::optional<std::string> previous;
            Json brokenAt = nullptr;
            for (const Json &event : m_audit.value(parts.at(3))) {
                Json unhashed = event;
                unhashed.erase("event_hash");
                const std::string hash =
                    QCryptographicHash::hash(QByteArray::fromStdString(unhashed.dump()), QCryptographicHash::Sha256)
                        .toHex()
                        .toStdString();
                // The first event must not name a predecessor, and each later one must name the
                // hash just recomputed. Removing the second of three events leaves the third
                // pointing to a hash that is not the first one's, so the third is reported.
                const bool linked = previous ? event.value("previous_hash", std::string()) == *previous
                                             : !event.contains("previous_hash");
                // Stops at the first event that fails and reports its id. Changing a payload
                // without its hash is caught at that event itself.
                if (hash != event.value("event_hash", std::string()) || !linked) {
                    brokenAt = event["id"];
                    break;
                }
                previous = hash;
            }
            return jsonReply(Json{{"valid", brokenAt.is_null()}, {"brokenAt", brokenAt}});
        }
    }
    if (head == u"recipients" && parts.size() == 1) {
        if (verb == u"GET")
            return jsonReply(Json{{"recipients", m_recipients}});
        if (verb == u"POST") {
            auto body = bodyObject();
            if (!body || !body->contains("display_name"))
                return attentionError(422, "display_name required");
            addRecipient(*body);
            return jsonReply(m_recipients.last(), 201);
        }
    }
    return attentionError(404, "not found");
}

// Lists items in the order they were added. An absent filter reads as an empty string and lets
// everything through; given together, status and urgency must both match.
ScriptedReply FakeAttentionService::listItems(const RecordedRequest &request)
{
    const QUrlQuery query = request.query();
    const QString status = query.queryItemValue(u"status"_qs);
    const QString urgency = query.queryItemValue(u"urgency"_qs);
    const int limit = query.hasQueryItem(u"limit"_qs) ? query.queryItemValue(u"limit"_qs).toInt() : 50;
    Json items = Json::array();
    for (const Json &candidate : m_items) {
        // Counts matches, not items looked at: with limit=2 the loop goes on until two items fit
        // the filters or the list ends.
        if (int(items.size()) >= limit)
            break;
        if ((status.isEmpty() || attentionField(candidate, "status") == status)
            && (urgency.isEmpty() || attentionField(candidate, "urgency") == urgency))
            items.push_back(candidate);
    }
    return jsonReply(Json{{"items", items}});
}

// Serves both acknowledge and resolve. The current status is not consulted, so a resolved item can
// be acknowledged again, and each call adds an audit event.
ScriptedReply FakeAttentionService::changeItem(const QString &id, const QString &status, const QString &recipient)
{
    for (Json &candidate : m_items) {
        if (attentionField(candidate, "id") != id)
            continue;
        // Taken once, so the item and its entries carry the same update time.
        const std::string now = nowText().toStdString();
        candidate["status"] = status.toStdString();
        candidate["updated_at"] = now;
        // Changes the entries of all recipients, not only the caller's, because the status belongs
        // to the shared item.
        for (Json &entry : m_inbox) {
            if (attentionField(entry, "attention_item_id") == id) {
                entry["status"] = status.toStdString();
                entry["updated_at"] = now;
            }
        }
        // audit() touches only the trails, so the reference to the item stays valid for the answer
        // below.
        audit(id, status == u"resolved" ? u"item.resolved"_qs : u"item.acknowledged"_qs, u"human"_qs, recipient,
              Json{{"status", status.toStdString()}});
        return jsonReply(Json{{"ok", true}, {"item", candidate}});
    }
    return attentionError(404, "not found");
}

// Filters the recipient's entries, sorts them and then cuts to the limit. The status filter reads
// the entry's own copy, which changeItem() keeps in step with the item.
ScriptedReply FakeAttentionService::listInbox(const QString &recipient, const RecordedRequest &request)
{
    const QUrlQuery query = request.query();
    const QString status = query.queryItemValue(u"status"_qs);
    const int limit = query.hasQueryItem(u"limit"_qs) ? query.queryItemValue(u"limit"_qs).toInt() : 100;
    // Newest first, as an inbox reads (ISO texts in UTC sort as times).
    QList<Json> mine;
    for (const Json &entry : m_inbox) {
        if (attentionField(entry, "recipient_id") == recipient
            && (status.isEmpty() || attentionField(entry, "status") == status))
            mine.append(entry);
    }
    // The stable sort keeps entries with equal times in the order they were added, which gives a
    // repeatable answer under a fixed clock.
    std::stable_sort(mine.begin(), mine.end(), [](const Json &a, const Json &b) {
        return attentionField(a, "created_at") > attentionField(b, "created_at");
    });
    Json entries = Json::array();
    // The limit applies only after sorting; cutting while collecting could drop the newest
    // entries. Items are looked up just for the entries that remain.
    for (const Json &entry : mine.mid(0, limit))
        entries.push_back(entryWithItem(entry));
    return jsonReply(Json{{"items", entries}});
}

// Both the id and the recipient have to match, so another recipient's entry answers 404 like an
// unknown one. Reading is personal: the item, the other recipients' entries and the audit trail do
// not change.
ScriptedReply FakeAttentionService::markRead(const QString &recipient, const QString &id)
{
    for (Json &entry : m_inbox) {
        if (attentionField(entry, "id") == id && attentionField(entry, "recipient_id") == recipient) {
            entry["read"] = true;
            entry["updated_at"] = nowText().toStdString();
            return jsonReply(Json{{"ok", true}});
        }
    }
    return attentionError(404, "not found");
}

// Goes through the public add and set methods, so the demo data gets the same defaults and audit
// events as a test's own. It adds to what is already there; only the two profiles are replaced.
void FakeAttentionService::seedDemo(const QString &recipientId)
{
    // Read once, so the relative times below share one reference point.
    const QDateTime now = m_now.value_or(QDateTime::currentDateTimeUtc()).toUTC();
    // Turns an age in minutes into a UTC stamp: at 12:00, ago(95) gives 10:25.
    const auto ago = [&now](qint64 minutes) {
        return now.addSecs(-60 * minutes).toString(Qt::ISODate).toStdString();
    };
    // One demo item with its read state. A null category or body means that the item lacks the
    // field.
    struct Seed
    {
        const char *subject;
        const char *summary;
        const char *urgency;
        const char *category;
        const char *sender;
        const char *body;
        qint64 minutesAgo;
        const char *status;
        bool read;
    };
    // The order matters: the first item gets the routing events below, and those from the fifth on
    // make up the daily digest.
    const Seed seeds[] = {
        {"Build machine orlek is out of disk space", "The build agent stopped: /var is 100 % full. Builds queue up.",
         "critical", "infrastructure", "agent:orlek/build",
         "df reports /var at 100 %. The largest folder is /var/cache/builds (182 GB).\n"
         "Suggested: prune build caches older than 14 days, then restart the build agent.", 4, "open", false},
        {"Payment webhook failing for 20 minutes", "Every delivery to the billing endpoint answers 502 since 09:40.",
         "critical", "billing", "service:gateway",
         "312 deliveries failed; the provider retries for 24 hours.\nLast error: 502 Bad Gateway from billing-01.", 22,
         "open", false},
        {"Certificate of halvo.example expires in 3 days", "Renewal did not run; the ACME order failed twice.",
         "urgent", "security", "service:cert-watch", nullptr, 95, "open", true},
        {"Agent asks for approval to merge", "The worker on talvik finished the schema migration and waits for review.",
         "urgent", "review", "agent:talvik/worker-2",
         "Branch schema-v7: 14 files changed, all tests pass. The migration is reversible.", 180, "open", false},
        {"Nightly backup took twice as long", "Backup of the vault database ran 94 minutes instead of 45.",
         "important", "operations", "service:backup", nullptr, 600, "acknowledged", true},
        {"Weekly usage report is ready", "Token usage rose 12 % over last week; details in the report.", "normal",
         "reports", "service:usage", nullptr, 1500, "resolved", true},
        {"Stale preview port reclaimed", "Port 4312 had no traffic for 7 days and was returned to the pool.", "passive",
         nullptr, "agent:parvel", nullptr, 12000, "snoozed", true},
    };
    QStringList itemIds;
    for (const Seed &seed : seeds) {
        // The sender type follows from the prefix: "service:gateway" becomes "service", and
        // anything else, such as "agent:parvel", becomes "agent".
        Json entry{{"sender_type", QByteArray(seed.sender).startsWith("service") ? "service" : "agent"},
                   {"sender_ref", seed.sender},
                   {"subject", seed.subject},
                   {"summary", seed.summary},
                   {"urgency", seed.urgency},
                   {"importance", QByteArray(seed.urgency) == "critical" ? "high" : "medium"},
                   {"status", seed.status},
                   {"created_at", ago(seed.minutesAgo)},
                   {"updated_at", ago(seed.minutesAgo)}};
        // The null checks keep absent fields out of the object and avoid building a JSON string
        // from a null pointer.
        if (seed.category)
            entry["category"] = seed.category;
        if (seed.body) {
            entry["body"] = seed.body;
            entry["body_format"] = "plain";
        }
        if (QByteArray(seed.category ? seed.category : "") == "infrastructure") {
            entry["source_type"] = "machine";
            entry["source_ref"] = "orlek";
            entry["action_url"] = "https://halvo.example/machines/orlek";
            entry["action_label"] = "Open machine";
        }
        // The item goes in first, because addInboxEntry() copies its status and creation time.
        const QString id = addItem(entry);
        itemIds.append(id);
        addInboxEntry(recipientId, id, seed.read);
    }

    // The first item's routing, as the service logs it.
    const QString routed = itemIds.value(0);
    // These calls continue the chain that addItem() began with "item.created", so their order is
    // the order of the trail. With that first event the trail has five, all stamped with the
    // service's clock rather than the item's age.
    audit(routed, u"policy.assigned"_qs, u"system"_qs, u"router"_qs, Json{{"policy", "Critical infrastructure"}});
    audit(routed, u"recipient.resolved"_qs, u"system"_qs, u"router"_qs,
          Json{{"recipient_id", recipientId.toStdString()}, {"selector", "on_call_role"}});
    audit(routed, u"delivery.queued"_qs, u"system"_qs, QString(), Json{{"channel", "push"}, {"attempt", 1}});
    audit(routed, u"delivery.sent"_qs, u"system"_qs, QString(), Json{{"channel", "push"}, {"attempt", 1}});

    addRecipient(Json{{"id", recipientId.toStdString()},
                      {"display_name", "Demo Operator"},
                      {"email_addresses", {"demo@halvo.example"}},
                      {"timezone", "Europe/Zurich"},
                      {"locale", "en"}});
    addRecipient(Json{{"id", "recipient-oncall"},
                      {"display_name", "On-call rotation"},
                      {"type", "service"},
                      {"webhook_endpoints", {"https://halvo.example/hooks/oncall"}}});
    addRecipient(Json{{"id", "recipient-talvik"}, {"display_name", "Coordinator talvik"}, {"type", "agent"}});

    // The name is the one the "policy.assigned" event above mentions. The second step follows
    // after 900 seconds, or 15 minutes, and selects the demo recipient directly.
    addPolicy(Json{{"name", "Critical infrastructure"},
                   {"description", "Page the on-call engineer, then the team lead."},
                   {"steps",
                    {Json{{"order", 1},
                          {"after_seconds", 0},
                          {"recipient_selector", {{"type", "on_call_role"}, {"role", "primary"}}},
                          {"channels", {"push", "sms"}},
                          {"require_ack", true}},
                     Json{{"order", 2},
                          {"after_seconds", 900},
                          {"recipient_selector", {{"type", "specific"}, {"recipient_id", recipientId.toStdString()}}},
                          {"channels", {"voip_call"}}}}}});

    Json digestItems = Json::array();
    // Skips the first four of the seven items, leaving the backup, the usage report and the
    // preview port: the three that the digest's summary names.
    for (const QString &id : itemIds.mid(4))
        digestItems.push_back(id.toStdString());
    addDigest(Json{{"recipient_id", recipientId.toStdString()},
                   {"digest_type", "daily"},
                   {"item_ids", digestItems},
                   {"summary", "3 items: a slow backup, the weekly usage report and a reclaimed preview port."},
                   {"status", "sent"},
                   {"scheduled_for", ago(60 * 8)},
                   {"sent_at", ago(60 * 8)},
                   {"created_at", ago(60 * 9)}});
    // This digest is still to come, so its time is computed forward from now and its item list is
    // empty.
    addDigest(Json{{"recipient_id", recipientId.toStdString()},
                   {"digest_type", "weekly"},
                   {"category_filter", "reports"},
                   {"item_ids", Json::array()},
                   {"status", "scheduled"},
                   {"scheduled_for", now.addDays(3).toString(Qt::ISODate).toStdString()},
                   {"created_at", ago(60)}});

    // 60 * 24 * 30 is 43200 minutes, so the profiles appear to be 30 days old.
    const std::string stamp = ago(60 * 24 * 30);
    // setPreferences() fills in nothing, so the id, the recipient and both stamps have to be given
    // here.
    setPreferences(recipientId,
                   Json{{"id", "preferences-demo"},
                        {"recipient_id", recipientId.toStdString()},
                        {"default_urgency_rules",
                         {{"critical",
                           {Json{{"channel", "push"}, {"enabled", true}, {"priority", 1}},
                            Json{{"channel", "sms"}, {"enabled", true}, {"priority", 2}}}},
                          {"urgent", {Json{{"channel", "push"}, {"enabled", true}, {"priority", 1}}}},
                          {"normal", {Json{{"channel", "in_app"}, {"enabled", true}, {"priority", 1}}}}}},
                        {"dnd_windows", {Json{{"start_time", "22:00"}, {"end_time", "07:00"}, {"days", {1, 2, 3, 4, 5}}}}},
                        {"digest_settings",
                         {Json{{"frequency", "once_daily"}, {"delivery_times", {"08:00"}}, {"channels", {"email"}}}}},
                        {"created_at", stamp},
                        {"updated_at", stamp}});
    // Saturday and Sunday have no key at all. The on-call role "primary" is the one the policy's
    // first step selects.
    setAvailability(recipientId,
                    Json{{"id", "availability-demo"},
                         {"recipient_id", recipientId.toStdString()},
                         {"working_hours",
                          {{"monday", {{"start", "08:00"}, {"end", "17:00"}}},
                           {"tuesday", {{"start", "08:00"}, {"end", "17:00"}}},
                           {"wednesday", {{"start", "08:00"}, {"end", "17:00"}}},
                           {"thursday", {{"start", "08:00"}, {"end", "17:00"}}},
                           {"friday", {{"start", "08:00"}, {"end", "15:00"}}}}},
                         {"on_call_schedules", {Json{{"schedule_name", "Fleet primary"}, {"role", "primary"}}}},
                         {"created_at", stamp},
                         {"updated_at", stamp}});
}

} // namespace testing
