/*
 * Keeps a single slot for the web view on screen and hands out its page as PNG bytes on request.
 * An event filter on the view fills the slot at Show and empties it at Hide, and screenshot() runs
 * the closure stored by the last attach. The slot holds its widgets through QPointer, so a
 * destroyed view reads as null even without a detach.
 */
#include "halvo_feedback/longpress/web_view_capture_registry.h"

#include "halvo_feedback/views/screenshot_capture.h"

#include "halvo_feedback/longpress/long_press_feedback_sheet.h"

#include <QImage>
#include <QEvent>
#include <QPixmap>

namespace halvo_feedback {

WebViewCaptureRegistry &WebViewCaptureRegistry::instance()
{
    static WebViewCaptureRegistry registry;
    return registry;
}

void WebViewCaptureRegistry::attach(QObject *controller, QWidget *box, Screenshot screenshot)
{
    m_controller = controller;
    m_box = box;
    m_screenshot = std::move(screenshot);
}

void WebViewCaptureRegistry::detach(QObject *controller)
{
    // Without the null test, a null argument would match an m_controller whose object has been
    // destroyed.
    if (!controller || controller != m_controller.data())
        return;
    m_controller = nullptr;
    m_box = nullptr;
    m_screenshot = {};
}

QWidget *WebViewCaptureRegistry::renderBox() const
{
    if (!m_box || m_box->width() <= 0 || m_box->height() <= 0)
        return nullptr;
    return m_box;
}

QCoro::Task<std::optional<QByteArray>> WebViewCaptureRegistry::screenshot() const
{
    if (!m_controller || !m_screenshot)
        co_return std::nullopt;
    // A lambda coroutine reads its captures from the closure object, so this copy must live in the
    // frame until the await ends; a detach meanwhile empties m_screenshot.
    Screenshot shot = m_screenshot;
    co_return co_await shot();
}

namespace {

// Attaches its view on every show and detaches it on every hide.
class WebViewShowWatcher final : public QObject
{
public:
    explicit WebViewShowWatcher(QWidget *view)
        : QObject(view)
        , m_view(view)
    {
        view->installEventFilter(this);
        // A view that is already visible gets no Show event until it has been hidden once.
        if (view->isVisible())
            attach();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view) {
            if (event->type() == QEvent::Show)
                attach();
            else if (event->type() == QEvent::Hide)
                WebViewCaptureRegistry::instance().detach(m_view);
        }
        return false;
    }

private:
    void attach()
    {
        QPointer<QWidget> view(m_view);
        WebViewCaptureRegistry::instance().attach(m_view, m_view, [view]() -> QCoro::Task<QByteArray> {
            if (!view)
                co_return QByteArray();
            const std::optional<QByteArray> png = co_await ScreenshotCapture::encodePngOnWorker(view->grab().toImage());
            // A vanished view or a failed encode gives empty bytes, so the caller of screenshot()
            // may receive a value that holds nothing.
            co_return png.value_or(QByteArray());
        });
    }

    QWidget *m_view;
};

} // namespace

void attachWebViewWhileShown(QWidget *view)
{
    if (view)
        new WebViewShowWatcher(view);
}

} // namespace halvo_feedback
