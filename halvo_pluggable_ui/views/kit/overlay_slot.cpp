#include "halvo_pluggable_ui/views/kit/overlay_slot.h"

namespace halvo_pluggable_ui {

OverlaySlot::OverlaySlot(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
    , m_orientation(orientation)
{
    setObjectName(u"overlaySlot"_qs);
    setFixedSize(kDefaultSize);
    // Clicks that the floating controls leave pass to what holds the slot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int OverlaySlot::availableWidth() const
{
    return parentWidget() ? parentWidget()->width() : width();
}

QList<OverlaySlot *> OverlaySlot::under(const QWidget *root)
{
    return root ? root->findChildren<OverlaySlot *>() : QList<OverlaySlot *>{};
}

OverlaySlot *OverlaySlot::shownUnder(const QWidget *root)
{
    OverlaySlot *best = nullptr;
    QRect bestAt;
    for (OverlaySlot *slot : under(root)) {
        if (!slot->isVisible() || slot->visibleRegion().isEmpty())
            continue;
        const QRect at(slot->mapTo(root, QPoint(0, 0)), slot->size());
        const bool better = !best
                            || (slot->orientation() == Qt::Vertical && best->orientation() == Qt::Horizontal)
                            || (slot->orientation() == best->orientation() && at.top() < bestAt.top());
        if (better) {
            best = slot;
            bestAt = at;
        }
    }
    return best;
}

} // namespace halvo_pluggable_ui
