/*
 * Event filters on a page and its window turn visibility and minimising into the paused state of a
 * poll. The filter object is a child of the poll and is deleted with it, while guarded pointers
 * cover a page or window that goes first.
 */
#include "halvo_pluggable_ui/views/kit/page_poll.h"

#include "halvo_pluggable_ui/core/poll.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace halvo_pluggable_ui {

namespace {

// Watches the page and its window and tells the poll whether it is seen.
class PageShownGate final : public QObject
{
public:
    PageShownGate(Poll &poll, QWidget *page)
        : QObject(&poll)
        , m_poll(&poll)
        , m_page(page)
    {
        page->installEventFilter(this);
        // Sets the state without waiting for an event: a page not yet shown starts with its poll
        // paused.
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::WindowStateChange:
            if (watched == m_page || watched == m_window)
                update();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void update()
    {
        if (!m_page || !m_poll)
            return;
        QWidget *window = m_page->window();
        if (window != m_window) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = window;
            // A page that is its own window got the filter in the constructor.
            if (m_window && m_window != m_page)
                m_window->installEventFilter(this);
        }
        // Qt still counts a minimised window's widgets as visible, so isVisible() alone would keep
        // the poll running.
        const bool minimised = m_window && (m_window->windowState() & Qt::WindowMinimized);
        m_poll->setPaused(!m_page->isVisible() || minimised);
    }

    QPointer<Poll> m_poll;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_window;
};

} // namespace

void pollWhileShown(Poll &poll, QWidget *page)
{
    new PageShownGate(poll, page);
}

} // namespace halvo_pluggable_ui
