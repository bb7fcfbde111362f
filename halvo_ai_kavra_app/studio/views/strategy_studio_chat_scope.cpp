#include "halvo_ai_kavra_app/studio/views/strategy_studio_chat_scope.h"

#include "halvo_pluggable_ui/chat/chat_notifier.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace halvo_ai_kavra_app::studio {

StrategyStudioChatScope::StrategyStudioChatScope(QString key, std::shared_ptr<halvo_pluggable_ui::ChatNotifier> chat,
                                                 QWidget *page)
    : QObject(page)
    , m_key(std::move(key))
    , m_chat(std::move(chat))
{
    setObjectName(u"strategyStudioChatScope"_qs);
    // Never while the page is being built: on the next turn of the loop.
    QTimer::singleShot(0, this, &StrategyStudioChatScope::takeOver);
}

StrategyStudioChatScope::~StrategyStudioChatScope()
{
    if (!m_chat || !m_previous || *m_previous == m_key)
        return;
    std::weak_ptr<halvo_pluggable_ui::ChatNotifier> chat = m_chat;
    QTimer::singleShot(0, QCoreApplication::instance(), [chat, previous = *m_previous] {
        if (auto notifier = chat.lock())
            notifier->switchSession(previous);
    });
}

void StrategyStudioChatScope::takeOver()
{
    if (!m_chat)
        return;
    m_previous = m_chat->state().sessionKey;
    if (*m_previous != m_key)
        m_chat->switchSession(m_key);
}

} // namespace halvo_ai_kavra_app::studio
