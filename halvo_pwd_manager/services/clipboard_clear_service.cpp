/*
 * Puts a secret on the clipboard and removes it once a deadline has passed. copySecret records the
 * text and the deadline and starts a repeating timer; onTick compares the clock with that deadline
 * and stops the timer when it is reached. A second copy replaces both values, so the wait starts
 * over.
 */
#include "halvo_pwd_manager/services/clipboard_clear_service.h"

#include "platform/interfaces/clipboard.h"

namespace halvo_pwd_manager {

ClipboardClearService::ClipboardClearService(std::shared_ptr<platform::Clipboard> clipboard, QObject *parent)
    : ClipboardClearService(std::move(clipboard), Options{}, parent)
{
}

ClipboardClearService::ClipboardClearService(std::shared_ptr<platform::Clipboard> clipboard, Options options,
                                             QObject *parent)
    : QObject(parent)
    , m_clipboard(std::move(clipboard))
    , m_clock(options.clock ? options.clock : &halvo_base::SystemClock::instance())
{
    m_tick.setInterval(options.tick);
    connect(&m_tick, &QTimer::timeout, this, &ClipboardClearService::onTick);
}

ClipboardClearService::~ClipboardClearService() = default;

void ClipboardClearService::copySecret(const QString &text)
{
    if (!m_clipboard)
        return;
    m_clipboard->setText(text);
    m_copied = text;
    m_deadline = m_clock->now().addSecs(kClearSeconds);
    m_tick.start();
}

void ClipboardClearService::onTick()
{
    // Clearing happens on the first tick at or after the deadline. A deadline is set only once
    // m_clipboard proved non-null, so it needs no check below.
    if (!m_deadline || m_clock->now() < *m_deadline)
        return;
    m_tick.stop();
    m_deadline.reset();
    // Text that something else has put there since is left alone.
    if (m_clipboard->text() == m_copied)
        m_clipboard->setText(QString());
    m_copied.clear();
}

} // namespace halvo_pwd_manager
