#pragma once

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"

#include <QString>

#include <memory>

namespace halvo_attention {
class HalvoAttentionClient;
}

namespace attention_admin {

// One attention view as a plug-in: its id is its view id, its route "/" plus
// the id, one navigation entry with its display name; everything else keeps
// the shell's defaults.
class AttentionViewPlugin : public halvo_pluggable_ui::EntryPlugin
{
public:
    AttentionViewPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, QString id,
                        QString displayName, halvo_pluggable_ui::MaterialIcon icon,
                        halvo_pluggable_ui::MaterialIcon selectedIcon);

protected:
    const std::shared_ptr<halvo_attention::HalvoAttentionClient> &client() const { return m_client; }

private:
    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_client;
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
// "velmora.infrastructure.halvo_attention" in the navigation snapshot:
// "attention-inbox", "attention-alerts", "attention-digests",
// "attention-preferences", "attention-availability", "attention-escalation",
// "attention-recipients" and "attention-audit".
class AttentionAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    // The package's pages speak English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    explicit AttentionAdminArtefactPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client);
};

struct AttentionAdminPlugins
{
    // A new artefact plug-in for the client; no view plug-in is made yet.
    static std::shared_ptr<AttentionAdminArtefactPlugin>
    asArtefact(std::shared_ptr<halvo_attention::HalvoAttentionClient> client);
};

} // namespace attention_admin
