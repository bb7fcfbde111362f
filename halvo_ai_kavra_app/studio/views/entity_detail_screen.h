#pragma once

#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace halvo_ai_kavra_app::studio {

class FeedbackUnitsSection;

// One entity of a tenant: header, relationships (incoming rows and the
// children grouped by type, each row drilling down), the record's fields,
// the feedback given on it and, for outputs and business problems, their
// sub-collections. Given no record it loads it. Bound to the chat of the
// entity's tenant.
class EntityDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    EntityDetailScreen(StudioServices services, StudioTenantRef tenant, QString entityType, QString slug,
                       QString title, Json data, QWidget *parent = nullptr);

    QString entityKey() const { return studio::entityKey(m_entityType, m_tenant.tenant, m_slug); }
    const QString &entityType() const { return m_entityType; }
    const QString &tenant() const { return m_tenant.tenant; }
    const QColor &tenantColor() const { return m_tenant.tenantColor; }
    const QString &title() const { return m_title; }
    const Json &data() const { return m_data; }
    bool loadsRecord() const { return m_loadsRecord; }

    // Opens the detail of a related entity (refused for a type outside the
    // table); answers the new page, or null.
    QWidget *drillTo(const QString &type, const QString &tenant, const QString &slug, const QString &title);
    // Opens the entity's roll-up; answers the new page.
    QWidget *openRollup();

signals:
    void relationshipsSettled();
    void recordSettled();
    void operatorFeedbackSettled();
    void pageOpened(QWidget *page);

private:
    enum class LoadState { running, failed, done };

    QCoro::Task<void> loadRelationships();
    QCoro::Task<void> loadRecord();
    QCoro::Task<void> loadOperatorFeedback();
    void showBody();
    void showRelationships();
    void showOperatorFeedback();
    QWidget *relationRowWidget(const RelationRow &row, QWidget *parent);
    QWidget *buildSections(QWidget *parent);

    StudioServices m_services;
    StudioTenantRef m_tenant;
    QString m_entityType;
    QString m_slug;
    QString m_title;
    Json m_data;
    bool m_loadsRecord = false;

    halvo_pluggable_ui::LatestLoad m_relLoads;
    LoadState m_relState = LoadState::running;
    QList<Json> m_outgoing;
    QList<Json> m_incoming;
    halvo_log::CaughtError m_relError;

    halvo_pluggable_ui::LatestLoad m_docLoads;
    LoadState m_docState = LoadState::done;
    Json m_record = Json::object();
    halvo_log::CaughtError m_docError;

    halvo_pluggable_ui::LatestLoad m_opLoads;
    QList<Json> m_operatorFeedback;
    // The failure of the latest load of the operator feedback, said where
    // its card would be.
    std::optional<halvo_log::CaughtError> m_opError;

    QVBoxLayout *m_bodyColumn = nullptr;
    QWidget *m_bodyContent = nullptr;
    QVBoxLayout *m_relColumn = nullptr;
    QVBoxLayout *m_opColumn = nullptr;
    FeedbackUnitsSection *m_units = nullptr;
};

} // namespace halvo_ai_kavra_app::studio
