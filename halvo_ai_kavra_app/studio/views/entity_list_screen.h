#pragma once

#include "halvo_ai_kavra_app/studio/models/entity_list_model.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"
#include "halvo_log/models/caught_error.h"

#include <QWidget>

#include <optional>
#include <variant>

class QVBoxLayout;

namespace halvo_ai_kavra_app::studio {

// The entities of one layer of a tenant, read from their YAML files; a row
// opens the detail, the bar the layer's roll-up and the creation form.
// Bound to the tenant's chat.
class EntityListScreen final : public QWidget
{
    Q_OBJECT
public:
    EntityListScreen(StudioServices services, StudioTenantRef tenant, QString entityType, QString dir,
                     QString fileName, QWidget *parent = nullptr);

    const QString &entityType() const { return m_entityType; }
    const QString &dir() const { return m_dir; }
    const QString &fileName() const { return m_fileName; }
    const StudioTenantRef &tenant() const { return m_tenant; }
    // The shown entries; empty while loading or after a failure.
    QList<EntityListEntry> entries() const;
    bool isLoading() const { return m_load.isRunning(); }

    // Loads again; an earlier load still running is dropped.
    void reload();
    QWidget *openDetail(const EntityListEntry &entry);
    QWidget *openCreate();
    QWidget *openRollup();

signals:
    void settled();
    void pageOpened(QWidget *page);

private:
    void showOutcome();

    StudioServices m_services;
    StudioTenantRef m_tenant;
    QString m_entityType;
    QString m_dir;
    QString m_fileName;
    QString m_typeLabel;
    halvo_pluggable_ui::LatestValue<QList<EntityListEntry>> m_load;
    QVBoxLayout *m_bodyColumn = nullptr;
};

} // namespace halvo_ai_kavra_app::studio
