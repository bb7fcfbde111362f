#pragma once

#include "platform/net/failure_words.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {
class KeyStore;
class Preferences;
} // namespace platform

namespace halvo_ai_kavra_app {

enum class VoiceMode { conversation, command };
enum class TranscriptionEngine { deepgram, whisper, both };

QString voiceModeName(VoiceMode mode);
QString transcriptionEngineName(TranscriptionEngine engine);
// "command" exactly is the command mode; anything else the conversation.
VoiceMode voiceModeFromName(const QString &name);
// "whisper" and "both"; anything else is deepgram.
TranscriptionEngine transcriptionEngineFromName(const QString &name);

// A storage operation failed: a second `init`, or a key the key store did
// not take (whose words say so).
class StorageError : public platform::WordedError
{
public:
    explicit StorageError(const std::string &detail, platform::Words words = platform::generalFailureWords())
        : platform::WordedError(detail, std::move(words))
    {
    }
};

// The device's own settings: the three keys in the system key store, the
// other values in the preferences, under the same entry names. Keys that an
// earlier installation left in the preferences move into the key store the
// first time they are read.
class StorageService
{
public:
    static constexpr const char *kApiKey = "ai_kavra_api_key";
    static constexpr const char *kClaudeApiKey = "claude_api_key";
    static constexpr const char *kDeepgramApiKey = "deepgram_api_key";
    static constexpr const char *kAgentId = "elevenlabs_agent_id";
    static constexpr const char *kVoiceMode = "voice_mode";
    static constexpr const char *kHandsFree = "hands_free_mode";
    static constexpr const char *kTranscriptionEngine = "transcription_engine";

    StorageService(std::shared_ptr<platform::Preferences> preferences, std::shared_ptr<platform::KeyStore> keyStore);

    // Takes hold of the preferences; once only (a second call throws
    // StorageError), before any other call.
    QCoro::Task<void> init();

    QCoro::Task<std::optional<QString>> getApiKey();
    QCoro::Task<std::optional<QString>> getClaudeApiKey();
    QCoro::Task<std::optional<QString>> getDeepgramApiKey();
    std::optional<QString> getAgentId() const;
    // `unset` while the user has chosen none.
    VoiceMode getVoiceMode(VoiceMode unset = VoiceMode::conversation) const;
    bool getHandsFree() const;
    TranscriptionEngine getTranscriptionEngine() const;

    // Key writes throw StorageError when the key store does not take them.
    QCoro::Task<void> setApiKey(QString value);
    QCoro::Task<void> setClaudeApiKey(QString value);
    QCoro::Task<void> setDeepgramApiKey(QString value);
    QCoro::Task<void> setAgentId(QString value);
    QCoro::Task<void> setVoiceMode(VoiceMode mode);
    QCoro::Task<void> setHandsFree(bool on);
    QCoro::Task<void> setTranscriptionEngine(TranscriptionEngine engine);

private:
    QCoro::Task<std::optional<QString>> readKey(QString entry);
    QCoro::Task<void> writeKey(QString entry, QString value);

    std::shared_ptr<platform::Preferences> m_preferences;
    std::shared_ptr<platform::KeyStore> m_keyStore;
    bool m_initialized = false;
};

} // namespace halvo_ai_kavra_app
