#pragma once

#include "halvo_pluggable_ui/chat/chat_notifier.h"

#include <QList>
#include <QString>

#include <optional>

namespace halvo_pluggable_ui {

// How an action bubble shows its state.
enum class ActionStateClass { Open, Running, Done, Failed };

// One alternative action of a bubble ("actions" entry).
struct ActionEntry
{
    QString label;                      // "label", else "kind", else "action"
    std::optional<QString> kind;
    std::optional<halvo_base::Json> id; // any value
    std::optional<halvo_base::Json> payload;
};

// An action bubble as its metadata describes it: "state", "action_kind",
// "pending_label", "success_label", "retry_label", "payload", "actions".
struct ActionBubbleModel
{
    ActionStateClass stateClass = ActionStateClass::Open;
    QString actionKind; // "unknown" when none is given
    QString label;      // the label of the state class
    std::optional<halvo_base::Json> payload;
    QList<ActionEntry> entries;

    static ActionBubbleModel fromMetadata(const halvo_base::Json &metadata);

    bool offersButtons() const
    {
        return stateClass == ActionStateClass::Open || stateClass == ActionStateClass::Failed;
    }
    // The bubble's own action with its payload, for message `messageId`
    // tapped in `context`.
    ActionTrigger trigger(const QString &messageId, QObject *context = nullptr) const;
    // An entry's kind (the bubble's when it has none) and a new payload: the
    // entry's payload members plus "action_id" = the entry's id.
    ActionTrigger triggerFor(const ActionEntry &entry, const QString &messageId, QObject *context = nullptr) const;
};

} // namespace halvo_pluggable_ui
