#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QString>

#include <memory>
#include <optional>

namespace chat_test_admin {

class ChatTestApiClient;

// The definitions screen: route "/chat-test-definitions".
class TestDefinitionsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit TestDefinitionsPlugin(std::shared_ptr<const ChatTestApiClient> client);
    QString id() const override { return u"chat-test-definitions"_qs; }
    QString displayName() const override { return u"Test Definitions"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<const ChatTestApiClient> m_client;
};

// The runs screen: route "/chat-test-runs".
class TestRunsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit TestRunsPlugin(std::shared_ptr<const ChatTestApiClient> client);
    QString id() const override { return u"chat-test-runs"_qs; }
    QString displayName() const override { return u"Test Runs"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<const ChatTestApiClient> m_client;
};

// The run detail: route "/chat-test-run-detail".
class RunDetailPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit RunDetailPlugin(std::shared_ptr<const ChatTestApiClient> client);
    QString id() const override { return u"chat-test-run-detail"_qs; }
    QString displayName() const override { return u"Run Detail"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<const ChatTestApiClient> m_client;
};

// The text-to-speech cache view: route "/chat-test-tts-cache". The key is
// handed to the view's requests only.
class TtsCachePlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    TtsCachePlugin(QString ttsBaseUrl, QString ttsApiKey);
    QString id() const override { return u"chat-test-tts-cache"_qs; }
    QString displayName() const override { return u"TTS Cache"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    QString m_ttsBaseUrl;
    QString m_ttsApiKey;
};

// The chat-test administration's four views behind the entries of its
// artefact in the navigation snapshot. The definitions, runs and run detail
// plug-ins are made on first use and kept; the TTS cache plug-in exists only
// when both text-to-speech settings are given, else its entry shows a page
// that says so.
class ChatTestAdminArtefactPlugin final : public halvo_pluggable_ui::ArtefactPlugin
{
public:
    ChatTestAdminArtefactPlugin(std::shared_ptr<const ChatTestApiClient> client, std::optional<QString> ttsBaseUrl,
                                std::optional<QString> ttsApiKey);

    QString artefactId() const override { return u"velmora.infrastructure.halvo_chat_test_worker"_qs; }
    // "chat-test-definitions", "chat-test-runs", "chat-test-run-detail" and
    // "chat-test-tts-cache"; a new map on every call.
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views() const override;

    const TtsCachePlugin *ttsCachePlugin() const { return m_ttsCache.get(); }

private:
    const halvo_pluggable_ui::UIPlugin &plugin(const QString &entry) const;

    std::shared_ptr<const ChatTestApiClient> m_client;
    std::shared_ptr<TtsCachePlugin> m_ttsCache;
    mutable std::shared_ptr<TestDefinitionsPlugin> m_definitions;
    mutable std::shared_ptr<TestRunsPlugin> m_runs;
    mutable std::shared_ptr<RunDetailPlugin> m_runDetail;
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
