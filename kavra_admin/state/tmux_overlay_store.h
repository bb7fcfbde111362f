#pragma once

#include "halvo_pluggable_ui/core/provider_container.h"
#include "kavra_admin/models/tmux_overlay.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

namespace kavra_admin {

// The question-overlay slots of every open terminal pane, with the slots the
// operator dismissed, for the life of the application. Panes are keyed
// "<machine>:<session>:<window>"; two views of one pane share its slots and
// dismissals.
class TmuxOverlayStore : public QObject
{
    Q_OBJECT
public:
    explicit TmuxOverlayStore(QObject *parent = nullptr);

    static QString keyFor(const QString &machine, const QString &session, const QString &window);

    // Makes the pane's slots those of `contents`. Content under an unchanged
    // etag is kept as it is; a slot that goes or comes back with a new etag
    // loses its dismissal. Notifies only when something changed.
    void syncPaneSlots(const QString &paneKey, const QList<TmuxOverlayContent> &contents);
    // The slots that are not dismissed, by slot id (UTF-16 order).
    QList<QPair<QString, TmuxOverlayContent>> activeSlotsForPane(const QString &paneKey) const;
    // Hides the slot's current content until it changes.
    void dismissSlot(const QString &paneKey, const QString &slotId);

signals:
    void changed();

private:
    // QMap keeps slot ids in UTF-16 order.
    QHash<QString, QMap<QString, TmuxOverlayContent>> m_slots;
    QHash<QString, QHash<QString, QString>> m_dismissed;
};

// The application's one overlay store.
extern const halvo_pluggable_ui::Provider<TmuxOverlayStore> tmuxOverlayProvider;

} // namespace kavra_admin
