#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace halvo_pluggable_ui {

using halvo_base::Json;

// What the operator selected in the active plug-in.
struct SelectedEntity
{
    QString type; // the kind of entity: "report", "recipient", "attention_item", ...
    QString id;
    std::optional<Json> data; // a few display facts of the entity (an object)

    // {"type", "id", "data" (object or null)}, in that order.
    Json toJson() const;
    bool operator==(const SelectedEntity &) const = default;
};

// What the operator is looking at. It goes as JSON with every operator chat
// message, so the coordinator sees the screen the text was written on.
struct UIContext
{
    std::optional<QString> currentRoute; // "/" plus the active plug-in's route path
    std::optional<QString> currentView;  // "main" after activation
    std::optional<SelectedEntity> selectedEntity;
    // Reserved members: written to JSON, never filled. focusedField and
    // errorState are always null.
    QList<SelectedEntity> selectedItems;
    Json breadcrumbs = Json::array();
    Json metadata = Json::object();

    // An absent argument keeps the old value; the reserved lists and the
    // metadata start empty again.
    UIContext copyWith(std::optional<QString> currentRoute = std::nullopt,
                       std::optional<QString> currentView = std::nullopt,
                       std::optional<SelectedEntity> selectedEntity = std::nullopt) const;

    // Exactly the eight keys "currentRoute", "currentView", "selectedEntity",
    // "focusedField", "selectedItems", "breadcrumbs", "errorState", "metadata".
    Json toJson() const;
    bool operator==(const UIContext &) const = default;
};

// Holds the application's one UIContext; replaced whole on every change.
class UIContextNotifier : public QObject
{
    Q_OBJECT

public:
    explicit UIContextNotifier(QObject *parent = nullptr);

    const UIContext &state() const { return m_state; }

    // Sets the route and the view "main", keeping the selected entity.
    void updateRoute(const QString &route);
    // Sets the selected entity, keeping route and view.
    void selectEntity(const QString &type, const QString &id, std::optional<Json> data = std::nullopt);

signals:
    void changed();

private:
    void replace(UIContext next);

    UIContext m_state;
};

} // namespace halvo_pluggable_ui
