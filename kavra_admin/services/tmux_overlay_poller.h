#pragma once

#include "halvo_pluggable_ui/core/poll.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace kavra_admin {

class KavraApiClient;
class TmuxOverlayStore;

// Polls the overlay list of one pane into the store. Polls never overlap (the
// next goes out an interval after the last ended), so an old answer can never
// overwrite a newer one; one that outlives its bound is given up. Failures are logged and leave the
// store as it was; the next tick tries again. The owner disposes of it (or
// deletes it); a poll that ends after that changes nothing.
class TmuxOverlayPoller : public QObject
{
    Q_OBJECT
public:
    // How often an open pane's overlays are asked for.
    static constexpr std::chrono::milliseconds kInterval{5000};

    TmuxOverlayPoller(std::shared_ptr<const KavraApiClient> client, std::shared_ptr<TmuxOverlayStore> store,
                      QString machine, QString session, QString window, std::chrono::milliseconds interval = kInterval,
                      QObject *parent = nullptr);
    ~TmuxOverlayPoller() override;

    // Polls at once and then every interval; a second start does nothing.
    void start();
    void dispose();

    bool isRunning() const { return m_poll.isStarted(); }
    bool isDisposed() const { return m_disposed; }
    bool isPolling() const { return m_poll.isRunning(); }

    // The poll, for the view that pauses it while the pane is not seen.
    halvo_pluggable_ui::Poll &poll() { return m_poll; }

    // One poll, awaited by tests; skipped (returns at once) while one runs.
    QCoro::Task<void> fetchOnce();

private:
    QCoro::Task<void> pollOnce(const halvo_pluggable_ui::LoadTicket &ticket);

    std::shared_ptr<const KavraApiClient> m_client;
    std::shared_ptr<TmuxOverlayStore> m_store;
    QString m_machine;
    QString m_session;
    QString m_window;
    halvo_pluggable_ui::Poll m_poll;
    bool m_disposed = false;
};

} // namespace kavra_admin
