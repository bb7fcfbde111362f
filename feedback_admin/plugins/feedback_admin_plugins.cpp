/*
 * Puts the three entries of the feedback administration together over one shared API client. The
 * artefact plug-in pairs an entry's id with a factory, and the reports factory makes a plug-in
 * whose build opens the screen. The client pointer is copied into the factory and from there into
 * the plug-in and its screen, so they work on the same client.
 */
#include "feedback_admin/plugins/feedback_admin_plugins.h"

#include "feedback_admin/views/reports_screen.h"
#include "feedback_admin/views/settings_screen.h"
#include "feedback_admin/views/stats_screen.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/core/ui_context.h"

namespace feedback_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::EntrySpec;
using halvo_pluggable_ui::MaterialIcon;

FeedbackReportsPlugin::FeedbackReportsPlugin(std::shared_ptr<const FeedbackApiClient> client)
    : EntryPlugin(EntrySpec{u"fb-reports"_qs, u"Reports"_qs, MaterialIcon("bug_report"), MaterialIcon("bug_report")})
    , m_client(std::move(client))
{
}

QWidget *FeedbackReportsPlugin::build(const BuildContext &context) const
{
    // The screen gets the address of the provided UI context, not a copy, so that object must
    // outlive the screen's use of it.
    return new FeedbackReportsScreen(m_client, &context.providers.read(halvo_pluggable_ui::uiContextProvider),
                                     context.parent);
}

// The id "fb-reports" must match the one reportsPlugin() looks up. The client is copied, not
// moved, because three entries take it.
FeedbackAdminArtefactPlugin::FeedbackAdminArtefactPlugin(std::shared_ptr<const FeedbackApiClient> client)
    : EntryArtefactPlugin(u"velmora.infrastructure.halvo_feedback_dashboard"_qs,
                          {{u"fb-reports"_qs, [client] { return std::make_shared<FeedbackReportsPlugin>(client); }},
                           screenEntry<FeedbackStatsScreen>({u"fb-stats"_qs, u"FB Stats"_qs,
                                                             MaterialIcon("insert_chart_outlined"),
                                                             MaterialIcon("insert_chart")},
                                                            client),
                           screenEntry<FeedbackSettingsScreen>({u"fb-settings"_qs, u"FB Settings"_qs,
                                                                MaterialIcon("settings"), MaterialIcon("settings")},
                                                               client)})
{
}

std::shared_ptr<FeedbackAdminArtefactPlugin> FeedbackAdminPlugins::asArtefact(
    std::shared_ptr<const FeedbackApiClient> client)
{
    return std::make_shared<FeedbackAdminArtefactPlugin>(std::move(client));
}

} // namespace feedback_admin
