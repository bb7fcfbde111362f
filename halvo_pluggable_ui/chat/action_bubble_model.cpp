/*
 * Turns the metadata of an action bubble into a model with one state class, one label and a list
 * of alternative actions, then builds the triggers for the bubble's own action or for one of the
 * alternatives. Absent fields fall back to defaults. Building a trigger leaves the model
 * unchanged, so one model can serve repeated taps.
 */
#include "halvo_pluggable_ui/chat/action_bubble_model.h"

namespace halvo_pluggable_ui {

using halvo_base::Json;

namespace {

// An empty text counts as absent, so an empty label field moves on to the next fallback in a
// value_or chain.
std::optional<QString> nonEmpty(const Json &map, std::string_view key)
{
    auto value = halvo_base::readOptionalString(map, key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

// Arrays, texts and numbers count as absent. triggerFor relies on this for parsed entries, because
// it.key() works only while iterating an object.
std::optional<Json> objectAt(const Json &map, std::string_view key)
{
    const Json *value = halvo_base::readField(map, key);
    if (!value || !value->is_object())
        return std::nullopt;
    return *value;
}

ActionStateClass classOf(const QString &state)
{
    if (state == u"success" || state == u"done")
        return ActionStateClass::Done;
    if (state == u"in-progress")
        return ActionStateClass::Running;
    if (state == u"failed" || state == u"cancelled")
        return ActionStateClass::Failed;
    // "pending" and any state not listed above end here, so an unfamiliar state still offers
    // buttons.
    return ActionStateClass::Open;
}

} // namespace

ActionBubbleModel ActionBubbleModel::fromMetadata(const Json &metadata)
{
    ActionBubbleModel model;
    model.actionKind = halvo_base::readOptionalString(metadata, "action_kind").value_or(u"unknown"_qs);
    model.stateClass = classOf(halvo_base::readString(metadata, "state", u"pending"_qs));
    const auto pending = nonEmpty(metadata, "pending_label");
    switch (model.stateClass) {
    case ActionStateClass::Done:
        model.label = nonEmpty(metadata, "success_label").value_or(pending.value_or(model.actionKind));
        break;
    case ActionStateClass::Failed:
        // With state "cancelled" and pending_label "Deploy" but no retry_label, the label becomes
        // "retry: Deploy"; without the pending_label the action kind takes its place.
        model.label = nonEmpty(metadata, "retry_label")
                          .value_or(u"retry: "_qs + pending.value_or(model.actionKind));
        break;
    case ActionStateClass::Running:
    case ActionStateClass::Open:
        model.label = pending.value_or(model.actionKind);
        break;
    }
    model.payload = objectAt(metadata, "payload");

    if (const Json *actions = halvo_base::readField(metadata, "actions"); actions && actions->is_array()) {
        for (const Json &entry : *actions) {
            if (!entry.is_object())
                continue;
            ActionEntry action;
            action.kind = nonEmpty(entry, "kind");
            action.label = nonEmpty(entry, "label").value_or(action.kind.value_or(u"action"_qs));
            if (const Json *id = halvo_base::readField(entry, "id"))
                action.id = *id;
            action.payload = objectAt(entry, "payload");
            model.entries.append(action);
        }
    }
    return model;
}

ActionTrigger ActionBubbleModel::trigger(const QString &messageId, QObject *context) const
{
    return ActionTrigger{actionKind, context, messageId, payload};
}

ActionTrigger ActionBubbleModel::triggerFor(const ActionEntry &entry, const QString &messageId, QObject *context) const
{
    // Members are copied into a fresh object, so the entry keeps its payload as it was. An entry
    // without a payload does not inherit the bubble's.
    Json payload = Json::object();
    if (entry.payload) {
        for (auto it = entry.payload->begin(); it != entry.payload->end(); ++it)
            payload[it.key()] = it.value();
    }
    // Written after the copy, so the entry's id replaces an "action_id" in its payload: id 7 with
    // {"action_id": 1} gives {"action_id": 7}.
    if (entry.id)
        payload["action_id"] = *entry.id;
    return ActionTrigger{entry.kind.value_or(actionKind), context, messageId, payload};
}

} // namespace halvo_pluggable_ui
