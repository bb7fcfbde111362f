#include "halvo_ai_kavra_app/agents/models/chat_tab_model.h"

namespace halvo_ai_kavra_app {

ChatTabModel buildChatTabModel(const QList<halvo_pluggable_ui::ChatMessage> &messages,
                               const std::optional<QString> &filter, const halvo_base::Clock &clock)
{
    ChatTabModel model;
    model.references = halvo_pluggable_ui::distinctArtifactRefs(messages);
    const QList<halvo_pluggable_ui::ChatMessage> shown = halvo_pluggable_ui::filterByArtifact(messages, filter);
    model.empty = shown.isEmpty();
    if (!model.empty)
        model.partition = halvo_pluggable_ui::partitionChatBubbles(shown, clock);
    return model;
}

} // namespace halvo_ai_kavra_app
