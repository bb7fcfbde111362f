/*
 * Flattens a message list into its ids or its contents, in list order, so that a test can compare
 * whole lists at once.
 */
#pragma once

#include "halvo_pluggable_ui/chat/chat_message.h"

#include <QStringList>

namespace halvo_pluggable_ui {

inline QStringList idsOf(const QList<ChatMessage> &messages)
{
    QStringList ids;
    for (const auto &m : messages)
        ids.append(m.id);
    return ids;
}

inline QStringList contentsOf(const QList<ChatMessage> &messages)
{
    QStringList out;
    for (const auto &m : messages)
        out.append(m.content);
    return out;
}

} // namespace halvo_pluggable_ui
