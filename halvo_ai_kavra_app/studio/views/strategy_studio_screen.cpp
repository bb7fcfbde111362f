/*
 * Provides two ways into the studio, each a page with a navigator of its own. Both ask
 * servicesForCurrentKey() for services with a fresh client and fall back to a placeholder page
 * when there is no key. StrategyStudioScreen listens to the settings and swaps its bottom page
 * when the key changes. StudioEntityRoutePage reads the key once, in a coroutine that starts after
 * its constructor has returned.
 */
#include "halvo_ai_kavra_app/studio/views/strategy_studio_screen.h"

#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/studio/views/entity_detail_screen.h"
#include "halvo_ai_kavra_app/studio/views/tenant_picker.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app::studio {

using halvo_pluggable_ui::shellScheme;

std::optional<StudioServices> StudioEnvironment::servicesForCurrentKey() const
{
    // Settings that are gone, a key that was not set and an empty key all count as having no key.
    const std::optional<QString> key = settings ? settings->state().apiKey : std::nullopt;
    if (!key || key->isEmpty())
        return std::nullopt;
    // The client goes into a copy, so the environment itself is left unchanged and each call makes
    // a new client. makeClient, when set, takes the place of the plain constructor.
    StudioServices out = services;
    out.client = makeClient ? makeClient(fleetApiUrl, *key)
                            : std::make_shared<const kavra_admin::KavraApiClient>(fleetApiUrl, *key);
    return out;
}

QWidget *studioNoApiKey(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(u"studioNoApiKey"_qs);
    auto *column = new QVBoxLayout(holder);
    column->addStretch(1);
    auto *icon = studioIcon(MaterialIcon("warning_amber"), shellScheme().outline, 32, holder);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(u"Zuerst in den Einstellungen den API-Schlüssel hinterlegen."_qs, holder);
    text->setObjectName(u"studioNoApiKeyText"_qs);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(1);
    return holder;
}

halvo_pluggable_ui::RootNavigator *makeStudioNavigator(QWidget *root, QWidget *parent)
{
    auto *navigator = new halvo_pluggable_ui::RootNavigator(parent);
    navigator->setObjectName(u"studioNavigator"_qs);
    // A null root gives an empty navigator. Both pages below use it that way, because their first
    // page depends on the key.
    if (root)
        navigator->pushPage(root); // no way: the studio's own first page, on its route
    return navigator;
}

StrategyStudioScreen::StrategyStudioScreen(StudioEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    setObjectName(u"strategyStudioScreen"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_navigator = makeStudioNavigator(nullptr, this);
    column->addWidget(m_navigator);
    if (m_environment.settings)
        connect(m_environment.settings, &SettingsNotifier::changed, this, &StrategyStudioScreen::rebuild);
    rebuild();
}

void StrategyStudioScreen::rebuild()
{
    const std::optional<QString> key = m_environment.settings ? m_environment.settings->state().apiKey : std::nullopt;
    const QString current = key.value_or(QString());
    // The signal can come without a new key, and rebuilding then would throw away the picker for
    // nothing. m_built is needed because m_key starts out empty: without it, a first run with no
    // key would look unchanged and no placeholder would be made.
    if (m_built && current == m_key)
        return;
    m_built = true;
    m_key = current;
    QWidget *root = nullptr;
    const std::optional<StudioServices> services = m_environment.servicesForCurrentKey();
    m_client = services ? services->client : nullptr;
    root = services ? static_cast<QWidget *>(new TenantPicker(*services, m_environment.services.recent))
                    : studioNoApiKey(nullptr);
    // The first page changes; the pages above it keep their client.
    QWidget *old = m_navigator->count() > 0 ? m_navigator->widget(0) : nullptr;
    // The new page goes in before the old one leaves. With a picker and a detail open, the stack
    // goes from [picker, detail] to [new, picker, detail] and then to [new, detail], so the detail
    // stays open.
    m_navigator->insertWidget(0, root);
    if (old) {
        m_navigator->removeWidget(old);
        halvo_pluggable_ui::retireWidget(old);
    }
    // Brought to the front only when it is the sole page; otherwise the user stays on the page
    // opened above it.
    if (m_navigator->count() == 1)
        m_navigator->setCurrentWidget(root);
}

StudioEntityRoutePage::StudioEntityRoutePage(StudioEnvironment environment, QString type, QString tenant, QString slug,
                                             QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_type(std::move(type))
    , m_tenant(std::move(tenant))
    , m_slug(std::move(slug))
{
    setObjectName(u"studioEntityRoutePage"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_navigator = makeStudioNavigator(nullptr, this);
    column->addWidget(m_navigator);
    // After the shell has activated the plug-in, so that the detail's chat
    // binding comes last.
    QTimer::singleShot(0, this, [this] { halvo_log::runDetached(open()); });
}

QCoro::Task<void> StudioEntityRoutePage::open()
{
    // The wait for the recent entities may outlast the page, so the members may be used after it
    // only once this pointer has been checked.
    QPointer self(this);
    const std::optional<StudioServices> services = m_environment.servicesForCurrentKey();
    if (!services) {
        m_navigator->pushPage(studioNoApiKey(nullptr)); // no way: the route's page without a key
        co_return;
    }
    // The slug stands in as the title when there is no recent-entities service or no recorded
    // visit matches type, tenant and slug.
    QString title = m_slug;
    if (RecentEntitiesService *recent = m_environment.services.recent) {
        const QString key = entityKey(m_type, m_tenant, m_slug);
        for (const RecentEntity &entity : co_await recent->getAll()) {
            if (entity.key() == key) {
                title = entity.title;
                break;
            }
        }
    }
    // Everything below uses members. The loop above touches only locals once it has resumed, so
    // the check can wait until here.
    if (!self)
        co_return;
    // A tenant missing from the table still opens: its identifier serves as its name, and the
    // scheme's primary colour as its colour.
    const StudioTenant *known = findStudioTenant(m_tenant);
    const QColor color = known ? QColor::fromRgba(known->color) : shellScheme().primary;
    auto *detail = new EntityDetailScreen(*services, StudioTenantRef{m_tenant, known ? known->name : m_tenant, color},
                                          m_type, m_slug, title, Json::object());
    m_navigator->pushPage(detail); // no way: the first page of an entity's route
    // Emitted after the push, so a receiver finds the detail already on the navigator. The path
    // without a key does not emit it.
    emit detailShown(detail);
}

} // namespace halvo_ai_kavra_app::studio
