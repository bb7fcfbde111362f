#pragma once

#include "halvo_pluggable_ui/views/kit/chat_session_scope.h"

#include <memory>

namespace halvo_ai_kavra_app::studio {

// Binds the chat panel to a studio conversation while its page is shown (the
// kit's ChatSessionScope): a tenant's pages share the tenant's conversation,
// a roll-up has one of its own. Owned by the page.
class StrategyStudioChatScope final : public halvo_pluggable_ui::ChatSessionScope
{
    Q_OBJECT
public:
    StrategyStudioChatScope(const QString &key, const std::shared_ptr<halvo_pluggable_ui::ChatNotifier> &chat,
                            QWidget *page);
};

} // namespace halvo_ai_kavra_app::studio
