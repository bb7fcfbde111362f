/*
 * Builds and holds the record of what the operator is looking at, and writes it as JSON. Both
 * notifier setters derive a new context with copyWith() and hand it to replace(), which stores it
 * and emits changed(). The JSON has the same keys whatever is set, with null for an absent value.
 */
#include "halvo_pluggable_ui/core/ui_context.h"

namespace halvo_pluggable_ui {

using halvo_base::toStdString;

namespace {

Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(toStdString(*text)) : Json(nullptr);
}

} // namespace

Json SelectedEntity::toJson() const
{
    Json out = Json::object();
    out["type"] = toStdString(type);
    out["id"] = toStdString(id);
    out["data"] = data ? *data : Json(nullptr);
    return out;
}

// Since an absent argument means "keep", a value once set can be replaced this way but not
// cleared.
UIContext UIContext::copyWith(std::optional<QString> route, std::optional<QString> view,
                              std::optional<SelectedEntity> entity) const
{
    UIContext next;
    next.currentRoute = route ? std::move(route) : currentRoute;
    next.currentView = view ? std::move(view) : currentView;
    next.selectedEntity = entity ? std::move(entity) : selectedEntity;
    return next;
}

Json UIContext::toJson() const
{
    Json out = Json::object();
    out["currentRoute"] = optionalText(currentRoute);
    out["currentView"] = optionalText(currentView);
    out["selectedEntity"] = selectedEntity ? selectedEntity->toJson() : Json(nullptr);
    out["focusedField"] = nullptr;
    Json items = Json::array();
    for (const auto &item : selectedItems)
        items.push_back(item.toJson());
    out["selectedItems"] = std::move(items);
    // Both members are free-form JSON, so the type checks here and for the metadata keep the
    // promised array and object even if something else was assigned.
    out["breadcrumbs"] = breadcrumbs.is_array() ? breadcrumbs : Json::array();
    out["errorState"] = nullptr;
    out["metadata"] = metadata.is_object() ? metadata : Json::object();
    return out;
}

UIContextNotifier::UIContextNotifier(QObject *parent)
    : QObject(parent)
{
}

void UIContextNotifier::updateRoute(const QString &route)
{
    replace(m_state.copyWith(route, QStringLiteral("main")));
}

void UIContextNotifier::selectEntity(const QString &type, const QString &id, std::optional<Json> data)
{
    replace(m_state.copyWith(std::nullopt, std::nullopt, SelectedEntity{type, id, std::move(data)}));
}

// The new state is in place before the signal, so slots read it through state(). There is no
// comparison with the old one: setting an equal route signals again.
void UIContextNotifier::replace(UIContext next)
{
    m_state = std::move(next);
    emit changed();
}

} // namespace halvo_pluggable_ui
