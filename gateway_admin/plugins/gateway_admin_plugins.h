#pragma once

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/clipboard_clear_service.h"

#include <memory>

namespace gateway_admin {

// The dashboard as a plug-in: route "/gw-dashboard", title "Protection Gateway".
class DashboardPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    DashboardPlugin();
    QString appBarTitle() const override { return u"Protection Gateway"_qs; }
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
};

// The access requests as a plug-in: route "/gw-requests", title "Access
// Requests", and in the app bar a Refresh button with the pending count.
class AccessRequestsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    AccessRequestsPlugin();
    QString appBarTitle() const override { return u"Access Requests"_qs; }
    QList<QWidget *> appBarActions(const halvo_pluggable_ui::BuildContext &context) const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
};

// The registered agents: route "/gw-agents"; its app bar registers one.
class AgentsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    // The one-time tokens of new agents are copied through a clearing
    // service over `clipboard`.
    explicit AgentsPlugin(std::shared_ptr<platform::Clipboard> clipboard = {});
    QString appBarTitle() const override { return u"Agents"_qs; }
    QList<QWidget *> appBarActions(const halvo_pluggable_ui::BuildContext &context) const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<platform::ClipboardClearService> m_secrets;
};

// The grants: route "/gw-grants"; its app bar creates a direct grant.
class GrantsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    GrantsPlugin();
    QString appBarTitle() const override { return u"Grants"_qs; }
    QList<QWidget *> appBarActions(const halvo_pluggable_ui::BuildContext &context) const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
};

// The protected services: route "/gw-services"; its app bar creates one
// from the clipboard or through the form.
class ServicesPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit ServicesPlugin(std::shared_ptr<platform::Clipboard> clipboard = {});
    QString appBarTitle() const override { return u"Protected Services"_qs; }
    QList<QWidget *> appBarActions(const halvo_pluggable_ui::BuildContext &context) const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<platform::Clipboard> m_clipboard;
};

// The usage log and summary: route "/gw-usage", title "Usage & Monitoring".
class UsagePlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    UsagePlugin();
    QString appBarTitle() const override { return u"Usage & Monitoring"_qs; }
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
};

// The gateway's screens behind the entries of its artefact in the
// navigation snapshot ("velmora.infrastructure.halvo_ai_gateway"). Each
// screen's plug-in is made the first time its entry is built and kept.
class GatewayAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    // The package's pages speak English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    // "gw-dashboard", "gw-requests", "gw-services", "gw-agents", "gw-grants"
    // and "gw-usage".
    explicit GatewayAdminArtefactPlugin(std::shared_ptr<platform::Clipboard> clipboard = {});

    const DashboardPlugin *dashboardPlugin() const { return madePlugin<DashboardPlugin>(u"gw-dashboard"_qs); }
    const AccessRequestsPlugin *accessRequestsPlugin() const
    {
        return madePlugin<AccessRequestsPlugin>(u"gw-requests"_qs);
    }
};

struct GatewayAdminPlugins
{
    // A new artefact plug-in on every call; the services and agents screens
    // copy and paste through `clipboard`.
    static std::shared_ptr<GatewayAdminArtefactPlugin> asArtefact(std::shared_ptr<platform::Clipboard> clipboard = {});
};

} // namespace gateway_admin
