#include "halvo_ai_kavra_app/vault/views/window_lifecycle_watcher.h"

#include "halvo_ai_kavra_app/vault/grants_polling_service.h"

#include <QGuiApplication>

namespace halvo_ai_kavra_app {

WindowLifecycleWatcher::WindowLifecycleWatcher(AppLifecycleObserver &lifecycle, QObject *parent)
    : QObject(parent)
    , m_lifecycle(&lifecycle)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &WindowLifecycleWatcher::update);
}

void WindowLifecycleWatcher::watch(QWindow *window)
{
    disconnect(m_visibility);
    m_window = window;
    if (window)
        m_visibility = connect(window, &QWindow::visibilityChanged, this, &WindowLifecycleWatcher::update);
    update();
}

void WindowLifecycleWatcher::update()
{
    if (!m_lifecycle)
        return;
    bool resumed = false;
    if (m_window) {
        const QWindow::Visibility visibility = m_window->visibility();
        resumed = visibility != QWindow::Hidden && visibility != QWindow::Minimized;
    }
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        resumed = false;
    m_lifecycle->setResumed(resumed);
}

} // namespace halvo_ai_kavra_app
