#pragma once

#include "halvo_ai_kavra_app/preferences/services/user_pref_access.h"
#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <QString>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace halvo_ai_kavra_app {

// A stored entry that lacks one of its members or has one of the wrong type.
class RecentEntityFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One strategy-studio entity the user opened, and when.
struct RecentEntity
{
    QString entityType;
    QString tenant;
    QString slug;
    QString title;
    QDateTime visitedAt; // local time

    bool operator==(const RecentEntity &) const = default;

    // "<entityType>/<tenant>/<slug>"
    QString key() const;
    // {"entityType", "tenant", "slug", "title", "visitedAt"}, the time local
    // without zone.
    halvo_base::Json toJson() const;
    // All five members are required; throws RecentEntityFormatError.
    static RecentEntity fromJson(const halvo_base::Json &json);
};

// The entities the user opened last, most recent first, at most ten, kept in
// their "recent-entities" document on the fleet ({"entries": [...]}) and
// cached for that user. Reading and recording never fail towards the caller.
class RecentEntitiesService : protected UserPrefAccess
{
public:
    static constexpr qsizetype kMaxEntries = 10;

    // The process-wide service that start-up configures.
    static RecentEntitiesService &instance();

    // Given the fleet client and the getter of the signed-in user's id.
    using UserPrefAccess::configure;
    // Start-up calls this when the signed-in user changes or signs out.
    void onUserChanged() { m_cache.clear(); }

    // Empty without a signed-in user, without a stored list, and when the
    // stored list holds an unreadable entry.
    QCoro::Task<QList<RecentEntity>> getAll();
    // Puts the entity first (dropping its earlier visit) and stores the list.
    QCoro::Task<void> record(RecentEntity entity);

private:
    QCoro::Task<std::optional<QList<RecentEntity>>> getAllFor(QString userId);

    UserBoundCache<QList<RecentEntity>> m_cache;
};

} // namespace halvo_ai_kavra_app
