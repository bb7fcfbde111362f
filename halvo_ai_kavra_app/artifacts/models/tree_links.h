#pragma once

#include <QHash>
#include <QList>

namespace halvo_ai_kavra_app::artifacts {

// Appends each record, in the given order, to the `children` of the parent
// `findParent` gives for it (a null pointer: none), and returns the roots in
// the given order: the records linked under no parent. A link that would
// make a record its own ancestor (a record naming itself, or records naming
// each other) is left out, and its record is a root, with everything below
// it: the shared children would otherwise hold each other and never be
// freed, and a walk down the tree would not end.
template <typename Ref, typename FindParent>
QList<Ref> linkChildrenWithoutLoops(const QList<Ref> &records, FindParent findParent)
{
    // The parent each record was linked under so far: a forest, so the walk
    // up from any record ends.
    QHash<const void *, const void *> linkedParent;
    for (const Ref &record : records) {
        const Ref parent = findParent(*record);
        if (!parent)
            continue;
        const void *up = parent.get();
        while (up && up != record.get())
            up = linkedParent.value(up, nullptr);
        if (up)
            continue;
        linkedParent.insert(record.get(), parent.get());
        parent->children.append(record);
    }
    QList<Ref> roots;
    for (const Ref &record : records) {
        if (!linkedParent.contains(record.get()))
            roots.append(record);
    }
    return roots;
}

} // namespace halvo_ai_kavra_app::artifacts
