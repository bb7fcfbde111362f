#pragma once

#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/chat/agent_target.h"

#include <QStringList>

#include <optional>

namespace halvo_ai_kavra_app {

// What the workspace's chat tab shows of a session's messages: the artifact
// references for its filter chips (most recently used first) and the
// messages of the filter split into the flow, the newest progress bubble and
// the open questions.
struct ChatTabModel
{
    QStringList references;
    bool empty = true; // no message passes the filter
    halvo_pluggable_ui::ChatBubblePartition partition;
};

ChatTabModel buildChatTabModel(const QList<halvo_pluggable_ui::ChatMessage> &messages,
                               const std::optional<QString> &filter,
                               const halvo_base::Clock &clock = halvo_base::SystemClock::instance());

} // namespace halvo_ai_kavra_app
