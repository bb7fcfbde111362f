#pragma once

#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <functional>
#include <memory>
#include <optional>

namespace kavra_admin {
class KavraApiClient;
}
namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app {

// "Benutzer" on "/users": the user administration. The screen draws its own
// bar and has no chat panel; it learns the signed-in user's id when built.
class UserManagementPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    UserManagementPlugin(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                         std::function<QString()> signedInUserId, std::shared_ptr<platform::Clipboard> clipboard,
                         std::optional<QString> group);

    QString id() const override { return QStringLiteral("user-management"); }
    QString displayName() const override { return QStringLiteral("Benutzer"); }
    QString routePath() const override { return QStringLiteral("users"); }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    bool showsAppBar() const override { return false; }
    bool showsChatPanel() const override { return false; }

private:
    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    std::function<QString()> m_signedInUserId;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    std::optional<QString> m_group;
};

} // namespace halvo_ai_kavra_app
