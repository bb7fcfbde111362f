#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace kavra_admin {

class KavraApiClient;
class TmuxOverlayStore;

// Polls the overlay list of one pane into the store. A tick is skipped while
// the previous poll is still on its way, so polls never overlap and an old
// answer can never overwrite a newer one. Failures are logged and leave the
// store as it was; the next tick tries again. The owner disposes of it (or
// deletes it); a poll that ends after that changes nothing.
class TmuxOverlayPoller : public QObject
{
    Q_OBJECT
public:
    TmuxOverlayPoller(std::shared_ptr<const KavraApiClient> client, std::shared_ptr<TmuxOverlayStore> store,
                      QString machine, QString session, QString window,
                      std::chrono::milliseconds interval = std::chrono::seconds(5), QObject *parent = nullptr);
    ~TmuxOverlayPoller() override;

    // Polls at once and then every interval; a second start does nothing.
    void start();
    void dispose();

    bool isRunning() const { return m_timer.isActive(); }
    bool isDisposed() const { return m_disposed; }
    bool isPolling() const { return m_polling; }
    // Ticks that found the previous poll still running.
    int skippedTicks() const { return m_skipped; }

    // One poll, awaited by tests; skipped (returns at once) while one runs.
    QCoro::Task<void> fetchOnce();

private:
    void tick();

    std::shared_ptr<const KavraApiClient> m_client;
    std::shared_ptr<TmuxOverlayStore> m_store;
    QString m_machine;
    QString m_session;
    QString m_window;
    QTimer m_timer;
    bool m_started = false;
    bool m_disposed = false;
    bool m_polling = false;
    int m_skipped = 0;
    // Outlives the poller in the coroutines that are still waiting.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavra_admin
