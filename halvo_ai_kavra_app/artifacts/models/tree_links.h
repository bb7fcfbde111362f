#pragma once

#include <QHash>
#include <QList>

namespace halvo_ai_kavra_app::artifacts {

// Appends each record, in the given order, to the `children` of the parent
// `findParent` gives for it (a null pointer: none). A link that would make a
// record its own ancestor (a record naming itself, or records naming each
// other) is left out: the shared children would hold each other and never
// be freed, and a walk down the tree would not end.
template <typename Ref, typename FindParent>
void linkChildrenWithoutLoops(const QList<Ref> &records, FindParent findParent)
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
}

} // namespace halvo_ai_kavra_app::artifacts
