#pragma once

#include "halvo_ai_kavra_app/settings/views/webview_capture_screen.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app {

class FontPrefsService;
class HalvoAuthSession;
class PinnedPluginsService;
class SettingsNotifier;

// "/kavra-settings": the device's settings.
class KavraSettingsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    KavraSettingsPlugin(QPointer<SettingsNotifier> settings, PinnedPluginsService &pins, FontPrefsService &fonts,
                        QString fleetHost, std::optional<QString> group);

    QString id() const override { return u"kavra-settings"_qs; }
    QString displayName() const override { return u"Settings"_qs; }
    // The device's settings speak English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    QPointer<SettingsNotifier> m_settings;
    PinnedPluginsService &m_pins;
    FontPrefsService &m_fonts;
    QString m_fleetHost;
    std::optional<QString> m_group;
};

// "/account": who is signed in, logout, the build.
class KavraAccountPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    KavraAccountPlugin(std::shared_ptr<HalvoAuthSession> session, QPointer<SettingsNotifier> settings,
                       std::shared_ptr<platform::Clipboard> clipboard, std::optional<QString> group);

    QString id() const override { return u"kavra-account"_qs; }
    QString displayName() const override { return u"Mein Account"_qs; }
    QString routePath() const override { return u"account"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    // The shell's back arrow closes the page where it was pushed (from the
    // header): it has no close button of its own beside it.
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<HalvoAuthSession> m_session;
    QPointer<SettingsNotifier> m_settings;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    std::optional<QString> m_group;
};

// "/debug-bubbles": the bubble gallery, reached by its route only.
class BubbleGalleryPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    QString id() const override { return u"debug-bubbles"_qs; }
    QString displayName() const override { return u"Bubble Gallery"_qs; }
    QString appBarTitle() const override { return u"Bubble Gallery (concept #21)"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override { return {}; }
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    bool showsChatPanel() const override { return false; }
};

// "/webview-capture": the web-page capture, without the shell's app bar and
// with the chat panel closed.
class WebviewCapturePlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    // `services.goHome` and `services.clock` are filled in by the screen.
    WebviewCapturePlugin(WebCaptureServices services, std::optional<QString> group);

    QString id() const override { return u"webview-capture"_qs; }
    QString displayName() const override { return u"Web Capture"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    halvo_pluggable_ui::ChatPanelMode defaultChatMode() const override
    {
        return halvo_pluggable_ui::ChatPanelMode::closed;
    }
    bool showsAppBar() const override { return false; }
    bool showsChatPanel() const override { return false; }

private:
    WebCaptureServices m_services;
    std::optional<QString> m_group;
};

} // namespace halvo_ai_kavra_app
