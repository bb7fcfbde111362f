/*
 * Works out one resumed flag from the watched window and the application state and hands it to the
 * lifecycle. Window events, application state changes and a change of window all lead to the same
 * update, which computes the flag afresh, so their order does not matter.
 */
#include "halvo_ai_kavra_app/vault/views/window_lifecycle_watcher.h"

#include "halvo_ai_kavra_app/vault/grants_polling_service.h"

#include <QEvent>
#include <QGuiApplication>

namespace halvo_ai_kavra_app {

WindowLifecycleWatcher::WindowLifecycleWatcher(AppLifecycleObserver &lifecycle, QObject *parent)
    : QObject(parent)
    , m_lifecycle(&lifecycle)
{
    // Without a QGuiApplication instance the cast gives null and there is no state signal to
    // connect to.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &WindowLifecycleWatcher::update);
}

void WindowLifecycleWatcher::watch(QWidget *window)
{
    // The old window loses its filter before the pointer moves on. If that window was destroyed,
    // the QPointer is already null and there is nothing to remove.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
    update();
}

bool WindowLifecycleWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            update();
            break;
        default:
            break;
        }
    }
    // The event is passed on, not consumed, so the window still handles it.
    return QObject::eventFilter(watched, event);
}

void WindowLifecycleWatcher::update()
{
    if (!m_lifecycle)
        return;
    bool resumed = m_window && m_window->isVisible() && !m_window->isMinimized();
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    // An inactive application is not listed here: a visible window that merely lost the focus
    // still counts as resumed.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        resumed = false;
    m_lifecycle->setResumed(resumed);
}

} // namespace halvo_ai_kavra_app
