#include "attention_admin/plugins/attention_admin_plugins.h"

#include "attention_admin/views/attention_directory_views.h"
#include "attention_admin/views/attention_item_views.h"
#include "attention_admin/views/attention_profile_views.h"
#include "attention_admin/views/audit_view.h"
#include "attention_admin/views/critical_alerts_view.h"
#include "attention_admin/views/inbox_view.h"
#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/provider_container.h"


namespace attention_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

AttentionViewPlugin::AttentionViewPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, QString id,
                                         QString displayName, MaterialIcon icon, MaterialIcon selectedIcon)
    : m_client(std::move(client))
    , m_id(std::move(id))
    , m_displayName(std::move(displayName))
    , m_icon(icon)
    , m_selectedIcon(selectedIcon)
{
}

QList<NavigationItem> AttentionViewPlugin::navigationItems() const
{
    return {NavigationItem{m_id, m_displayName, m_icon, m_selectedIcon, u"/"_qs + m_id}};
}

InboxPlugin::InboxPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : AttentionViewPlugin(std::move(client), u"attention-inbox"_qs, u"Inbox"_qs, MaterialIcon("inbox"),
                          MaterialIcon("inbox"))
{
}

QWidget *InboxPlugin::build(const BuildContext &context) const
{
    return new InboxContent(client(), context.providers.readShared(halvo_pluggable_ui::uiContextProvider),
                            halvo_base::SystemClock::instance(), context.parent);
}

CriticalAlertsPlugin::CriticalAlertsPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : AttentionViewPlugin(std::move(client), u"attention-alerts"_qs, u"Critical Alerts"_qs,
                          MaterialIcon("warning_amber"), MaterialIcon("warning"))
{
}

QWidget *CriticalAlertsPlugin::build(const BuildContext &context) const
{
    return new CriticalAlertsContent(client(), halvo_base::SystemClock::instance(), context.parent);
}

DigestsPlugin::DigestsPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : AttentionViewPlugin(std::move(client), u"attention-digests"_qs, u"Digests"_qs, MaterialIcon("summarize"),
                          MaterialIcon("summarize"))
{
}

QWidget *DigestsPlugin::build(const BuildContext &context) const
{
    return new DigestsContent(client(), context.parent);
}

PreferencesPlugin::PreferencesPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : AttentionViewPlugin(std::move(client), u"attention-preferences"_qs, u"Preferences"_qs, MaterialIcon("tune"),
                          MaterialIcon("tune"))
{
}

QWidget *PreferencesPlugin::build(const BuildContext &context) const
{
    return new PreferencesContent(client(), context.parent);
}

AvailabilityPlugin::AvailabilityPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : AttentionViewPlugin(std::move(client), u"attention-availability"_qs, u"Availability"_qs,
                          MaterialIcon("event_available"), MaterialIcon("event_available"))
{
}

QWidget *AvailabilityPlugin::build(const BuildContext &context) const
{
    return new AvailabilityContent(client(), context.parent);
}

EscalationPoliciesPlugin::EscalationPoliciesPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : AttentionViewPlugin(std::move(client), u"attention-escalation"_qs, u"Escalation"_qs,
                          MaterialIcon("stacked_line_chart"), MaterialIcon("stacked_line_chart"))
{
}

QWidget *EscalationPoliciesPlugin::build(const BuildContext &context) const
{
    return new EscalationContent(client(), context.parent);
}

RecipientsPlugin::RecipientsPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : AttentionViewPlugin(std::move(client), u"attention-recipients"_qs, u"Recipients"_qs,
                          MaterialIcon("people_outline"), MaterialIcon("people"))
{
}

QWidget *RecipientsPlugin::build(const BuildContext &context) const
{
    return new RecipientsContent(client(), context.providers.readShared(halvo_pluggable_ui::uiContextProvider),
                                 context.parent);
}

AuditPlugin::AuditPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : AttentionViewPlugin(std::move(client), u"attention-audit"_qs, u"Audit Trail"_qs, MaterialIcon("history"),
                          MaterialIcon("history"))
{
}

QWidget *AuditPlugin::build(const BuildContext &context) const
{
    return new AuditContent(client(), context.parent);
}

AttentionAdminArtefactPlugin::AttentionAdminArtefactPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : m_client(std::move(client))
{
}

const halvo_pluggable_ui::UIPlugin *AttentionAdminArtefactPlugin::plugin(const QString &viewId) const
{
    const auto *found = std::find_if(std::begin(kViewIds), std::end(kViewIds),
                                     [&viewId](const char16_t *id) { return viewId == QString::fromUtf16(id); });
    if (found == std::end(kViewIds))
        return nullptr;
    const auto index = std::size_t(found - std::begin(kViewIds));
    std::shared_ptr<halvo_pluggable_ui::UIPlugin> &slot = m_plugins[index];
    if (slot)
        return slot.get();
    switch (index) {
    case 0: slot = std::make_shared<InboxPlugin>(m_client); break;
    case 1: slot = std::make_shared<CriticalAlertsPlugin>(m_client); break;
    case 2: slot = std::make_shared<DigestsPlugin>(m_client); break;
    case 3: slot = std::make_shared<PreferencesPlugin>(m_client); break;
    case 4: slot = std::make_shared<AvailabilityPlugin>(m_client); break;
    case 5: slot = std::make_shared<EscalationPoliciesPlugin>(m_client); break;
    case 6: slot = std::make_shared<RecipientsPlugin>(m_client); break;
    default: slot = std::make_shared<AuditPlugin>(m_client); break;
    }
    return slot.get();
}

int AttentionAdminArtefactPlugin::pluginsMade() const
{
    return int(std::count_if(std::begin(m_plugins), std::end(m_plugins), [](const auto &p) { return bool(p); }));
}

QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> AttentionAdminArtefactPlugin::views() const
{
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> builders;
    for (const char16_t *id : kViewIds) {
        const QString viewId = QString::fromUtf16(id);
        builders.insert(viewId, [this, viewId](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) {
            return plugin(viewId)->build(context);
        });
    }
    return builders;
}

std::shared_ptr<AttentionAdminArtefactPlugin>
AttentionAdminPlugins::asArtefact(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
{
    return std::make_shared<AttentionAdminArtefactPlugin>(std::move(client));
}

} // namespace attention_admin
