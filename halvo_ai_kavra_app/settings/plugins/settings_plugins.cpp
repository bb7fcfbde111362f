#include "halvo_ai_kavra_app/settings/plugins/settings_plugins.h"

#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/settings/views/account_screen.h"
#include "halvo_ai_kavra_app/settings/views/bubble_gallery_screen.h"
#include "halvo_ai_kavra_app/settings/views/settings_screen.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QLabel>
#include <QToolButton>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

namespace {

NavigationItem settingsNavItem(const QString &id, const QString &label, MaterialIcon icon, MaterialIcon selected,
                               const QString &route, const std::optional<QString> &group)
{
    NavigationItem item{id, label, icon, selected, route};
    item.group = group;
    return item;
}

} // namespace

KavraSettingsPlugin::KavraSettingsPlugin(QPointer<SettingsNotifier> settings, PinnedPluginsService &pins,
                                         FontPrefsService &fonts, QString fleetHost, std::optional<QString> group)
    : m_settings(std::move(settings))
    , m_pins(pins)
    , m_fonts(fonts)
    , m_fleetHost(std::move(fleetHost))
    , m_group(std::move(group))
{
}

QList<NavigationItem> KavraSettingsPlugin::navigationItems() const
{
    return {settingsNavItem(id(), displayName(), MaterialIcon("settings"), MaterialIcon("settings"),
                            u"/kavra-settings"_qs, m_group)};
}

QWidget *KavraSettingsPlugin::build(const BuildContext &context) const
{
    if (!m_settings)
        return new QLabel(u"Settings are not available."_qs, context.parent);
    return new SettingsScreen(*m_settings, m_pins, m_fonts, m_fleetHost, context.parent);
}

KavraAccountPlugin::KavraAccountPlugin(std::shared_ptr<HalvoAuthSession> session, QPointer<SettingsNotifier> settings,
                                       std::shared_ptr<platform::Clipboard> clipboard, std::optional<QString> group)
    : m_session(std::move(session))
    , m_settings(std::move(settings))
    , m_clipboard(std::move(clipboard))
    , m_group(std::move(group))
{
}

QList<NavigationItem> KavraAccountPlugin::navigationItems() const
{
    return {settingsNavItem(id(), displayName(), MaterialIcon("account_circle"), MaterialIcon("account_circle"),
                            u"/account"_qs, m_group)};
}

QWidget *KavraAccountPlugin::build(const BuildContext &context) const
{
    AccountServices services;
    if (m_session) {
        services.email = m_session->currentUserEmail();
        services.userId = m_session->currentUserId();
        std::weak_ptr<HalvoAuthSession> session = m_session;
        services.logout = [session]() -> QCoro::Task<void> {
            if (auto live = session.lock())
                co_await live->logout();
        };
    }
    services.settings = m_settings;
    services.clipboard = m_clipboard;
    services.buildVersion = AppInfo::buildVersion();
    auto *screen = new AccountScreen(std::move(services), context.parent);
    return screen;
}

QWidget *BubbleGalleryPlugin::build(const BuildContext &context) const
{
    return new BubbleGalleryScreen(halvo_base::SystemClock::instance(), context.parent);
}

WebviewCapturePlugin::WebviewCapturePlugin(WebCaptureServices services, std::optional<QString> group)
    : m_services(std::move(services))
    , m_group(std::move(group))
{
}

QList<NavigationItem> WebviewCapturePlugin::navigationItems() const
{
    return {settingsNavItem(id(), displayName(), MaterialIcon("add_a_photo"), MaterialIcon("add_a_photo"),
                            u"/webview-capture"_qs, m_group)};
}

QWidget *WebviewCapturePlugin::build(const BuildContext &context) const
{
    return new WebviewCaptureScreen(m_services, context.parent);
}

} // namespace halvo_ai_kavra_app
