/*
 * Drives the overlay requests of a pane through a single Poll. Its callback is pollOnce(), which
 * awaits the client's list, turns the items into contents and hands them to the shared store under
 * the pane's key; fetchOnce() asks the same Poll for a round outside the schedule. Disposal is
 * final: start() and fetchOnce() test its flag, while a round already waiting notices through its
 * ticket.
 */
#include "kavra_admin/services/tmux_overlay_poller.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "kavra_admin/models/tmux_overlay.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/state/tmux_overlay_store.h"

#include <exception>

namespace kavra_admin {

using halvo_base::Json;

TmuxOverlayPoller::TmuxOverlayPoller(std::shared_ptr<const KavraApiClient> client,
                                     std::shared_ptr<TmuxOverlayStore> store, QString machine, QString session,
                                     QString window, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_store(std::move(store))
    , m_machine(std::move(machine))
    , m_session(std::move(session))
    , m_window(std::move(window))
    , m_poll(interval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return pollOnce(ticket); }, this)
{
}

TmuxOverlayPoller::~TmuxOverlayPoller() = default;

void TmuxOverlayPoller::start()
{
    if (!m_disposed)
        m_poll.start();
}

void TmuxOverlayPoller::dispose()
{
    // Never cleared again, so a later start() or fetchOnce() does nothing.
    m_disposed = true;
    m_poll.stop();
    m_poll.cancel();
}

QCoro::Task<void> TmuxOverlayPoller::fetchOnce()
{
    if (m_disposed || m_poll.isRunning())
        co_return;
    co_await m_poll.refresh();
}

QCoro::Task<void> TmuxOverlayPoller::pollOnce(const halvo_pluggable_ui::LoadTicket &ticket)
{
    // Kept here: the poller may go while the request runs.
    const std::shared_ptr<const KavraApiClient> client = m_client;
    const std::shared_ptr<TmuxOverlayStore> store = m_store;
    const QString machine = m_machine, session = m_session, window = m_window;
    // Carried out of the handler so that the ticket is tested first: the failure of a round that
    // is no longer wanted is dropped without a log entry.
    std::exception_ptr failure;
    QList<TmuxOverlayContent> contents;
    try {
        // The parsing sits inside the try as well: if an item throws, the round counts as failed
        // and no half-built list reaches the store.
        const QList<Json> items = co_await client->fetchTmuxOverlayList(machine, session, window);
        for (const Json &item : items)
            contents.append(TmuxOverlayContent::fromListItem(item));
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone, disposed of, or given up.
    if (!ticket)
        co_return;
    if (failure) {
        halvo_log::ErrorReporter::warn(u"kavra_admin.tmux_overlay_poller"_qs, u"fetch_failed"_qs,
                                       u"overlay list fetch threw"_qs,
                                       Json{{"machine", halvo_base::toStdString(machine)},
                                            {"session", halvo_base::toStdString(session)},
                                            {"window", halvo_base::toStdString(window)},
                                            {"error", halvo_base::toStdString(halvo_log::CaughtError::fromExceptionPtr(failure).text)}});
        co_return;
    }
    // An empty list is a real answer and removes the pane's slots, unlike a failure, which has
    // returned above.
    store->syncPaneSlots(TmuxOverlayStore::keyFor(machine, session, window), contents);
}

} // namespace kavra_admin
