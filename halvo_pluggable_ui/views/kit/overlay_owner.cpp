#include "halvo_pluggable_ui/views/kit/overlay_owner.h"

#include <QVariant>
#include <QWidget>

namespace halvo_pluggable_ui {

namespace {

constexpr char kOwnerProperty[] = "halvoOverlayOwner";
// On an overlay: the owner it belongs to, whose parent it is not.
constexpr char kBelongsToProperty[] = "halvoBelongsToOverlayOwner";

} // namespace

void markOverlayOwner(QWidget *owner)
{
    if (owner)
        owner->setProperty(kOwnerProperty, true);
}

QWidget *overlayOwnerOf(const QWidget *context)
{
    for (const QWidget *w = context; w;) {
        if (w->property(kOwnerProperty).toBool())
            return const_cast<QWidget *>(w);
        if (auto *owner = qobject_cast<QWidget *>(w->property(kBelongsToProperty).value<QObject *>())) {
            w = owner;
            continue;
        }
        w = w->parentWidget();
    }
    return nullptr;
}

void belongToOverlayOwner(QWidget *overlay, const QWidget *context)
{
    if (!overlay)
        return;
    QWidget *owner = overlayOwnerOf(context);
    if (!owner)
        return;
    // Never dangling: the overlay goes with its owner.
    overlay->setProperty(kBelongsToProperty, QVariant::fromValue<QObject *>(owner));
    // At once: the owner goes when the event loop deletes it, and nothing
    // of it is to be left for the next turn.
    QObject::connect(owner, &QObject::destroyed, overlay, [overlay] { delete overlay; });
}

} // namespace halvo_pluggable_ui
