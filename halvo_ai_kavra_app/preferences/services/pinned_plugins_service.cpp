/*
 * Serves the list of pinned plug-ins from a cache bound to the user and falls back to the fleet,
 * then to the defaults. Reads note the cache generation and the service's lifetime before they
 * wait, so that a late answer neither fills a cache dropped meanwhile nor touches a destroyed
 * service. Changes go the other way: `setAllFor` updates the cache, signals, and only then sends
 * the list. `toggle` builds on both paths and drops the cache when storing fails.
 */
#include "halvo_ai_kavra_app/preferences/services/pinned_plugins_service.h"

#include "kavra_admin/services/kavra_api_client.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace {

const QString kPinnedPluginsKey = QStringLiteral("pinned-plugins");
const QString kNavMap = QStringLiteral("nav-map");
const QString kMachines = QStringLiteral("velmora.infrastructure.halvo_ai_kavra_app/kavra-machines");
const QString kLastInteractions = QStringLiteral("last-interactions");

} // namespace

const QStringList &PinnedPluginsService::defaultPins()
{
    // "nav-map" already stands between its two neighbours, the place `ensureNavMapPinned` would
    // give it.
    static const QStringList pins{
        QStringLiteral("screen-agent"),   QStringLiteral("active-workstreams"),
        QStringLiteral("user-management"), QStringLiteral("personal-todos"),
        QStringLiteral("kavra-strategy-studio"), QStringLiteral("webview-capture"),
        kLastInteractions,                kNavMap,
        kMachines,
    };
    return pins;
}

PinnedPluginsService &PinnedPluginsService::instance()
{
    static PinnedPluginsService service;
    return service;
}

QStringList PinnedPluginsService::ensureNavMapPinned(QStringList ids)
{
    if (ids.contains(kNavMap))
        return ids;
    // With the machines entry at index 1, "nav-map" takes index 1 and the machines move to 2. With
    // only "last-interactions" at index 0, it also lands at 1, right behind.
    if (const qsizetype machines = ids.indexOf(kMachines); machines >= 0)
        ids.insert(machines, kNavMap);
    else if (const qsizetype last = ids.indexOf(kLastInteractions); last >= 0)
        ids.insert(last + 1, kNavMap);
    else
        ids.append(kNavMap);
    return ids;
}

QCoro::Task<QStringList> PinnedPluginsService::getAll()
{
    return getAllFor(currentUserId());
}

QCoro::Task<QStringList> PinnedPluginsService::getAllFor(QString userId)
{
    // The list is copied out, so the caller's copy is unaffected by later changes to the cache.
    if (const QStringList *cached = m_cache.find(userId))
        co_return *cached;
    // Signed out: the defaults, not cached, so the next user reads their own.
    if (!allows(userId))
        co_return defaultPins();

    const std::weak_ptr<const int> alive = lifetime();
    const quint64 generation = m_cache.generation();
    QStringList pins = defaultPins();
    // Only a real answer is a list: after a failed read the next one asks
    // again, and neither a page nor a change takes the defaults for the
    // stored pins.
    try {
        const Json document = co_await client()->getUserPref(kPinnedPluginsKey, userId);
        const QStringList stored = halvo_base::readStringList(document, "ids");
        // An empty stored list counts as none, so the defaults stay. An added "nav-map" is only in
        // the returned and cached list until the next change stores it.
        if (!stored.isEmpty())
            pins = ensureNavMapPinned(stored);
    } catch (...) {
        // When nothing is stored, the defaults prepared above are the answer and are cached like a
        // stored list.
        if (!readFoundNothingStored())
            throw UserPrefNotRead(u"Deine angehefteten Plugins"_qs, u"Your pinned plugins"_qs);
    }
    if (!alive.expired())
        m_cache.storeFrom(generation, userId, pins);
    co_return pins;
}

QCoro::Task<void> PinnedPluginsService::toggle(QString id)
{
    const QString userId = currentUserId();
    const std::weak_ptr<const int> alive = lifetime();
    // A failed read throws here, before anything is changed or stored.
    QStringList pins = co_await getAllFor(userId);
    // The user changed while the list was read: it is not theirs to store.
    if (alive.expired() || currentUserId() != userId)
        co_return;
    // From [a, b], toggling a gives [b]; toggling it again gives [b, a], so an id does not return
    // to its old place.
    if (const qsizetype at = pins.indexOf(id); at >= 0)
        pins.removeAt(at);
    else
        pins.append(id);
    std::exception_ptr failure;
    try {
        co_await setAllFor(userId, std::move(pins));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Not stored, or not known to be: what memory holds is not the
        // fleet's.
        if (!alive.expired())
            m_cache.clear();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<bool> PinnedPluginsService::storedPinned(QString id)
{
    const QString userId = currentUserId();
    if (!allows(userId))
        co_return defaultPins().contains(id);
    const std::weak_ptr<const int> alive = lifetime();
    const quint64 generation = m_cache.generation();
    // The cache is not consulted, and a failure passes straight to the caller instead of turning
    // into the defaults.
    const Json document = co_await client()->getUserPref(kPinnedPluginsKey, userId);
    const QStringList stored = halvo_base::readStringList(document, "ids");
    const QStringList pins = stored.isEmpty() ? defaultPins() : ensureNavMapPinned(stored);
    if (!alive.expired())
        m_cache.storeFrom(generation, userId, pins);
    co_return pins.contains(id);
}

QCoro::Task<void> PinnedPluginsService::setAll(QStringList ids)
{
    return setAllFor(currentUserId(), std::move(ids));
}

QCoro::Task<void> PinnedPluginsService::setAllFor(QString userId, QStringList ids)
{
    // Stored before the signal, so that a page reading in its `changed()` handler already finds
    // the new list.
    m_cache.store(userId, ids);
    // Pages show the signed-in user's pins, so a list for someone else is not announced.
    if (userId == currentUserId())
        emit changed();
    if (!allows(userId))
        co_return;
    Json document = Json::object();
    document["ids"] = halvo_base::toJsonArray(ids);
    co_await client()->putUserPref(kPinnedPluginsKey, document, userId);
}

} // namespace halvo_ai_kavra_app
