#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

namespace halvo_pluggable_ui {

// Room that the application keeps for the controls floating over the whole
// window (the feedback trigger and its review button): an empty widget in
// space that the shell or a page's bar owns, the rail's foot (vertical) or
// the right end of a pushed page's bar (horizontal). The controls stand on
// the slot shown, so they cover nothing of any page and stand at the same
// place on every page. The floating layer sets the room it needs on every
// slot; a new slot starts with kDefaultSize.
class OverlaySlot final : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{48, 48};

    explicit OverlaySlot(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Horizontal: the controls stand side by side, the trigger at the right
    // end. Vertical: one above the other, the trigger at the foot.
    Qt::Orientation orientation() const { return m_orientation; }
    // The width the slot can take: its parent's.
    int availableWidth() const;

    // The slots under `root`.
    static QList<OverlaySlot *> under(const QWidget *root);
    // The slot shown under `root`: the rail's where the rail shows, else the
    // one nearest the top; null when none is shown.
    static OverlaySlot *shownUnder(const QWidget *root);

private:
    Qt::Orientation m_orientation;
};

} // namespace halvo_pluggable_ui
