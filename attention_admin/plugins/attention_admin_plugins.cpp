#include "attention_admin/plugins/attention_admin_plugins.h"

#include "attention_admin/views/attention_item_views.h"
#include "attention_admin/views/critical_alerts_view.h"
#include "attention_admin/views/inbox_view.h"
#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/provider_container.h"

#include <QVBoxLayout>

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

QWidget *AttentionPendingViewPlugin::build(const BuildContext &context) const
{
    auto *view = new QWidget(context.parent);
    view->setObjectName(id());
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(new EmptyState(navigationItems().constFirst().icon, displayName(),
                                     u"This view is not available in this version yet."_qs, nullptr, view));
    return view;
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
    const auto pending = [this, &viewId](const char16_t *name, MaterialIcon icon, MaterialIcon selected) {
        return std::make_shared<AttentionPendingViewPlugin>(m_client, viewId, QString::fromUtf16(name), icon,
                                                            selected);
    };
    switch (index) {
    case 0: slot = std::make_shared<InboxPlugin>(m_client); break;
    case 1: slot = std::make_shared<CriticalAlertsPlugin>(m_client); break;
    case 2: slot = pending(u"Digests", MaterialIcon("summarize"), MaterialIcon("summarize")); break;
    case 3: slot = pending(u"Preferences", MaterialIcon("tune"), MaterialIcon("tune")); break;
    case 4: slot = pending(u"Availability", MaterialIcon("event_available"), MaterialIcon("event_available")); break;
    case 5: slot = pending(u"Escalation", MaterialIcon("stacked_line_chart"), MaterialIcon("stacked_line_chart")); break;
    case 6: slot = pending(u"Recipients", MaterialIcon("people_outline"), MaterialIcon("people")); break;
    default: slot = pending(u"Audit Trail", MaterialIcon("history"), MaterialIcon("history")); break;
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
