#include "platform/interfaces/clipboard_clear_service.h"

#include "platform/interfaces/clipboard.h"

#include <QCoreApplication>

namespace platform {

ClipboardClearService::ClipboardClearService(std::shared_ptr<Clipboard> clipboard, QObject *parent)
    : ClipboardClearService(std::move(clipboard), Options{}, parent)
{
}

ClipboardClearService::ClipboardClearService(std::shared_ptr<Clipboard> clipboard, Options options, QObject *parent)
    : QObject(parent)
    , m_clipboard(std::move(clipboard))
    , m_clock(options.clock ? options.clock : &halvo_base::SystemClock::instance())
{
    m_tick.setInterval(options.tick);
    connect(&m_tick, &QTimer::timeout, this, &ClipboardClearService::onTick);
    // A clipboard manager takes over what the clipboard holds when the
    // application ends: a secret must be gone by then.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ClipboardClearService::clearPending);
}

ClipboardClearService::~ClipboardClearService()
{
    clearPending();
}

void ClipboardClearService::copySecret(const QString &text)
{
    if (!m_clipboard)
        return;
    m_clipboard->setSecretText(text);
    m_copied = text;
    m_deadline = m_clock->now().addSecs(kClearSeconds);
    m_tick.start();
}

void ClipboardClearService::onTick()
{
    if (!m_deadline || m_clock->now() < *m_deadline)
        return;
    clearPending();
}

void ClipboardClearService::clearPending()
{
    m_tick.stop();
    if (!m_deadline)
        return;
    m_deadline.reset();
    if (m_clipboard && m_clipboard->text() == m_copied)
        m_clipboard->setText(QString());
    m_copied.clear();
}

} // namespace platform
