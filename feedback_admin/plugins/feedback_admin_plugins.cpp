#include "feedback_admin/plugins/feedback_admin_plugins.h"

#include "feedback_admin/views/reports_screen.h"
#include "feedback_admin/views/settings_screen.h"
#include "feedback_admin/views/stats_screen.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/core/ui_context.h"

namespace feedback_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

FeedbackReportsPlugin::FeedbackReportsPlugin(std::shared_ptr<const FeedbackApiClient> client)
    : m_client(std::move(client))
{
}

QList<NavigationItem> FeedbackReportsPlugin::navigationItems() const
{
    return {NavigationItem{u"fb-reports"_qs, u"Reports"_qs, MaterialIcon("bug_report"), MaterialIcon("bug_report"),
                           u"/fb-reports"_qs}};
}

QWidget *FeedbackReportsPlugin::build(const BuildContext &context) const
{
    return new FeedbackReportsScreen(m_client, &context.providers.read(halvo_pluggable_ui::uiContextProvider),
                                     context.parent);
}

FeedbackStatsPlugin::FeedbackStatsPlugin(std::shared_ptr<const FeedbackApiClient> client)
    : m_client(std::move(client))
{
}

QList<NavigationItem> FeedbackStatsPlugin::navigationItems() const
{
    return {NavigationItem{u"fb-stats"_qs, u"FB Stats"_qs, MaterialIcon("insert_chart_outlined"),
                           MaterialIcon("insert_chart"), u"/fb-stats"_qs}};
}

QWidget *FeedbackStatsPlugin::build(const BuildContext &context) const
{
    return new FeedbackStatsScreen(m_client, context.parent);
}

FeedbackSettingsPlugin::FeedbackSettingsPlugin(std::shared_ptr<const FeedbackApiClient> client)
    : m_client(std::move(client))
{
}

QList<NavigationItem> FeedbackSettingsPlugin::navigationItems() const
{
    return {NavigationItem{u"fb-settings"_qs, u"FB Settings"_qs, MaterialIcon("settings"), MaterialIcon("settings"),
                           u"/fb-settings"_qs}};
}

QWidget *FeedbackSettingsPlugin::build(const BuildContext &context) const
{
    return new FeedbackSettingsScreen(m_client, context.parent);
}

FeedbackAdminArtefactPlugin::FeedbackAdminArtefactPlugin(std::shared_ptr<const FeedbackApiClient> client)
    : m_client(std::move(client))
{
}

const halvo_pluggable_ui::UIPlugin &FeedbackAdminArtefactPlugin::plugin(const QString &entry) const
{
    if (entry == u"fb-reports") {
        if (!m_reports)
            m_reports = std::make_shared<FeedbackReportsPlugin>(m_client);
        return *m_reports;
    }
    if (entry == u"fb-stats") {
        if (!m_stats)
            m_stats = std::make_shared<FeedbackStatsPlugin>(m_client);
        return *m_stats;
    }
    if (!m_settings)
        m_settings = std::make_shared<FeedbackSettingsPlugin>(m_client);
    return *m_settings;
}

QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> FeedbackAdminArtefactPlugin::views() const
{
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> builders;
    for (const QString &entry : {u"fb-reports"_qs, u"fb-stats"_qs, u"fb-settings"_qs}) {
        builders.insert(entry, [this, entry](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) {
            return plugin(entry).build(context);
        });
    }
    return builders;
}

std::shared_ptr<FeedbackAdminArtefactPlugin> FeedbackAdminPlugins::asArtefact(
    std::shared_ptr<const FeedbackApiClient> client)
{
    return std::make_shared<FeedbackAdminArtefactPlugin>(std::move(client));
}

} // namespace feedback_admin
