/*
 * Connects the attention views to the shell as plug-ins that share one service client. The
 * artefact plug-in holds a list of ids, each with a factory; a factory makes the view plug-in, and
 * that plug-in's build method makes the widget for the given context. The client is passed down
 * this chain by shared pointer, so the artefact, the view plug-ins and their factories can each
 * keep it alive. Each id is written twice, in the view plug-in's constructor and in the artefact's
 * list, and the two have to agree.
 */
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

// Hands the id, name and icons to the base class as an entry and keeps only the client, which the
// derived classes reach through client() when they build their widget.
AttentionViewPlugin::AttentionViewPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client, QString id,
                                         QString displayName, MaterialIcon icon, MaterialIcon selectedIcon)
    : EntryPlugin(halvo_pluggable_ui::EntrySpec{std::move(id), std::move(displayName), icon, selectedIcon})
    , m_client(std::move(client))
{
}

// The same icon is given for both states, so selecting the entry does not change its picture;
// "Critical Alerts" and "Recipients" pass two different ones.
InboxPlugin::InboxPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : AttentionViewPlugin(std::move(client), u"attention-inbox"_qs, u"Inbox"_qs, MaterialIcon("inbox"),
                          MaterialIcon("inbox"))
{
}

// Makes a new widget on each call and leaves the plug-in unchanged. The shared UI context is read
// from the context's providers at this moment, so the container has to offer it by then. The
// parent from the context is passed on to the widget.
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
    // Takes the system clock as an argument, like the inbox, so the view itself does not decide
    // where the present time comes from.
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

// The class name and the id differ here: the id is "attention-escalation", without the word
// policies, and lookups go by the id.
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
    // The recipients view gets the UI context because it publishes the selected recipient there.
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

namespace {

// Pairs an id with a factory for one plug-in class. The class is named by the template argument at
// the call, so id and class have to be matched by hand in the list below.
template <typename Plugin>
halvo_pluggable_ui::EntryArtefactPlugin::Entry attentionEntry(
    const char16_t *id, const std::shared_ptr<halvo_attention::HalvoAttentionClient> &client)
{
    // The lambda captures its own copy of the shared pointer, not the reference parameter, so the
    // client outlives the constructor call. No plug-in exists until the factory is called, and
    // each call makes a new one.
    return {QString::fromUtf16(id), [client] { return std::make_shared<Plugin>(client); }};
}

} // namespace

// Each id has to equal the one the named class passes to its base, since the plug-in is looked up
// by this id while its route comes from its own. The client is passed to all eight entries by
// reference and copied into each, so it must not be moved from here.
AttentionAdminArtefactPlugin::AttentionAdminArtefactPlugin(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
    : EntryArtefactPlugin(u"velmora.infrastructure.halvo_attention"_qs,
                          {attentionEntry<InboxPlugin>(u"attention-inbox", client),
                           attentionEntry<CriticalAlertsPlugin>(u"attention-alerts", client),
                           attentionEntry<DigestsPlugin>(u"attention-digests", client),
                           attentionEntry<PreferencesPlugin>(u"attention-preferences", client),
                           attentionEntry<AvailabilityPlugin>(u"attention-availability", client),
                           attentionEntry<EscalationPoliciesPlugin>(u"attention-escalation", client),
                           attentionEntry<RecipientsPlugin>(u"attention-recipients", client),
                           attentionEntry<AuditPlugin>(u"attention-audit", client)})
{
}

std::shared_ptr<AttentionAdminArtefactPlugin>
AttentionAdminPlugins::asArtefact(std::shared_ptr<halvo_attention::HalvoAttentionClient> client)
{
    // Moving the pointer saves one count up and down; the caller's other copies of the client stay
    // valid.
    return std::make_shared<AttentionAdminArtefactPlugin>(std::move(client));
}

} // namespace attention_admin
