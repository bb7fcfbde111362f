#pragma once

#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"
#include "halvo_log/models/caught_error.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <variant>

class QVBoxLayout;

namespace halvo_ai_kavra_app::studio {

// The feedback units of all entities of one tenant: a summary, filters by
// status and author that the coordinator applies, and the units grouped by
// their entity. Only the newest request's answer is shown.
class TenantFeedbackScreen final : public QWidget
{
    Q_OBJECT
public:
    TenantFeedbackScreen(StudioServices services, StudioTenantRef tenant, QWidget *parent = nullptr);

    void selectAuthor(std::optional<QString> author);
    void selectStatus(std::optional<QString> status);
    void reload();
    const QStringList &authorChoices() const { return m_authors; }
    const QStringList &statusChoices() const { return m_statuses; }
    bool isWaiting() const { return m_load.isRunning(); }

signals:
    void settled();

private:
    void showOutcome();

    StudioServices m_services;
    StudioTenantRef m_tenant;
    halvo_pluggable_ui::LatestValue<FeedbackAnswer> m_load;
    QStringList m_authors;
    QStringList m_statuses;
    std::optional<QString> m_author;
    std::optional<QString> m_status;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace halvo_ai_kavra_app::studio
