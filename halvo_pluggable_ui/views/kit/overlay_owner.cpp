#include "halvo_pluggable_ui/views/kit/overlay_owner.h"

#include <QPointer>
#include <QWidget>

namespace halvo_pluggable_ui {

namespace {

constexpr char kOwnerProperty[] = "halvoOverlayOwner";

} // namespace

void markOverlayOwner(QWidget *owner)
{
    if (owner)
        owner->setProperty(kOwnerProperty, true);
}

void belongToOverlayOwner(QWidget *overlay, const QWidget *context)
{
    if (!overlay)
        return;
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (!w->property(kOwnerProperty).toBool())
            continue;
        // At once: the owner goes when the event loop deletes it, and nothing
        // of it is to be left for the next turn.
        QObject::connect(w, &QObject::destroyed, overlay, [overlay] { delete overlay; });
        return;
    }
}

} // namespace halvo_pluggable_ui
