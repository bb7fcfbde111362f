/*
 * Passes the key, the page and a raw, non-owning pointer to the chat notifier on to
 * ChatSessionScope, and adds only an object name.
 */
#include "halvo_ai_kavra_app/studio/views/strategy_studio_chat_scope.h"

#include "halvo_pluggable_ui/chat/chat_notifier.h"

namespace halvo_ai_kavra_app::studio {

StrategyStudioChatScope::StrategyStudioChatScope(const QString &key,
                                                 const std::shared_ptr<halvo_pluggable_ui::ChatNotifier> &chat,
                                                 QWidget *page)
    : ChatSessionScope(key, chat.get(), page)
{
    setObjectName(u"strategyStudioChatScope"_qs);
}

} // namespace halvo_ai_kavra_app::studio
