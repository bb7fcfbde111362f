#pragma once

#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/poll.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;

#include <chrono>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app {

class KavraApiService;

// The agents' pending activation requests (at the gateway or for a
// permission), refreshed every 8 seconds while shown, each granted ("Aktivieren") or
// denied ("Ablehnen") by the user.
class ActivationInboxScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{8000};

    // `count`, when given, is refreshed after each decision, so that the
    // header's badge drops a decided request at once.
    ActivationInboxScreen(QString machine, const KavraApiService &api, std::shared_ptr<platform::Clipboard> clipboard,
                          ActivationPendingCount *count = nullptr, QWidget *parent = nullptr);
    ~ActivationInboxScreen() override;

    void refresh();
    // Grants ("grant") or denies ("deny") the request with this id.
    void decide(const QString &id, const QString &decision);

    const std::optional<QList<halvo_base::Json>> &requests() const { return m_requests; }
    bool isLoaded() const { return m_loaded; }
    bool isBusy(const QString &id) const { return m_busy.contains(id); }
    halvo_pluggable_ui::Poll &poll() { return m_poll; }

private:
    QCoro::Task<void> load(const halvo_pluggable_ui::LoadTicket &load);
    QCoro::Task<void> decideRequest(QString id, QString decision);
    void rebuild();
    QWidget *card(const halvo_base::Json &request, QWidget *parent);

    QString m_machine;
    const KavraApiService &m_api;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    QPointer<ActivationPendingCount> m_count;
    std::optional<QList<halvo_base::Json>> m_requests;
    std::optional<QString> m_error;
    bool m_loaded = false;
    QSet<QString> m_busy;
    // Every 8 s while shown; a tick is skipped while the previous load runs.
    halvo_pluggable_ui::Poll m_poll;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_stale = nullptr;
    QLabel *m_staleText = nullptr;
};

} // namespace halvo_ai_kavra_app
