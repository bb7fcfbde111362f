/*
 * Holds the app's settings as one state value, backed by a storage service and completed from the
 * installation's configuration. Loading reads the store, fills in a default operator key if none
 * is there, publishes the result and then asks for the configuration. Setters write to the store
 * first and publish a changed copy of the state afterwards, so a write that throws leaves the
 * published state as it was. Every new state goes out through one publishing step that emits
 * `changed`. The coroutines watch the notifier through a QPointer, since it may be destroyed while
 * they wait.
 */
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"

#include "halvo_log/services/error_reporter.h"

#include <QDebug>
#include <QPointer>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace {

// An unset value and an empty text both count as missing, so saving an empty key makes the mode
// that needs it unconfigured.
bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// A missing field and one of another type, such as null or a number, both give nullopt, so an odd
// answer does not throw here. `object` has to be a JSON object, which the caller checks.
std::optional<QString> optionalString(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

bool SettingsState::isConversationConfigured() const
{
    return present(agentId);
}

bool SettingsState::isCommandConfigured() const
{
    return present(claudeApiKey) && present(apiKey);
}

// Conversation mode needs just the agent id; any other mode needs both the Claude key and the
// operator key.
bool SettingsState::isCurrentModeConfigured() const
{
    return voiceMode == VoiceMode::conversation ? isConversationConfigured() : isCommandConfigured();
}

// nullopt means "keep", so a text cannot be returned to unset through this method, only set to an
// empty one. The arguments go by position: copyWith(nullopt, "k", nullopt, false) changes apiKey
// and configFetched and nothing else.
SettingsState SettingsState::copyWith(std::optional<QString> agentIdArg, std::optional<QString> apiKeyArg,
                                      std::optional<QString> claudeApiKeyArg, std::optional<bool> configFetchedArg,
                                      std::optional<QString> deepgramApiKeyArg, std::optional<bool> handsFreeArg,
                                      std::optional<TranscriptionEngine> engineArg,
                                      std::optional<VoiceMode> voiceModeArg) const
{
    SettingsState next = *this;
    if (agentIdArg)
        next.agentId = agentIdArg;
    if (apiKeyArg)
        next.apiKey = apiKeyArg;
    if (claudeApiKeyArg)
        next.claudeApiKey = claudeApiKeyArg;
    if (configFetchedArg)
        next.configFetched = *configFetchedArg;
    if (deepgramApiKeyArg)
        next.deepgramApiKey = deepgramApiKeyArg;
    if (handsFreeArg)
        next.handsFree = *handsFreeArg;
    if (engineArg)
        next.transcriptionEngine = *engineArg;
    if (voiceModeArg)
        next.voiceMode = *voiceModeArg;
    return next;
}

SettingsNotifier::SettingsNotifier(std::shared_ptr<StorageService> storage, InstallationConfigFetcher fetchConfig,
                                   QString defaultOperatorKey, QObject *parent)
    : QObject(parent)
    , m_storage(std::move(storage))
    , m_fetchConfig(std::move(fetchConfig))
    , m_defaultOperatorKey(std::move(defaultOperatorKey))
{
}

SettingsNotifier::~SettingsNotifier() = default;

void SettingsNotifier::publish(SettingsState next)
{
    // Replaced before the signal, so that slots reading the state see the new values.
    m_state = std::move(next);
    emit changed();
}

QCoro::Task<void> SettingsNotifier::load()
{
    QPointer self(this);
    co_await m_storage->init();
    const std::optional<QString> agentId = m_storage->getAgentId();
    std::optional<QString> apiKey = co_await m_storage->getApiKey();
    if (!self)
        co_return;
    // An empty stored key is treated like a missing one. Without a default key the state simply
    // goes on without an operator key.
    if (!present(apiKey) && !m_defaultOperatorKey.isEmpty()) {
        // Where the key store cannot keep it, the default still serves this run.
        bool stored = true;
        try {
            co_await m_storage->setApiKey(m_defaultOperatorKey);
        } catch (const StorageError &) {
            // Only a StorageError is absorbed; any other exception ends the load before anything
            // is published.
            stored = false;
        }
        if (!self)
            co_return;
        Json extra = Json::object();
        // The report says whether the key was kept, never the key itself.
        extra["stored"] = stored;
        halvo_log::ErrorReporter::warn(u"kavra_app.settings"_qs, u"api_key_healed"_qs,
                                       stored ? u"No operator key was stored; the installation's default key has been persisted"_qs
                                              : u"No operator key was stored; the installation's default key is used (the key store did not keep it)"_qs,
                                       extra);
        apiKey = m_defaultOperatorKey;
    }
    const std::optional<QString> claude = co_await m_storage->getClaudeApiKey();
    const std::optional<QString> deepgram = co_await m_storage->getDeepgramApiKey();
    if (!self)
        co_return;
    SettingsState next;
    next.agentId = agentId;
    next.apiKey = apiKey;
    next.claudeApiKey = claude;
    next.deepgramApiKey = deepgram;
    next.voiceMode = m_storage->getVoiceMode(m_unsetVoiceMode);
    next.handsFree = m_storage->getHandsFree();
    next.transcriptionEngine = m_storage->getTranscriptionEngine();
    next.configFetched = false;
    // Published before the request, so the stored values are usable while the configuration is on
    // its way. A successful fetch leads to a second `changed`, this time with configFetched true.
    publish(std::move(next));
    co_await fetchConfig(apiKey.value_or(QString()));
}

// Asks for the configuration with the given key, writes what it brings to the store and then
// publishes it. Exceptions end here, whether from the request or from a store write, and
// configFetched then stays as it was.
QCoro::Task<void> SettingsNotifier::fetchConfig(QString key)
{
    QPointer self(this);
    if (!m_fetchConfig)
        co_return; // no fleet address: nothing to ask
    try {
        // Logs the length of the key and not its text.
        qDebug().noquote() << u"[Settings] fetching the installation configuration (key of %1 characters)"_qs.arg(key.size());
        const std::optional<Json> answer = co_await m_fetchConfig(key);
        if (!self || !answer || !answer->is_object())
            co_return;
        const std::optional<QString> agentId = optionalString(*answer, "elevenlabs_agent_id");
        const std::optional<QString> claude = optionalString(*answer, "claude_api_key");
        const std::optional<QString> deepgram = optionalString(*answer, "deepgram_api_key");
        // Only non-empty values are written, so a field the answer lacks leaves the stored one
        // untouched.
        if (present(agentId))
            co_await m_storage->setAgentId(*agentId);
        if (present(claude))
            co_await m_storage->setClaudeApiKey(*claude);
        if (present(deepgram))
            co_await m_storage->setDeepgramApiKey(*deepgram);
        if (!self)
            co_return;
        // Copies from the state as it is now, not as it was before the request, so a hands-free
        // change published during the wait survives. An answer with none of the three fields still
        // sets configFetched.
        publish(m_state.copyWith(agentId, std::nullopt, claude, true, deepgram));
    } catch (...) {
        // The stored values stay in force.
    }
}

// The key is taken by value because a reference might dangle after the first wait.
QCoro::Task<void> SettingsNotifier::setApiKey(QString key)
{
    QPointer self(this);
    co_await m_storage->setApiKey(key);
    if (!self)
        co_return;
    // configFetched drops to false because the earlier configuration was not fetched with this
    // key. An empty key is stored and published, but no request follows.
    publish(m_state.copyWith(std::nullopt, key, std::nullopt, false));
    if (!key.isEmpty())
        co_await fetchConfig(key);
}

QCoro::Task<void> SettingsNotifier::setClaudeApiKey(QString key)
{
    QPointer self(this);
    co_await m_storage->setClaudeApiKey(key);
    if (self)
        publish(m_state.copyWith(std::nullopt, std::nullopt, key));
}

QCoro::Task<void> SettingsNotifier::setDeepgramApiKey(QString key)
{
    QPointer self(this);
    co_await m_storage->setDeepgramApiKey(key);
    if (self)
        publish(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, key));
}

// Unlike a new operator key this starts no fetch, but a later configuration with a non-empty agent
// id replaces the value set here.
QCoro::Task<void> SettingsNotifier::setAgentId(QString id)
{
    QPointer self(this);
    co_await m_storage->setAgentId(id);
    if (self)
        publish(m_state.copyWith(id));
}

QCoro::Task<void> SettingsNotifier::setHandsFree(bool on)
{
    QPointer self(this);
    co_await m_storage->setHandsFree(on);
    if (self)
        publish(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, on));
}

// The mode is the eighth argument of copyWith, after seven that keep their fields.
QCoro::Task<void> SettingsNotifier::setVoiceMode(VoiceMode mode)
{
    QPointer self(this);
    co_await m_storage->setVoiceMode(mode);
    if (self)
        publish(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, mode));
}

// The engine is the seventh argument, directly before the voice mode; the two enum types differ,
// so a miscounted nullopt does not pass unnoticed.
QCoro::Task<void> SettingsNotifier::setTranscriptionEngine(TranscriptionEngine engine)
{
    QPointer self(this);
    co_await m_storage->setTranscriptionEngine(engine);
    if (self)
        publish(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 engine));
}

} // namespace halvo_ai_kavra_app
