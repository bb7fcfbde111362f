/*
 * Ties the chat-test screens to their entries in the navigation. Three screens are registered
 * through the base class and share one service client; the text-to-speech cache view is added
 * separately, because it depends on settings that may be absent. The constructor decides once
 * whether that view can exist, and views() adds its entry either way, so the route opens a page in
 * both cases.
 */
#include "chat_test_admin/plugins/chat_test_admin_plugins.h"

#include "chat_test_admin/services/chat_test_api_client.h"
#include "chat_test_admin/views/run_detail_screen.h"
#include "chat_test_admin/views/test_definitions_screen.h"
#include "chat_test_admin/views/test_runs_screen.h"
#include "chat_test_admin/views/tts_cache_view.h"

namespace chat_test_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::EntrySpec;

TtsCachePlugin::TtsCachePlugin(QString ttsBaseUrl, QString ttsApiKey)
    : EntryPlugin(EntrySpec{u"chat-test-tts-cache"_qs, u"TTS Cache"_qs, MaterialIcon("record_voice_over"),
                            MaterialIcon("record_voice_over")})
    , m_ttsBaseUrl(std::move(ttsBaseUrl))
    , m_ttsApiKey(std::move(ttsApiKey))
{
}

// Each call makes a new view, created under the parent widget from the context.
QWidget *TtsCachePlugin::build(const BuildContext &context) const
{
    return new TtsCacheView(m_ttsBaseUrl, m_ttsApiKey, context.parent);
}

// The client is named in three entries of one list, so it must be passed on as it is; moving it
// into the first would leave the others with an empty pointer.
ChatTestAdminArtefactPlugin::ChatTestAdminArtefactPlugin(std::shared_ptr<const ChatTestApiClient> client,
                                                         std::optional<QString> ttsBaseUrl,
                                                         std::optional<QString> ttsApiKey)
    : EntryArtefactPlugin(
          u"velmora.infrastructure.halvo_chat_test_worker"_qs,
          {screenEntry<TestDefinitionsScreen>({u"chat-test-definitions"_qs, u"Test Definitions"_qs,
                                                MaterialIcon("description"), MaterialIcon("description")},
                                               client),
           screenEntry<TestRunsScreen>({u"chat-test-runs"_qs, u"Test Runs"_qs, MaterialIcon("play_circle_outline"),
                                        MaterialIcon("play_circle_filled")},
                                       client),
           screenEntry<RunDetailScreen>(
               {u"chat-test-run-detail"_qs, u"Run Detail"_qs, MaterialIcon("timeline"), MaterialIcon("timeline")},
               client)})
{
    // The test for presence comes before each isEmpty(), since an absent optional must not be
    // dereferenced. If either setting is absent or empty, m_ttsCache stays null.
    if (ttsBaseUrl && !ttsBaseUrl->isEmpty() && ttsApiKey && !ttsApiKey->isEmpty())
        m_ttsCache = std::make_shared<TtsCachePlugin>(*ttsBaseUrl, *ttsApiKey);
}

QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> ChatTestAdminArtefactPlugin::views() const
{
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> builders = EntryArtefactPlugin::views();
    // The builder captures this, so the returned map must not be used after the plug-in is gone.
    // It looks at m_ttsCache when the view is opened, not when the map is made.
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
    // The arguments were taken by value, so they can be moved on without touching the caller's
    // copies.
    return std::make_shared<ChatTestAdminArtefactPlugin>(std::move(client), std::move(ttsBaseUrl),
                                                         std::move(ttsApiKey));
}

} // namespace chat_test_admin
