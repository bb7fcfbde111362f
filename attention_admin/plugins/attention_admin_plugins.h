#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QString>

#include <memory>

namespace halvo_attention {
class HalvoAttentionClient;
}

namespace attention_admin {

// One attention view as a plug-in: its id is its view id, its route "/" plus
// the id, one navigation entry with its display name; everything else keeps
// the shell's defaults.
class AttentionViewPlugin : public halvo_pluggable_ui::UIPlugin
{
public:
    AttentionViewPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, QString id,
                        QString displayName, halvo_pluggable_ui::MaterialIcon icon,
                        halvo_pluggable_ui::MaterialIcon selectedIcon);

    QString id() const override { return m_id; }
    QString displayName() const override { return m_displayName; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;

protected:
    const std::shared_ptr<halvo_attention::HalvoAttentionClient> &client() const { return m_client; }

private:
    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_client;
    QString m_id;
    QString m_displayName;
    halvo_pluggable_ui::MaterialIcon m_icon;
    halvo_pluggable_ui::MaterialIcon m_selectedIcon;
};

// "/attention-inbox"
class InboxPlugin final : public AttentionViewPlugin
{
public:
    explicit InboxPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
};

// "/attention-alerts"
class CriticalAlertsPlugin final : public AttentionViewPlugin
{
public:
    explicit CriticalAlertsPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
};

#define HALVO_ATTENTION_VIEW_PLUGIN(Name)                                                                              \
    class Name final : public AttentionViewPlugin                                                                      \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(std::shared_ptr<halvo_attention::HalvoAttentionClient> client);                                   \
        QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;                                \
    };

// "/attention-digests"
HALVO_ATTENTION_VIEW_PLUGIN(DigestsPlugin)
// "/attention-preferences"
HALVO_ATTENTION_VIEW_PLUGIN(PreferencesPlugin)
// "/attention-availability"
HALVO_ATTENTION_VIEW_PLUGIN(AvailabilityPlugin)
// "/attention-escalation"
HALVO_ATTENTION_VIEW_PLUGIN(EscalationPoliciesPlugin)
// "/attention-recipients"
HALVO_ATTENTION_VIEW_PLUGIN(RecipientsPlugin)
// "/attention-audit"
HALVO_ATTENTION_VIEW_PLUGIN(AuditPlugin)

#undef HALVO_ATTENTION_VIEW_PLUGIN

// The eight attention views behind the entries of the artefact
// "velmora.infrastructure.halvo_attention" in the navigation snapshot. Each
// view plug-in is made the first time its view is built and kept for the
// artefact plug-in's life.
class AttentionAdminArtefactPlugin final : public halvo_pluggable_ui::ArtefactPlugin
{
public:
    static constexpr const char16_t *kViewIds[] = {u"attention-inbox",       u"attention-alerts",
                                                   u"attention-digests",     u"attention-preferences",
                                                   u"attention-availability", u"attention-escalation",
                                                   u"attention-recipients",  u"attention-audit"};

    explicit AttentionAdminArtefactPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client);

    QString artefactId() const override { return u"velmora.infrastructure.halvo_attention"_qs; }
    // A new table on every call, one builder per view id.
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views() const override;

    // The view plug-in of a view id, made on first use; null for an unknown id.
    const halvo_pluggable_ui::UIPlugin *plugin(const QString &viewId) const;
    // The view plug-ins made so far.
    int pluginsMade() const;

private:
    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_client;
    mutable std::shared_ptr<halvo_pluggable_ui::UIPlugin> m_plugins[8];
};

struct AttentionAdminPlugins
{
    // A new artefact plug-in for the client; no view plug-in is made yet.
    static std::shared_ptr<AttentionAdminArtefactPlugin>
    asArtefact(std::shared_ptr<halvo_attention::HalvoAttentionClient> client);
};

} // namespace attention_admin
