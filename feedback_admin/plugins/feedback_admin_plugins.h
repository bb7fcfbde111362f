#pragma once

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/action_plugin.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"

#include <QString>

#include <memory>

namespace feedback_admin {

class FeedbackApiClient;

// Deleting a report, offered on the reports plug-in for a registry to
// collect; the deletion itself is done in the report detail.
class DeleteReportAction final : public halvo_pluggable_ui::ActionPlugin
{
};

// The reports list with its detail: route "/fb-reports".
class FeedbackReportsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit FeedbackReportsPlugin(std::shared_ptr<const FeedbackApiClient> client);

    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    QList<std::shared_ptr<halvo_pluggable_ui::ActionPlugin>> actions() const override { return {m_delete}; }

private:
    std::shared_ptr<const FeedbackApiClient> m_client;
    std::shared_ptr<DeleteReportAction> m_delete = std::make_shared<DeleteReportAction>();
};

// The feedback administration behind the entries of its artefact
// "velmora.infrastructure.halvo_feedback_dashboard" in the navigation
// snapshot: "fb-reports", "fb-stats" (the statistics) and "fb-settings"
// (webhooks and allowed users), each opening the route of its name.
class FeedbackAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    // The package's pages speak English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    explicit FeedbackAdminArtefactPlugin(std::shared_ptr<const FeedbackApiClient> client);

    const FeedbackReportsPlugin *reportsPlugin() const { return madePlugin<FeedbackReportsPlugin>(u"fb-reports"_qs); }
};

struct FeedbackAdminPlugins
{
    // A new artefact plug-in over the client; sends nothing.
    static std::shared_ptr<FeedbackAdminArtefactPlugin> asArtefact(std::shared_ptr<const FeedbackApiClient> client);
};

} // namespace feedback_admin
