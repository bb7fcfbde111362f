#pragma once

#include "halvo_ai_kavra_app/preferences/services/storage_service.h"
#include "halvo_base/json/json_reader.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace halvo_ai_kavra_app {

// Asks the coordinator for the installation's configuration with the given
// operator key; nothing when it cannot be had.
using InstallationConfigFetcher = std::function<QCoro::Task<std::optional<halvo_base::Json>>(QString key)>;

// The device's settings as one immutable value.
struct SettingsState
{
    std::optional<QString> agentId;
    std::optional<QString> apiKey;
    std::optional<QString> claudeApiKey;
    std::optional<QString> deepgramApiKey;
    VoiceMode voiceMode = VoiceMode::conversation;
    bool handsFree = false;
    TranscriptionEngine transcriptionEngine = TranscriptionEngine::deepgram;
    bool configFetched = false;

    bool isConversationConfigured() const;
    bool isCommandConfigured() const;
    bool isCurrentModeConfigured() const;

    // An absent argument keeps the old value.
    SettingsState copyWith(std::optional<QString> agentId = std::nullopt, std::optional<QString> apiKey = std::nullopt,
                           std::optional<QString> claudeApiKey = std::nullopt,
                           std::optional<bool> configFetched = std::nullopt,
                           std::optional<QString> deepgramApiKey = std::nullopt,
                           std::optional<bool> handsFree = std::nullopt,
                           std::optional<TranscriptionEngine> transcriptionEngine = std::nullopt,
                           std::optional<VoiceMode> voiceMode = std::nullopt) const;
};

// Holds the settings and publishes each change. At load, and whenever the
// operator key changes, it asks the coordinator for the installation's
// configuration and takes the voice keys from it. Every setter writes first
// and publishes second: a failed write reaches the caller and changes
// nothing.
class SettingsNotifier final : public QObject
{
    Q_OBJECT
public:
    // `fetchConfig` asks the coordinator (empty when the installation names
    // no fleet address). `defaultOperatorKey` is the installation's.
    SettingsNotifier(std::shared_ptr<StorageService> storage, InstallationConfigFetcher fetchConfig,
                     QString defaultOperatorKey, QObject *parent = nullptr);
    ~SettingsNotifier() override;

    const SettingsState &state() const { return m_state; }
    // The voice mode a load takes while the user has chosen none (the
    // command mode where this system cannot hold a conversation).
    void setUnsetVoiceMode(VoiceMode mode) { m_unsetVoiceMode = mode; }

    QCoro::Task<void> load();
    QCoro::Task<void> setApiKey(QString key);
    QCoro::Task<void> setClaudeApiKey(QString key);
    QCoro::Task<void> setDeepgramApiKey(QString key);
    QCoro::Task<void> setAgentId(QString id);
    QCoro::Task<void> setHandsFree(bool on);
    QCoro::Task<void> setVoiceMode(VoiceMode mode);
    QCoro::Task<void> setTranscriptionEngine(TranscriptionEngine engine);

signals:
    void changed();

private:
    void publish(SettingsState next);
    QCoro::Task<void> fetchConfig(QString key);

    std::shared_ptr<StorageService> m_storage;
    InstallationConfigFetcher m_fetchConfig;
    QString m_defaultOperatorKey;
    VoiceMode m_unsetVoiceMode = VoiceMode::conversation;
    SettingsState m_state;
};

} // namespace halvo_ai_kavra_app
