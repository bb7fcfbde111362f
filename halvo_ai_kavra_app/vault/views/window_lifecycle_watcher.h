#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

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
    void watch(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QPointer<AppLifecycleObserver> m_lifecycle;
    QPointer<QWidget> m_window;
};

} // namespace halvo_ai_kavra_app
