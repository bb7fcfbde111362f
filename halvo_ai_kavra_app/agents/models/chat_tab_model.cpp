#include "halvo_ai_kavra_app/agents/models/chat_tab_model.h"

namespace halvo_ai_kavra_app {

ChatTabModel buildChatTabModel(const QList<halvo_pluggable_ui::ChatMessage> &messages,
                               const std::optional<QString> &filter, const halvo_base::Clock &clock)
{
    ChatTabModel model;
    halvo_pluggable_ui::ArtifactSplit split = halvo_pluggable_ui::splitByArtifact(messages, filter);
    model.references = std::move(split.references);
    model.empty = split.shown.isEmpty();
    if (!model.empty)
        model.partition = halvo_pluggable_ui::partitionChatBubbles(std::move(split.shown), clock);
    return model;
}

} // namespace halvo_ai_kavra_app
