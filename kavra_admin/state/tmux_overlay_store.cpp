/*
 * Holds the overlay contents per pane and, apart from them, the etag each dismissed slot had when
 * it was hidden. syncPaneSlots() merges a fresh list into the first map and clears outdated marks
 * from the second; activeSlotsForPane() combines both. A mark hides a slot only while the etags
 * match, so new content shows by itself.
 */
#include "kavra_admin/state/tmux_overlay_store.h"

namespace kavra_admin {

const halvo_pluggable_ui::Provider<TmuxOverlayStore> tmuxOverlayProvider{
    "tmuxOverlayProvider",
    [](halvo_pluggable_ui::ProviderContainer &) { return std::make_shared<TmuxOverlayStore>(); }};

TmuxOverlayStore::TmuxOverlayStore(QObject *parent)
    : QObject(parent)
{
}

QString TmuxOverlayStore::keyFor(const QString &machine, const QString &session, const QString &window)
{
    return machine + u':' + session + u':' + window;
}

void TmuxOverlayStore::syncPaneSlots(const QString &paneKey, const QList<TmuxOverlayContent> &contents)
{
    // A later item for the same slot replaces an earlier one.
    QMap<QString, TmuxOverlayContent> incoming;
    for (const TmuxOverlayContent &slot : contents)
        incoming.insert(slot.slotId, slot);

    QMap<QString, TmuxOverlayContent> &current = m_slots[paneKey];
    // Looked up without creating an entry, so it is null for a pane with no dismissals. The
    // pointer and `current` stay valid because neither outer hash gains a key below.
    QHash<QString, QString> *dismissed = m_dismissed.contains(paneKey) ? &m_dismissed[paneKey] : nullptr;
    bool changed = false;
    for (auto it = current.begin(); it != current.end();) {
        if (incoming.contains(it.key())) {
            ++it;
            continue;
        }
        // The mark goes with the slot, so a slot that returns later is shown even under its old
        // etag.
        if (dismissed)
            dismissed->remove(it.key());
        it = current.erase(it);
        changed = true;
    }
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        const auto old = current.constFind(it.key());
        if (old != current.cend() && old->etag == it->etag)
            continue;
        // Without this, content going from etag "a" (dismissed) to "b" and back to "a" would be
        // hidden again by the old mark.
        if (old != current.cend() && dismissed)
            dismissed->remove(it.key());
        current.insert(it.key(), *it);
        changed = true;
    }
    // Emitted after the merge is complete, so a listener that reads the slots at once sees the
    // final state.
    if (changed)
        emit this->changed();
}

QList<QPair<QString, TmuxOverlayContent>> TmuxOverlayStore::activeSlotsForPane(const QString &paneKey) const
{
    QList<QPair<QString, TmuxOverlayContent>> active;
    const auto pane = m_slots.constFind(paneKey);
    if (pane == m_slots.cend())
        return active;
    const QHash<QString, QString> dismissed = m_dismissed.value(paneKey);
    for (auto it = pane->cbegin(); it != pane->cend(); ++it) {
        const auto mark = dismissed.constFind(it.key());
        if (mark == dismissed.cend() || *mark != it->etag)
            active.append({it.key(), *it});
    }
    return active;
}

void TmuxOverlayStore::dismissSlot(const QString &paneKey, const QString &slotId)
{
    const auto pane = m_slots.constFind(paneKey);
    if (pane != m_slots.cend()) {
        const auto slot = pane->constFind(slotId);
        if (slot != pane->cend())
            m_dismissed[paneKey].insert(slotId, slot->etag);
    }
    // Sent even when the pane or slot is unknown and nothing was marked.
    emit changed();
}

} // namespace kavra_admin
