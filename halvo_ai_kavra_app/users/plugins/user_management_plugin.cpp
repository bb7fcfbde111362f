/*
 * Puts the user administration into the pluggable UI: one navigation entry and the screen behind
 * it. The constructor only stores what the screen needs; build passes client and clipboard on and
 * asks for the signed-in user's id at that moment, so a screen built after a change of user gets
 * the new id.
 */
#include "halvo_ai_kavra_app/users/plugins/user_management_plugin.h"

#include "halvo_ai_kavra_app/users/views/user_list_screen.h"
#include "halvo_pluggable_ui/views/kit/icon.h"

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

UserManagementPlugin::UserManagementPlugin(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                           std::function<QString()> signedInUserId,
                                           std::shared_ptr<platform::Clipboard> clipboard,
                                           std::optional<QString> group)
    : m_client(std::move(client))
    , m_signedInUserId(std::move(signedInUserId))
    , m_clipboard(std::move(clipboard))
    , m_group(std::move(group))
{
}

QList<NavigationItem> UserManagementPlugin::navigationItems() const
{
    // Repeats the texts of id() and displayName(), while the path has a leading slash that
    // routePath() lacks.
    NavigationItem item{u"user-management"_qs, u"Benutzer"_qs, MaterialIcon("people_outline"), MaterialIcon("group"),
                        u"/users"_qs};
    item.group = m_group;
    return {item};
}

QWidget *UserManagementPlugin::build(const halvo_pluggable_ui::BuildContext &context) const
{
    // Calling an empty std::function would throw, so a missing callback counts as an empty id,
    // which becomes std::nullopt below.
    const QString userId = m_signedInUserId ? m_signedInUserId() : QString();
    return new UserListScreen({m_client, u"talvik"_qs, m_clipboard},
                              userId.isEmpty() ? std::nullopt : std::optional<QString>(userId),
                              halvo_base::SystemClock::instance(), context.parent);
}

} // namespace halvo_ai_kavra_app
