#include "halvo_feedback/longpress/web_view_capture_registry.h"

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
    Screenshot shot = m_screenshot;
    co_return co_await shot();
}

} // namespace halvo_feedback
