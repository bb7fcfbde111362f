#pragma once

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"

#include <QString>

#include <memory>
#include <optional>

namespace chat_test_admin {

class ChatTestApiClient;

// The text-to-speech cache view: route "/chat-test-tts-cache". The key is
// handed to the view's requests only.
class TtsCachePlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    TtsCachePlugin(QString ttsBaseUrl, QString ttsApiKey);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    QString m_ttsBaseUrl;
    QString m_ttsApiKey;
};

// The chat-test administration's four views behind the entries of its
// artefact in the navigation snapshot, each opening the route of its name.
// The definitions, runs and run detail plug-ins are made on first use and
// kept; the TTS cache plug-in exists only
// when both text-to-speech settings are given, else its entry shows a page
// that says so.
class ChatTestAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    // The package's pages speak English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    ChatTestAdminArtefactPlugin(std::shared_ptr<const ChatTestApiClient> client, std::optional<QString> ttsBaseUrl,
                                std::optional<QString> ttsApiKey);

    // "chat-test-definitions", "chat-test-runs", "chat-test-run-detail" and
    // "chat-test-tts-cache" (artefact
    // "velmora.infrastructure.halvo_chat_test_worker"); a new map on every call.
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views() const override;

    const TtsCachePlugin *ttsCachePlugin() const { return m_ttsCache.get(); }

private:
    std::shared_ptr<TtsCachePlugin> m_ttsCache;
};

struct ChatTestAdminPlugins
{
    // A new artefact plug-in over the shared client; an empty or missing
    // text-to-speech address or key counts as not configured.
    static std::shared_ptr<ChatTestAdminArtefactPlugin> asArtefact(std::shared_ptr<const ChatTestApiClient> client,
                                                                   std::optional<QString> ttsBaseUrl = std::nullopt,
                                                                   std::optional<QString> ttsApiKey = std::nullopt);
};

} // namespace chat_test_admin
