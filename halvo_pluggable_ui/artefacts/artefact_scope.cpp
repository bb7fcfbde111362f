#include "halvo_pluggable_ui/artefacts/artefact_scope.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace halvo_pluggable_ui {

ArtefactScope::ArtefactScope(QString artefactId, QString entryId, QWidget *parent)
    : QWidget(parent)
    , m_artefactId(std::move(artefactId))
    , m_entryId(std::move(entryId))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ArtefactScope::setView(QWidget *view)
{
    if (view)
        layout()->addWidget(view);
}

const ArtefactScope *ArtefactScope::maybeOf(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (const auto *scope = qobject_cast<const ArtefactScope *>(widget))
            return scope;
    }
    return nullptr;
}

const ArtefactScope &ArtefactScope::of(const QWidget *widget)
{
    const ArtefactScope *scope = maybeOf(widget);
    if (!scope)
        throw std::logic_error("ArtefactScope::of: the view is not inside an artefact scope");
    return *scope;
}

ArtefactState artefactStateOf(const BuildContext &context)
{
    ArtefactScope::of(context.parent);
    return ArtefactState{};
}

} // namespace halvo_pluggable_ui
