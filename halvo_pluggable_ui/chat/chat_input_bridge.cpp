/*
 * Writes dictated text into the attached chat field and keeps one flag that marks the next send as
 * spoken until it is consumed.
 */
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"

namespace halvo_pluggable_ui {

ChatInputBridge &ChatInputBridge::instance()
{
    static ChatInputBridge bridge;
    return bridge;
}

void ChatInputBridge::attach(ChatInputField *field)
{
    m_field = field;
}

void ChatInputBridge::detach(ChatInputField *field)
{
    if (m_field == field)
        m_field = nullptr;
}

bool ChatInputBridge::appendText(const QString &text)
{
    if (!m_field)
        return false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    QString next = m_field->text();
    // A field holding "see" and a dictated " now " give "see now".
    if (!next.isEmpty() && !next.endsWith(u' ') && !next.endsWith(u'\n'))
        next.append(u' ');
    next.append(trimmed);
    m_field->setTextWithCaretAtEnd(next);
    m_field->requestFocus();
    m_nextSubmitIsVoice = true;
    return true;
}

bool ChatInputBridge::consumeNextSubmitIsVoice()
{
    // Read before it is cleared: a second call answers false until the mark is set again.
    const bool voice = m_nextSubmitIsVoice;
    m_nextSubmitIsVoice = false;
    return voice;
}

} // namespace halvo_pluggable_ui
