#pragma once

#include "halvo_pluggable_ui/plugins/navigation_item.h"

#include <QtGlobal>
#include <QList>
#include <QString>
#include <QStringList>

namespace halvo_ai_kavra_app {

// One titled group of the home page's tiles.
struct HomeSection
{
    QString name;
    QList<halvo_pluggable_ui::NavigationItem> items;

    bool operator==(const HomeSection &) const = default;
};

inline const QString kPinnedSectionName = QStringLiteral("Wichtig");
inline const QString kUngroupedSectionName = QStringLiteral("Allgemein");

// The home page's sections from the navigation items in registration order
// and the pinned ids: "Wichtig" first (when anything is pinned) with the
// pinned items in pin order, then every other item in the section of its
// group ("Allgemein" without one), each section where its first item is met.
QList<HomeSection> buildHomeSections(const QList<halvo_pluggable_ui::NavigationItem> &items,
                                     const QStringList &pinnedIds);

// The accent colour (ARGB) of a tile: the item's entry in the accent table, else a
// palette entry chosen by the sum of the id's UTF-16 code units modulo 12.
quint32 accentForItem(const QString &itemId);

} // namespace halvo_ai_kavra_app
