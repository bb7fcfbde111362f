/*
 * Maintains a short history of opened entities, newest first, in a cache bound to the user and in
 * one fleet document. `record` reads the list through `getAllFor`, puts the visit at the front,
 * updates the cache and writes the whole list back. Because each write replaces the whole
 * document, `getAllFor` keeps "no list" (nullopt) apart from "empty list", and `record` gives up
 * on the former. Entries are parsed strictly, and one that does not parse discards the stored
 * list.
 */
#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_base/time/timestamps.h"
#include "kavra_admin/services/kavra_api_client.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toQString;
using halvo_base::toStdString;

namespace {

const QString kRecentEntitiesKey = QStringLiteral("recent-entities");

// A missing member and one of another type raise the same error, which names the member.
QString requiredText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw RecentEntityFormatError(std::string("recent entity: \"") + key + "\" is missing or not a text");
    return toQString(it->get_ref<const std::string &>());
}

} // namespace

// Decides which visits are the same entity. Title and time are left out, so a renamed entity
// replaces its earlier visit instead of appearing twice.
QString RecentEntity::key() const
{
    return entityType + u'/' + tenant + u'/' + slug;
}

Json RecentEntity::toJson() const
{
    Json json = Json::object();
    json["entityType"] = toStdString(entityType);
    json["tenant"] = toStdString(tenant);
    json["slug"] = toStdString(slug);
    json["title"] = toStdString(title);
    json["visitedAt"] = toStdString(halvo_base::formatLocalIso(visitedAt));
    return json;
}

RecentEntity RecentEntity::fromJson(const Json &json)
{
    if (!json.is_object())
        throw RecentEntityFormatError("recent entity is not an object");
    RecentEntity entity;
    entity.entityType = requiredText(json, "entityType");
    entity.tenant = requiredText(json, "tenant");
    entity.slug = requiredText(json, "slug");
    entity.title = requiredText(json, "title");
    // The counterpart of `formatLocalIso` in `toJson`, which writes no zone: a time without one is
    // read as local.
    const auto visitedAt = halvo_base::parseTimestamp(requiredText(json, "visitedAt"), halvo_base::ZonelessAs::Local);
    if (!visitedAt)
        throw RecentEntityFormatError("recent entity: \"visitedAt\" is not a time");
    // A text that does carry a zone is brought to local time too, as the field requires.
    entity.visitedAt = visitedAt->toLocalTime();
    return entity;
}

RecentEntitiesService &RecentEntitiesService::instance()
{
    static RecentEntitiesService service;
    return service;
}

QCoro::Task<QList<RecentEntity>> RecentEntitiesService::getAll()
{
    // A failed read looks like an empty list here, which is enough for display; `record` needs the
    // difference and calls `getAllFor` itself.
    co_return (co_await getAllFor(currentUserId())).value_or(QList<RecentEntity>{});
}

QCoro::Task<std::optional<QList<RecentEntity>>> RecentEntitiesService::getAllFor(QString userId)
{
    if (const auto *cached = m_cache.find(userId))
        co_return *cached;
    if (!allows(userId))
        co_return QList<RecentEntity>{};

    const std::weak_ptr<const int> alive = lifetime();
    const quint64 generation = m_cache.generation();
    QList<RecentEntity> entries;
    // As with the pins: a failed read is no list (none), and not kept, so
    // that no visit stores a list without the earlier ones.
    bool keep = true;
    try {
        const Json document = co_await client()->getUserPref(kRecentEntitiesKey, userId);
        // A document without "entries" leaves the list empty, which is a valid answer and is
        // cached.
        if (const Json *stored = halvo_base::readField(document, "entries")) {
            if (!stored->is_array())
                throw RecentEntityFormatError("recent entities: \"entries\" is not a list");
            for (const Json &item : *stored)
                entries.append(RecentEntity::fromJson(item));
        }
    } catch (const RecentEntityFormatError &) {
        // Entries before the bad one are already appended: if the third of five fails, two are in
        // the list and must go. `keep` stays true, so the empty list is cached and the next visit
        // is stored over the old document.
        entries.clear(); // unreadable: starts afresh
    } catch (...) {
        // Nothing stored yet means an empty list worth keeping; any other failure means none.
        keep = readFoundNothingStored();
    }
    if (!keep)
        co_return std::nullopt;
    if (!alive.expired())
        m_cache.storeFrom(generation, userId, entries);
    co_return entries;
}

QCoro::Task<void> RecentEntitiesService::record(RecentEntity entity)
{
    const QString userId = currentUserId();
    const std::weak_ptr<const int> alive = lifetime();
    const std::optional<QList<RecentEntity>> read = co_await getAllFor(userId);
    // The visit belongs to the user who was signed in when it began, so it is dropped after a
    // change of user.
    if (alive.expired() || currentUserId() != userId)
        co_return;
    // The stored list could not be read: this visit is not stored over it.
    if (!read) {
        halvo_log::ErrorReporter::warn(u"kavra_app.recent_entities"_qs, u"not_recorded"_qs,
                                       u"the stored list could not be read; the visit is not recorded"_qs);
        co_return;
    }
    QList<RecentEntity> entries = *read;
    // Taken before the entity is moved into the list below.
    const QString key = entity.key();
    // With ten entries, revisiting the fourth leaves nine and then ten again, so nothing is cut. A
    // new entity makes eleven, and the last, oldest one falls off.
    entries.removeIf([&](const RecentEntity &entry) { return entry.key() == key; });
    entries.prepend(std::move(entity));
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
    // Cached before sending, so the visit shows even when the fleet cannot be reached or there is
    // no user to store it for.
    m_cache.store(userId, entries);
    if (!allows(userId))
        co_return;
    Json document = Json::object();
    document["entries"] = Json::array();
    for (const auto &entry : entries)
        document["entries"].push_back(entry.toJson());
    try {
        co_await client()->putUserPref(kRecentEntitiesKey, document, userId);
    } catch (...) {
        // Not the user's to see: opening an entity records it on the side, and
        // the list stays in memory for this session; the next visit stores it
        // again. The failure goes to the log.
        halvo_log::reportedFailure(u"kavra_app.recent_entities"_qs);
    }
}

} // namespace halvo_ai_kavra_app
