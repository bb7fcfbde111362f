#pragma once

#include "attention_admin/models/attention_forms.h"
#include "attention_admin/views/attention_split_view.h"
#include "halvo_attention/models/attention_records.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace halvo_attention {
class HalvoAttentionClient;
}

namespace attention_admin {

// "/attention-audit": the audit events of one attention item as a time line,
// and the service's verdict on the item's hash chain. Nothing loads until an
// id is entered. A trail load clears the verdict; a chain check leaves the
// trail alone. A check that could not be made says so neutrally rather than
// reporting a broken chain.
class AuditContent final : public QWidget
{
    Q_OBJECT
public:
    explicit AuditContent(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, QWidget *parent = nullptr);

    QLineEdit *idField() const { return m_field; }
    const QList<halvo_attention::AuditEvent> &events() const { return m_events; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<AuditVerdict> &verdict() const { return m_verdict; }

    QCoro::Task<void> loadTrail();
    QCoro::Task<void> verifyChain();
    // Puts `itemId` in the field and loads its trail (opened from an item).
    QCoro::Task<void> open(QString itemId);

private:
    void render();
    void renderBanner();
    QWidget *timeline();

    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_client;
    QList<halvo_attention::AuditEvent> m_events;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<AuditVerdict> m_verdict;
    halvo_pluggable_ui::LatestLoad m_loads;
    halvo_pluggable_ui::LatestLoad m_checks;

    QLineEdit *m_field = nullptr;
    QWidget *m_bannerSlot = nullptr;
    QStackedWidget *m_body = nullptr;
};

} // namespace attention_admin
