#pragma once

#include "halvo_pluggable_ui/chat/chat_message.h"

namespace halvo_pluggable_ui {

// The fold of foldChatJsonlPatches that keeps going: an unreadable line is
// left out (a patch line that cannot be applied leaves its target as it
// was) and noted.
struct LenientChatFold
{
    QList<ChatMessage> messages;
    QList<qsizetype> skippedLines; // indexes into the lines, ascending
    QString firstError;            // the text of the first skipped line's error
};

LenientChatFold foldChatJsonlPatchesSkipping(const std::vector<Json> &lines,
                                             const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
LenientChatFold foldChatJsonlPatchesSkipping(std::vector<Json> &&lines,
                                             const halvo_base::Clock &clock = halvo_base::SystemClock::instance());

} // namespace halvo_pluggable_ui
