#pragma once

#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"
#include "halvo_log/models/caught_error.h"

#include <QWidget>

#include <optional>
#include <variant>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class ProgressRing;
}
namespace halvo_smart_forms {
class SmartForm;
}

namespace halvo_ai_kavra_app::studio {

// Adds an entity to one layer of a tenant through the coordinator's form
// "<type>-edit"; the slug comes from the title. Emits created() with the
// write's answer and closes; closing otherwise creates nothing.
class EntityCreateScreen final : public QWidget
{
    Q_OBJECT
public:
    EntityCreateScreen(StudioServices services, StudioTenantRef tenant, QString entityType, QString typeLabel,
                       QWidget *parent = nullptr);

    const Json &values() const { return m_values; }
    bool isSubmitting() const { return m_submitting; }
    QPushButton *createAction() const { return m_create; }
    halvo_smart_forms::SmartForm *form() const { return m_form; }
    // Writes the entity from `values` (what the form gave).
    QCoro::Task<void> submit(Json values);
    void reloadSchema();

signals:
    void created(const halvo_base::Json &answer);
    void schemaSettled();
    void submitSettled();

private:
    void showSchemaState();
    void updateAction();

    StudioServices m_services;
    StudioTenantRef m_tenant;
    QString m_entityType;
    QString m_typeLabel;
    // The schema, or none when the coordinator has none.
    halvo_pluggable_ui::LatestValue<std::optional<Json>> m_schema;
    Json m_values = Json::object();
    bool m_submitting = false;
    QPushButton *m_create = nullptr;
    halvo_pluggable_ui::ProgressRing *m_busy = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    halvo_smart_forms::SmartForm *m_form = nullptr;
};

} // namespace halvo_ai_kavra_app::studio
