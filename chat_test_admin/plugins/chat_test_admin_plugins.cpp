#include "chat_test_admin/plugins/chat_test_admin_plugins.h"

#include "chat_test_admin/services/chat_test_api_client.h"
#include "chat_test_admin/views/run_detail_screen.h"
#include "chat_test_admin/views/test_definitions_screen.h"
#include "chat_test_admin/views/test_runs_screen.h"
#include "chat_test_admin/views/tts_cache_view.h"

namespace chat_test_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

TestDefinitionsPlugin::TestDefinitionsPlugin(std::shared_ptr<const ChatTestApiClient> client)
    : m_client(std::move(client))
{
}

QList<NavigationItem> TestDefinitionsPlugin::navigationItems() const
{
    return {NavigationItem{id(), displayName(), MaterialIcon("description"), MaterialIcon("description"),
                           u"/chat-test-definitions"_qs}};
}

QWidget *TestDefinitionsPlugin::build(const BuildContext &context) const
{
    return new TestDefinitionsScreen(m_client, context.parent);
}

TestRunsPlugin::TestRunsPlugin(std::shared_ptr<const ChatTestApiClient> client)
    : m_client(std::move(client))
{
}

QList<NavigationItem> TestRunsPlugin::navigationItems() const
{
    return {NavigationItem{id(), displayName(), MaterialIcon("play_circle_outline"), MaterialIcon("play_circle_filled"),
                           u"/chat-test-runs"_qs}};
}

QWidget *TestRunsPlugin::build(const BuildContext &context) const
{
    return new TestRunsScreen(m_client, context.parent);
}

RunDetailPlugin::RunDetailPlugin(std::shared_ptr<const ChatTestApiClient> client)
    : m_client(std::move(client))
{
}

QList<NavigationItem> RunDetailPlugin::navigationItems() const
{
    return {NavigationItem{id(), displayName(), MaterialIcon("timeline"), MaterialIcon("timeline"),
                           u"/chat-test-run-detail"_qs}};
}

QWidget *RunDetailPlugin::build(const BuildContext &context) const
{
    return new RunDetailScreen(m_client, context.parent);
}

TtsCachePlugin::TtsCachePlugin(QString ttsBaseUrl, QString ttsApiKey)
    : m_ttsBaseUrl(std::move(ttsBaseUrl))
    , m_ttsApiKey(std::move(ttsApiKey))
{
}

QList<NavigationItem> TtsCachePlugin::navigationItems() const
{
    return {NavigationItem{id(), displayName(), MaterialIcon("record_voice_over"), MaterialIcon("record_voice_over"),
                           u"/chat-test-tts-cache"_qs}};
}

QWidget *TtsCachePlugin::build(const BuildContext &context) const
{
    return new TtsCacheView(m_ttsBaseUrl, m_ttsApiKey, context.parent);
}

ChatTestAdminArtefactPlugin::ChatTestAdminArtefactPlugin(std::shared_ptr<const ChatTestApiClient> client,
                                                         std::optional<QString> ttsBaseUrl,
                                                         std::optional<QString> ttsApiKey)
    : m_client(std::move(client))
{
    if (ttsBaseUrl && !ttsBaseUrl->isEmpty() && ttsApiKey && !ttsApiKey->isEmpty())
        m_ttsCache = std::make_shared<TtsCachePlugin>(*ttsBaseUrl, *ttsApiKey);
}

const halvo_pluggable_ui::UIPlugin &ChatTestAdminArtefactPlugin::plugin(const QString &entry) const
{
    if (entry == u"chat-test-definitions") {
        if (!m_definitions)
            m_definitions = std::make_shared<TestDefinitionsPlugin>(m_client);
        return *m_definitions;
    }
    if (entry == u"chat-test-runs") {
        if (!m_runs)
            m_runs = std::make_shared<TestRunsPlugin>(m_client);
        return *m_runs;
    }
    if (!m_runDetail)
        m_runDetail = std::make_shared<RunDetailPlugin>(m_client);
    return *m_runDetail;
}

QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> ChatTestAdminArtefactPlugin::views() const
{
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> builders;
    for (const QString &entry : {u"chat-test-definitions"_qs, u"chat-test-runs"_qs, u"chat-test-run-detail"_qs}) {
        builders.insert(entry, [this, entry](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) {
            return plugin(entry).build(context);
        });
    }
    builders.insert(u"chat-test-tts-cache"_qs,
                    [this](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) -> QWidget * {
                        if (m_ttsCache)
                            return m_ttsCache->build(context);
                        return makeTtsUnavailablePage(context.parent);
                    });
    return builders;
}

std::shared_ptr<ChatTestAdminArtefactPlugin> ChatTestAdminPlugins::asArtefact(
    std::shared_ptr<const ChatTestApiClient> client, std::optional<QString> ttsBaseUrl, std::optional<QString> ttsApiKey)
{
    return std::make_shared<ChatTestAdminArtefactPlugin>(std::move(client), std::move(ttsBaseUrl),
                                                         std::move(ttsApiKey));
}

} // namespace chat_test_admin
