#pragma once

#include "halvo_ai_kavra_app/preferences/services/user_pref_access.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace halvo_ai_kavra_app {

// The plug-ins the user pinned to the home page, kept in the user's
// "pinned-plugins" document on the fleet ({"ids": [...]}) and cached for
// that user. Without a stored list (or a signed-in user) the default list
// applies; it is stored only once the user changes the pins. A read that
// fails is no list: it fails (UserPrefNotRead), and so does a change, which
// then stores nothing. Pages that show the pins follow `changed()`.
class PinnedPluginsService : public QObject, protected UserPrefAccess
{
    Q_OBJECT

public:
    static const QStringList &defaultPins();

    // The process-wide service that start-up configures.
    static PinnedPluginsService &instance();

    // Given the fleet client and the getter of the signed-in user's id.
    using UserPrefAccess::configure;
    // Start-up calls this when the signed-in user changes or signs out: the
    // cached list is dropped, reads still in flight keep theirs to themselves.
    void onUserChanged() { m_cache.clear(); }

    // The pins in order (the default list where none is stored); fails with
    // UserPrefNotRead when the stored list could not be read.
    QCoro::Task<QStringList> getAll();
    // Unpins the id when pinned, else pins it at the end, and stores the list.
    // Fails with the fleet client's error when the list was not stored (the
    // list in memory is dropped then, so that the next read asks the fleet),
    // and stores nothing when it could not be read.
    QCoro::Task<void> toggle(QString id);
    // Whether the fleet holds `id` pinned, read there (not from memory),
    // which then holds what was read. Fails with the fleet client's error.
    QCoro::Task<bool> storedPinned(QString id);
    // Replaces the list and stores it; the new list stays in memory even
    // when storing fails (with the fleet client's error).
    QCoro::Task<void> setAll(QStringList ids);

    // "nav-map" is always pinned: inserted before the machines entry, else
    // after "last-interactions", else at the end.
    static QStringList ensureNavMapPinned(QStringList ids);

signals:
    // The signed-in user's pins changed here (before they are stored): a
    // read now gives the new list.
    void changed();

private:
    QCoro::Task<QStringList> getAllFor(QString userId);
    QCoro::Task<void> setAllFor(QString userId, QStringList ids);

    UserBoundCache<QStringList> m_cache;
};

} // namespace halvo_ai_kavra_app
