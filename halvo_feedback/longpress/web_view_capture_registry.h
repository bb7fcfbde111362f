#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace halvo_feedback {

// The one embedded web view whose own page screenshot is painted into a
// long-press capture, over the place where it sits. A web engine view is
// composited by the GPU and does not show in a plain widget render, so the
// view that shows one attaches here while it is on screen.
class WebViewCaptureRegistry
{
public:
    // The view's own screenshot of its visible page as PNG bytes.
    using Screenshot = std::function<QCoro::Task<QByteArray>()>;

    static WebViewCaptureRegistry &instance();

    // Makes `controller` the attached web view (the last attach wins); `box`
    // is the widget that exactly encloses it on screen.
    void attach(QObject *controller, QWidget *box, Screenshot screenshot);
    // Clears the registry only when `controller` is the attached one, so a
    // replaced view cannot clear its successor.
    void detach(QObject *controller);

    QObject *controller() const { return m_controller; }
    // The box when it exists and has a size, else null.
    QWidget *renderBox() const;
    bool hasActive() const { return m_controller && renderBox(); }
    // The attached view's page screenshot, or nothing when none is attached.
    QCoro::Task<std::optional<QByteArray>> screenshot() const;

private:
    QPointer<QObject> m_controller;
    QPointer<QWidget> m_box;
    Screenshot m_screenshot;
};

// Keeps `view` attached while it is on screen: attached when it is shown
// (and now, when it already is), detached when it is hidden; it goes out of
// the registry with the view. Its screenshot is the view's own grab as PNG.
void attachWebViewWhileShown(QWidget *view);

// A web view factory whose every view is attached while it is shown, so
// that a page showing one can be captured; without a factory, none.
template <typename... Args>
std::function<QWidget *(Args...)> attachingWebViews(std::function<QWidget *(Args...)> factory)
{
    return [factory = std::move(factory)](Args... args) -> QWidget * {
        QWidget *view = factory ? factory(std::forward<Args>(args)...) : nullptr;
        attachWebViewWhileShown(view);
        return view;
    };
}

} // namespace halvo_feedback
