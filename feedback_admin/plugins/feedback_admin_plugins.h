#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/action_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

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
class FeedbackReportsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit FeedbackReportsPlugin(std::shared_ptr<const FeedbackApiClient> client);

    QString id() const override { return u"fb-reports"_qs; }
    QString displayName() const override { return u"Reports"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    QList<std::shared_ptr<halvo_pluggable_ui::ActionPlugin>> actions() const override { return {m_delete}; }

private:
    std::shared_ptr<const FeedbackApiClient> m_client;
    std::shared_ptr<DeleteReportAction> m_delete = std::make_shared<DeleteReportAction>();
};

// The statistics: route "/fb-stats".
class FeedbackStatsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit FeedbackStatsPlugin(std::shared_ptr<const FeedbackApiClient> client);

    QString id() const override { return u"fb-stats"_qs; }
    QString displayName() const override { return u"FB Stats"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<const FeedbackApiClient> m_client;
};

// Webhooks and allowed users: route "/fb-settings".
class FeedbackSettingsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit FeedbackSettingsPlugin(std::shared_ptr<const FeedbackApiClient> client);

    QString id() const override { return u"fb-settings"_qs; }
    QString displayName() const override { return u"FB Settings"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<const FeedbackApiClient> m_client;
};

// The feedback administration behind the entries of its artefact in the
// navigation snapshot. Each view's plug-in is made the first time its entry
// is built and kept for the artefact plug-in's life.
class FeedbackAdminArtefactPlugin final : public halvo_pluggable_ui::ArtefactPlugin
{
public:
    explicit FeedbackAdminArtefactPlugin(std::shared_ptr<const FeedbackApiClient> client);

    QString artefactId() const override { return u"velmora.infrastructure.halvo_feedback_dashboard"_qs; }
    // "fb-reports", "fb-stats" and "fb-settings".
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views() const override;

    const FeedbackReportsPlugin *reportsPlugin() const { return m_reports.get(); }
    const FeedbackStatsPlugin *statsPlugin() const { return m_stats.get(); }
    const FeedbackSettingsPlugin *settingsPlugin() const { return m_settings.get(); }

private:
    const halvo_pluggable_ui::UIPlugin &plugin(const QString &entry) const;

    std::shared_ptr<const FeedbackApiClient> m_client;
    mutable std::shared_ptr<FeedbackReportsPlugin> m_reports;
    mutable std::shared_ptr<FeedbackStatsPlugin> m_stats;
    mutable std::shared_ptr<FeedbackSettingsPlugin> m_settings;
};

struct FeedbackAdminPlugins
{
    // A new artefact plug-in over the client; sends nothing.
    static std::shared_ptr<FeedbackAdminArtefactPlugin> asArtefact(std::shared_ptr<const FeedbackApiClient> client);
};

} // namespace feedback_admin
