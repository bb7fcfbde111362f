/*
 * Reads and writes the device's settings in two stores. The three keys pass through `readKey` and
 * `writeKey`, which wait for the key store; the other values go straight to the preferences. Modes
 * and engines are kept as names, with a pair of functions translating each way. `init` comes
 * first: it rejects a missing preferences store, which the later calls use without checking.
 */
#include "halvo_ai_kavra_app/preferences/services/storage_service.h"

#include "platform/interfaces/key_store.h"
#include "platform/interfaces/preferences.h"

namespace halvo_ai_kavra_app {

namespace {

QString entryName(const char *entry)
{
    return QString::fromLatin1(entry);
}

} // namespace

// These names are the stored form. Changing one here without `voiceModeFromName` would make
// earlier choices read as the fallback.
QString voiceModeName(VoiceMode mode)
{
    return mode == VoiceMode::command ? u"command"_qs : u"conversation"_qs;
}

QString transcriptionEngineName(TranscriptionEngine engine)
{
    // Without a default case, compilers can warn when an engine is added but not named here.
    switch (engine) {
    case TranscriptionEngine::whisper:
        return u"whisper"_qs;
    case TranscriptionEngine::both:
        return u"both"_qs;
    case TranscriptionEngine::deepgram:
        break;
    }
    return u"deepgram"_qs;
}

VoiceMode voiceModeFromName(const QString &name)
{
    return name == u"command" ? VoiceMode::command : VoiceMode::conversation;
}

TranscriptionEngine transcriptionEngineFromName(const QString &name)
{
    if (name == u"whisper")
        return TranscriptionEngine::whisper;
    if (name == u"both")
        return TranscriptionEngine::both;
    return TranscriptionEngine::deepgram;
}

// The key store may be null: `readKey` then looks only in the preferences, and `writeKey` throws.
StorageService::StorageService(std::shared_ptr<platform::Preferences> preferences,
                               std::shared_ptr<platform::KeyStore> keyStore)
    : m_preferences(std::move(preferences))
    , m_keyStore(std::move(keyStore))
{
}

QCoro::Task<void> StorageService::init()
{
    // A second load (a retry after a failed one) finds it ready.
    if (m_initialized)
        co_return;
    if (!m_preferences)
        throw StorageError("no preferences store");
    // Set only after the check, so a failed call can be repeated.
    m_initialized = true;
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::readKey(QString entry)
{
    // The stores, not the service: it may go while the key store answers.
    const std::shared_ptr<platform::KeyStore> keyStore = m_keyStore;
    const std::shared_ptr<platform::Preferences> preferences = m_preferences;
    if (keyStore) {
        const platform::KeyStoreRead read = co_await keyStore->read(entry);
        // Any other status, not just a missing entry, leads on to the preferences.
        if (read.status == platform::KeyStoreStatus::Ok)
            co_return read.value;
    }
    // An earlier installation kept keys in the preferences: move them over.
    if (!preferences->contains(entry))
        co_return std::nullopt;
    const QString legacy = preferences->string(entry);
    // The old copy is removed only once the key store has confirmed the write. Otherwise it stays,
    // is still returned, and the move is tried again at the next read.
    if (keyStore && co_await keyStore->write(entry, legacy) == platform::KeyStoreStatus::Ok)
        preferences->remove(entry);
    co_return legacy;
}

QCoro::Task<void> StorageService::writeKey(QString entry, QString value)
{
    // A missing key store is treated like one that cannot be reached. The key is not put into the
    // preferences instead; the caller gets the error, which names the entry but not the value.
    const platform::KeyStoreStatus status =
        m_keyStore ? co_await m_keyStore->write(entry, value) : platform::KeyStoreStatus::Unavailable;
    if (status != platform::KeyStoreStatus::Ok)
        throw StorageError("the key store did not keep " + entry.toStdString(),
                           {u"Der Schlüsselspeicher des Systems hat den Schlüssel nicht aufbewahrt."_qs,
                            u"The system's key store did not keep the key."_qs});
}

QCoro::Task<std::optional<QString>> StorageService::getApiKey()
{
    return readKey(entryName(kApiKey));
}

QCoro::Task<std::optional<QString>> StorageService::getClaudeApiKey()
{
    return readKey(entryName(kClaudeApiKey));
}

QCoro::Task<std::optional<QString>> StorageService::getDeepgramApiKey()
{
    return readKey(entryName(kDeepgramApiKey));
}

std::optional<QString> StorageService::getAgentId() const
{
    const QString entry = entryName(kAgentId);
    // Tells an id that was never set from one stored as empty text.
    if (!m_preferences->contains(entry))
        return std::nullopt;
    return m_preferences->string(entry);
}

VoiceMode StorageService::getVoiceMode(VoiceMode unset) const
{
    // `unset` covers only a missing entry. A stored but unknown name, such as "Command" with a
    // capital, gives the conversation mode even when `unset` is the command mode.
    if (!m_preferences->contains(entryName(kVoiceMode)))
        return unset;
    return voiceModeFromName(m_preferences->string(entryName(kVoiceMode)));
}

bool StorageService::getHandsFree() const
{
    return m_preferences->value(entryName(kHandsFree), false).toBool();
}

TranscriptionEngine StorageService::getTranscriptionEngine() const
{
    // Needs no check for the entry, because any text other than "whisper" or "both" means
    // deepgram.
    return transcriptionEngineFromName(m_preferences->string(entryName(kTranscriptionEngine)));
}

QCoro::Task<void> StorageService::setApiKey(QString value)
{
    // Both arguments are passed by value, so they live in the task of `writeKey` and outlast this
    // call.
    return writeKey(entryName(kApiKey), std::move(value));
}

QCoro::Task<void> StorageService::setClaudeApiKey(QString value)
{
    return writeKey(entryName(kClaudeApiKey), std::move(value));
}

QCoro::Task<void> StorageService::setDeepgramApiKey(QString value)
{
    return writeKey(entryName(kDeepgramApiKey), std::move(value));
}

QCoro::Task<void> StorageService::setAgentId(QString value)
{
    // Nothing is awaited, and a QCoro task starts at once, so the value is set by the time the
    // call returns.
    m_preferences->setValue(entryName(kAgentId), value);
    co_return;
}

QCoro::Task<void> StorageService::setVoiceMode(VoiceMode mode)
{
    // Stored by name, not by number, so the order of the enumerators may change without altering
    // stored choices.
    m_preferences->setValue(entryName(kVoiceMode), voiceModeName(mode));
    co_return;
}

QCoro::Task<void> StorageService::setHandsFree(bool on)
{
    m_preferences->setValue(entryName(kHandsFree), on);
    co_return;
}

QCoro::Task<void> StorageService::setTranscriptionEngine(TranscriptionEngine engine)
{
    m_preferences->setValue(entryName(kTranscriptionEngine), transcriptionEngineName(engine));
    co_return;
}

} // namespace halvo_ai_kavra_app
