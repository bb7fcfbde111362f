#pragma once

#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_pluggable_ui/core/material_icons.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

namespace halvo_ai_kavra_app {

// The icon of a recent entity's chip by its type.
halvo_pluggable_ui::MaterialIcon recentEntityIcon(const QString &entityType);
// The strategy studio's route of an entity.
QString recentEntityRoute(const RecentEntity &entity);

// "Zuletzt bearbeitet": a row of chips for the entities the user opened
// last, newest first; a chip opens its entity in the strategy studio. Asks
// the list once and takes no space while it is empty or not yet there.
class RecentEntitiesStrip final : public QWidget
{
    Q_OBJECT
public:
    RecentEntitiesStrip(RecentEntitiesService &service, RouteOpener openRoute, QWidget *parent = nullptr);

    const QList<RecentEntity> &entities() const { return m_entities; }

signals:
    void loaded();

private:
    QCoro::Task<void> load(RecentEntitiesService &service);
    void showEntities();

    RouteOpener m_openRoute;
    QList<RecentEntity> m_entities;
};

} // namespace halvo_ai_kavra_app
