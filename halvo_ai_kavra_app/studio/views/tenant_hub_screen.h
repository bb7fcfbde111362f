#pragma once

#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace halvo_ai_kavra_app::studio {

// One layer of the hub: icon on a tinted square, label over subtitle, chevron.
class StudioLayerTile final : public QAbstractButton
{
    Q_OBJECT
public:
    StudioLayerTile(const EntityLayer &layer, QWidget *parent = nullptr);
    const EntityLayer &layer() const { return m_layer; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EntityLayer m_layer;
};

// A tenant's thirteen entity layers; a layer opens its entity list (the
// artifacts their dashboard), the bar the tenant's roll-up. Bound to the
// tenant's chat.
class TenantHubScreen final : public QWidget
{
    Q_OBJECT
public:
    TenantHubScreen(StudioServices services, StudioTenantRef tenant, QWidget *parent = nullptr);

    const QList<StudioLayerTile *> &tiles() const { return m_tiles; }
    const StudioTenantRef &tenant() const { return m_tenant; }
    QWidget *openLayer(const EntityLayer &layer);
    QWidget *openRollup();

signals:
    void pageOpened(QWidget *page);

private:
    StudioServices m_services;
    StudioTenantRef m_tenant;
    QList<StudioLayerTile *> m_tiles;
};

} // namespace halvo_ai_kavra_app::studio
