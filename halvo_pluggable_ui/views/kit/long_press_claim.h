#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

class QWidget;

namespace halvo_pluggable_ui {

// Sent up the widget tree by a view that has taken a long press for itself
// (a document section opening its comment sheet), so that the
// application-wide long-press capture drops the press it was timing. It
// carries nothing; nobody answers it.
class LongPressClaimedNotification : public QEvent
{
public:
    LongPressClaimedNotification();

    static QEvent::Type eventType();
    // Delivers the notification to `origin` and then to each of its
    // ancestors up to the window.
    static void dispatch(QWidget *origin);
};

// Where the application-wide long-press capture hears of claimed presses:
// watches `root` (the widget around the routed views) and emits claimed()
// for every notification that reaches it, letting it travel on.
class LongPressClaimListener : public QObject
{
    Q_OBJECT
public:
    explicit LongPressClaimListener(QWidget *root, QObject *parent = nullptr);

signals:
    void claimed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_root;
};

} // namespace halvo_pluggable_ui
