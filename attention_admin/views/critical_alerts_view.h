#pragma once

#include "halvo_attention/models/attention_records.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace halvo_base {
class Clock;
}

namespace halvo_attention {
class HalvoAttentionClient;
}

namespace attention_admin {

// The open items of the two highest urgencies as cards, critical first, each
// with acknowledge and resolve. A load asks for the critical items and, once
// they are in, for the urgent ones; only when both succeed are the lists
// replaced, so a failure keeps the counts of the last successful load.
class CriticalAlertsContent : public QWidget
{
    Q_OBJECT
public:
    CriticalAlertsContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client,
                          const halvo_base::Clock &clock, QWidget *parent = nullptr);
    ~CriticalAlertsContent() override;

    const QList<halvo_attention::AttentionItem> &criticalItems() const { return m_critical; }
    const QList<halvo_attention::AttentionItem> &urgentItems() const { return m_urgent; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool isBusy(const QString &itemId) const { return m_busy.contains(itemId); }
    QString headerText() const;

    void reload();
    QCoro::Task<void> acknowledge(QString itemId);
    QCoro::Task<void> resolve(QString itemId);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> act(QString itemId, bool resolve);
    void render();
    QWidget *card(const halvo_attention::AttentionItem &item, QWidget *parent);

    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_client;
    const halvo_base::Clock &m_clock;
    QList<halvo_attention::AttentionItem> m_critical;
    QList<halvo_attention::AttentionItem> m_urgent;
    bool m_loading = true;
    std::optional<QString> m_error;
    QSet<QString> m_busy;
    halvo_pluggable_ui::LatestLoad m_loads;

    QLabel *m_header = nullptr;
    QStackedWidget *m_body = nullptr;
};

} // namespace attention_admin
