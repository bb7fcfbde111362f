#include "halvo_pluggable_ui/views/kit/long_press_claim.h"

#include <QCoreApplication>
#include <QWidget>

namespace halvo_pluggable_ui {

LongPressClaimedNotification::LongPressClaimedNotification()
    : QEvent(eventType())
{
}

QEvent::Type LongPressClaimedNotification::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void LongPressClaimedNotification::dispatch(QWidget *origin)
{
    for (QPointer<QWidget> widget = origin; widget; widget = widget->parentWidget()) {
        LongPressClaimedNotification notification;
        QCoreApplication::sendEvent(widget, &notification);
        if (!widget || widget->isWindow())
            break;
    }
}

LongPressClaimListener::LongPressClaimListener(QWidget *root, QObject *parent)
    : QObject(parent ? parent : root)
    , m_root(root)
{
    if (root)
        root->installEventFilter(this);
}

bool LongPressClaimListener::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_root && event->type() == LongPressClaimedNotification::eventType())
        emit claimed();
    return false;
}

} // namespace halvo_pluggable_ui
