#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace halvo_ai_kavra_app {

class AppLifecycleObserver;

// Tells the lifecycle that the application is resumed while the main window
// is shown and not minimised and the application is neither hidden nor
// suspended, and paused otherwise.
class WindowLifecycleWatcher : public QObject
{
    Q_OBJECT
public:
    explicit WindowLifecycleWatcher(AppLifecycleObserver &lifecycle, QObject *parent = nullptr);

    // The main window; replaces one watched before.
    void watch(QWindow *window);

private:
    void update();

    QPointer<AppLifecycleObserver> m_lifecycle;
    QPointer<QWindow> m_window;
    QMetaObject::Connection m_visibility;
};

} // namespace halvo_ai_kavra_app
