#pragma once

#include "kavra_admin/services/kavra_api_exception.h"
#include "platform/net/failure_words.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app {

// The signed-in user's id, or an empty text when nobody is signed in.
using UserIdGetter = std::function<QString()>;

// What every access to a user's preferences on the fleet needs: the fleet
// client and the id of the signed-in user. The client is created at start-up
// and outlives the services that hold it; a request of the client may outlive
// the service that sent it (at the application's end), so a service's
// coroutine checks `lifetime()` after each wait before it touches the service.
class UserPrefAccess
{
public:
    UserPrefAccess() = default;
    UserPrefAccess(const UserPrefAccess &) = delete;
    UserPrefAccess &operator=(const UserPrefAccess &) = delete;

    void configure(const kavra_admin::KavraApiClient *client, UserIdGetter currentUserId)
    {
        m_client = client;
        m_currentUserId = std::move(currentUserId);
    }

    const kavra_admin::KavraApiClient *client() const { return m_client; }

    // The id the getter yields now; empty without a getter.
    QString currentUserId() const { return m_currentUserId ? m_currentUserId() : QString(); }

    // Whether a request may be sent for `userId`: a client is configured and
    // the id is not empty.
    bool allows(const QString &userId) const { return m_client && !userId.isEmpty(); }

    // Expires when the service goes.
    std::weak_ptr<const int> lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
    const kavra_admin::KavraApiClient *m_client = nullptr;
    UserIdGetter m_currentUserId;
};

// Called inside a catch handler after a failed read: whether the fleet
// answered that nothing is stored (its own 404, not a 404 page of whatever
// stands between), so that the fallback value may be kept, rather than
// failing to answer at all.
inline bool readFoundNothingStored()
{
    try {
        throw;
    } catch (const kavra_admin::KavraApiException &error) {
        return error.saysNotThere();
    } catch (...) {
        return false;
    }
}

// The user's stored value could not be read: what a screen shows in its
// place is not the user's, and nothing is stored over the stored value until
// a read answers. `what` names the value ("Deine Schrift-Einstellungen").
class UserPrefNotRead : public platform::WordedError
{
public:
    UserPrefNotRead(const QString &whatGerman, const QString &whatEnglish)
        : platform::WordedError("the stored user preference could not be read",
                                platform::Words(whatGerman + u" konnten nicht gelesen werden. Bis sie gelesen sind, wird "
                                                             u"nichts darüber gespeichert."_qs,
                                                whatEnglish + u" could not be read. Nothing is stored over them until "
                                                              u"they are read."_qs))
    {
    }
};

// A value read from (or written to) the fleet for one user. It is served
// only to that user; `clear` drops it and makes reads that are still in
// flight from before unable to put theirs back.
template <typename T>
class UserBoundCache
{
public:
    const T *find(const QString &userId) const
    {
        return m_entry && !userId.isEmpty() && m_entry->first == userId ? &m_entry->second : nullptr;
    }
    void store(const QString &userId, T value)
    {
        if (!userId.isEmpty())
            m_entry.emplace(userId, std::move(value));
    }
    // For a read that started at `generation`: stores only when no clear
    // came in between.
    void storeFrom(quint64 generation, const QString &userId, T value)
    {
        if (generation == m_generation)
            store(userId, std::move(value));
    }
    quint64 generation() const { return m_generation; }
    void clear()
    {
        m_entry.reset();
        ++m_generation;
    }

private:
    std::optional<std::pair<QString, T>> m_entry;
    quint64 m_generation = 0;
};

} // namespace halvo_ai_kavra_app
