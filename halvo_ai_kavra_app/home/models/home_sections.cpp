/*
 * Arranges navigation items into titled sections for a home page and picks a colour for an item.
 * Sections are built in one pass over the items after the pinned ones are set apart, so the order
 * of the input decides the order of the output. The colour depends on the id alone and is
 * therefore the same on every run.
 */
#include "halvo_ai_kavra_app/home/models/home_sections.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::NavigationItem;

QList<HomeSection> buildHomeSections(const QList<NavigationItem> &items, const QStringList &pinnedIds)
{
    QList<NavigationItem> pinned;
    QList<NavigationItem> others;
    // The loop runs over the items, not the pins, so a pinned id without a matching item leaves no
    // gap or empty tile.
    for (const NavigationItem &item : items)
        (pinnedIds.contains(item.id) ? pinned : others).append(item);
    // Sorts by the first position of the id in the pin list: pins [b, a] turn items a, b, c into
    // b, a, with c left for the other sections. Items with equal ids keep their registration
    // order.
    std::stable_sort(pinned.begin(), pinned.end(), [&](const NavigationItem &a, const NavigationItem &b) {
        return pinnedIds.indexOf(a.id) < pinnedIds.indexOf(b.id);
    });

    QList<HomeSection> sections;
    if (!pinned.isEmpty())
        sections.append(HomeSection{kPinnedSectionName, pinned});
    for (const NavigationItem &item : others) {
        // An empty group counts as none. A group that is itself called "Allgemein" shares the
        // section of the ungrouped items.
        const QString name = item.group && !item.group->isEmpty() ? *item.group : kUngroupedSectionName;
        // The search includes the pinned section, so an unpinned item whose group is "Wichtig" is
        // added behind the pinned ones. It is repeated for each item because appending to the list
        // can invalidate iterators.
        auto it = std::find_if(sections.begin(), sections.end(),
                               [&](const HomeSection &section) { return section.name == name; });
        if (it == sections.end())
            sections.append(HomeSection{name, {item}});
        else
            it->items.append(item);
    }
    return sections;
}

quint32 accentForItem(const QString &itemId)
{
    static const QHash<QString, quint32> table{
        {u"kavra-voice"_qs, 0xFFD81B60},       {u"kavra-recording"_qs, 0xFFE53935},
        {u"kavra-strategy-studio"_qs, 0xFF8E24AA}, {u"screen-agent"_qs, 0xFF1E88E5},
        {u"active-workstreams"_qs, 0xFF6D4C41}, {u"user-management"_qs, 0xFF5D4037},
        {u"last-interactions"_qs, 0xFF00897B}, {u"worker-queue"_qs, 0xFF00ACC1},
        {u"kavra-settings"_qs, 0xFF546E7A},    {u"driving-mode"_qs, 0xFF43A047},
        {u"kavra-account"_qs, 0xFF3949AB},     {u"goals"_qs, 0xFF2E7D32},
        {u"artifacts"_qs, 0xFF6A1B9A},         {u"concepts"_qs, 0xFFF9A825},
        {u"knowhow"_qs, 0xFFC0CA33},           {u"todos"_qs, 0xFF5E35B1},
    };
    // The order of the colours matters: moving an entry recolours items that have no entry in the
    // table. The length must match the 12 used in the index below.
    static constexpr std::array<quint32, 12> palette{0xFF1E88E5, 0xFF43A047, 0xFFE53935, 0xFF8E24AA,
                                                  0xFFFB8C00, 0xFF00897B, 0xFF3949AB, 0xFFD81B60,
                                                  0xFF00ACC1, 0xFF6D4C41, 0xFF7CB342, 0xFFF4511E};
    if (const auto it = table.constFind(itemId); it != table.cend())
        return *it;
    // For "ab" the sum is 97 + 98 = 195, and 195 % 12 = 3 picks the fourth colour. Ids with the
    // same letters in another order share a colour, and an empty id gets the first.
    qint64 sum = 0;
    for (const QChar unit : itemId)
        sum += unit.unicode();
    return palette[std::size_t(((sum % 12) + 12) % 12)];
}

} // namespace halvo_ai_kavra_app
