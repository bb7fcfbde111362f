#pragma once

#include "halvo_ai_kavra_app/studio/models/studio_model.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace halvo_ai_kavra_app::studio {

// One tenant of the picker: its icon on a tinted square at the top, name and
// tagline at the bottom; as wide as 1.1 times its height, and never so low
// that the name reaches the icon.
class StudioTenantTile final : public QAbstractButton
{
    Q_OBJECT
public:
    StudioTenantTile(const StudioTenant &tenant, QWidget *parent = nullptr);
    const StudioTenant &tenant() const { return m_tenant; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the icon's square, the name and the tagline are drawn.
    QRect iconRect() const;
    QRect nameRect() const;
    QRect taglineRect() const;
    QFont taglineFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont nameFont() const;
    // Icon, a gap, the name and two tagline lines with the margins, at a
    // tile's width.
    int contentHeight(int width) const;
    // The height of the tagline's two lines at a tile's width.
    int taglineRoom(int width) const;

    StudioTenant m_tenant;
};

// The studio's first page: the recently opened entities, "TENANT WÄHLEN"
// and the six tenants in four columns; a tenant opens its hub.
class TenantPicker final : public QWidget
{
    Q_OBJECT
public:
    TenantPicker(StudioServices services, RecentEntitiesService *recent, QWidget *parent = nullptr);

    const QList<StudioTenantTile *> &tiles() const { return m_tiles; }
    const StudioServices &services() const { return m_services; }
    int columns() const { return 4; }
    // Opens the tenant's hub; answers the new page.
    QWidget *openTenant(const StudioTenant &tenant);

signals:
    void pageOpened(QWidget *page);

private:
    StudioServices m_services;
    QList<StudioTenantTile *> m_tiles;
};

} // namespace halvo_ai_kavra_app::studio
