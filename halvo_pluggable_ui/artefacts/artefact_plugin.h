#pragma once

#include "halvo_pluggable_ui/plugins/build_context.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace halvo_pluggable_ui {

// Handed to every artefact view builder. It carries nothing yet; it is made
// afresh for every build of an entry view (artefactStateOf).
struct ArtefactState
{
};

// Builds the view of one navigation entry: a new widget owned by the caller.
// The context's parent lies inside the entry's ArtefactScope.
using ArtefactViewBuilder = std::function<QWidget *(const BuildContext &, const ArtefactState &)>;

// An administration package's screens, bound to one artefact of the
// navigation snapshot: the snapshot decides which entries appear (label,
// route, icon, group, badge, permissions), the package what each shows.
class ArtefactPlugin
{
public:
    virtual ~ArtefactPlugin() = default;
    // The artefact's id in NavSnapshot::artefacts (without "artefact:").
    virtual QString artefactId() const = 0;
    // One view builder per entry id.
    virtual QMap<QString, ArtefactViewBuilder> views() const = 0;
    // The language of the package's own words, that of every page it shows,
    // where it names one.
    virtual std::optional<PageLanguage> pageLanguage() const { return std::nullopt; }
    // The language of one entry's page: the package's unless the entry
    // names its own.
    virtual std::optional<PageLanguage> entryPageLanguage(const QString &entry) const
    {
        Q_UNUSED(entry);
        return pageLanguage();
    }
    // The app bar's controls of an entry's page (see
    // UIPlugin::appBarActions); none unless the package names some.
    virtual QList<QWidget *> appBarActions(const QString &entry, const BuildContext &context) const
    {
        Q_UNUSED(entry);
        Q_UNUSED(context);
        return {};
    }
};

} // namespace halvo_pluggable_ui
