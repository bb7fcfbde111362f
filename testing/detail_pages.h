#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QTabBar>
#include <QWidget>

#include <functional>

namespace testing {

// A click on the shown widget of that name, at a point of it, and where it
// opens a menu, the menu's entry of that name.
struct DetailClick
{
    QString name;
    std::function<QPoint(QWidget *)> at = [](QWidget *) { return QPoint(24, 12); };
    QString menuAction = {};
};

// A detail page of a feature that has one, opened from the stand-in's data
// by clicks on an item of its list (and the steps before it). Lists that
// stand beside their detail in a wide page are opened in the small window,
// where a click opens the detail's page over the list.
struct DetailPage
{
    QString entry;             // the navigation entry of the list
    QList<DetailClick> clicks; // the last one pushes the detail
    bool small = false;
};

inline QList<DetailPage> detailPages()
{
    const auto centre = [](QWidget *widget) { return widget->rect().center(); };
    const auto tab = [](int index) {
        return [index](QWidget *widget) {
            auto *bar = qobject_cast<QTabBar *>(widget);
            return bar ? bar->tabRect(index).center() : QPoint(-1, -1);
        };
    };
    return {
        {u"goals"_qs, {{u"rootGoalCard"_qs}}},
        {u"artifacts"_qs, {{u"rootArtifactCard"_qs}}},
        {u"active-workstreams"_qs, {{u"workstreamCard"_qs}}},
        {u"user-management"_qs, {{u"userCard"_qs}}},
        {u"chat-test-runs"_qs, {{u"runCard"_qs}}},
        {u"permissions-browser"_qs, {{u"permissionRow"_qs}}},
        {u"kavra-machines"_qs, {{u"coordinatorRow"_qs}}, true},
        {u"fb-reports"_qs, {{u"reportTile"_qs}}, true},
        {u"log-sessions"_qs, {{u"sessionRow"_qs}}, true},
        // A tenant's hub, a layer's list, an entity of it.
        {u"kavra-strategy-studio"_qs,
         {{u"tenantTile:halvo"_qs, centre}, {u"layerTile:Goals"_qs, centre}, {u"entityRow:grow-revenue"_qs}}},
        // An item of the inbox, then its audit trail.
        {u"attention-inbox"_qs, {{u"attention-item-tile"_qs}, {u"attention-open-audit"_qs, centre}}},
        // The workspace's documents, then a pack of them.
        {u"screen-agent"_qs, {{u"screenAgentTabs"_qs, tab(3)}, {u"knowledgePackRow:halvo-client-basics"_qs}}},
        {u"concepts"_qs, {{u"projectFileRow"_qs}}},
        {u"kavra-scheduler"_qs, {{u"taskRow"_qs}}, true},
    };
}

} // namespace testing
