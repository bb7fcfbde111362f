#include "platform/interfaces/text_to_speech.h"

namespace platform {

// Suspends until the utterance ends; resumed from endUtterance(), on the
// spot, so the waiting code sees the state of the moment the utterance
// ended.
class TextToSpeech::UtteranceAwaiter
{
public:
    UtteranceAwaiter(TextToSpeech &speech, quint64 utterance)
        : m_speech(speech)
        , m_utterance(utterance)
    {
    }
    bool await_ready()
    {
        // Ended already (an engine may finish or fail inside say()).
        if (m_utterance != m_speech.m_utterance || !m_speech.m_running) {
            m_result = m_utterance == m_speech.m_utterance ? m_speech.m_lastOk : true;
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_speech.m_waiters.push_back(Waiter{m_utterance, handle, &m_result});
    }
    bool await_resume() const { return m_result; }

private:
    TextToSpeech &m_speech;
    quint64 m_utterance;
    bool m_result = true;
};

TextToSpeech::~TextToSpeech() = default;

quint64 TextToSpeech::beginUtterance()
{
    if (m_running)
        endUtterance(true);
    m_running = true;
    m_lastOk = true;
    return ++m_utterance;
}

void TextToSpeech::endUtterance(bool ok)
{
    if (!m_running)
        return;
    m_running = false;
    m_lastOk = ok;
    const quint64 ended = m_utterance;
    emit utteranceEnded(ended, ok);
    // Resumed code may start the next utterance: take the waiters first.
    std::vector<Waiter> waiters;
    waiters.swap(m_waiters);
    for (const Waiter &waiter : waiters) {
        if (waiter.utterance != ended) {
            m_waiters.push_back(waiter);
            continue;
        }
        *waiter.result = ok;
    }
    for (const Waiter &waiter : waiters) {
        if (waiter.utterance == ended)
            waiter.handle.resume();
    }
}

QCoro::Task<bool> TextToSpeech::awaitUtterance(quint64 utterance)
{
    co_return co_await UtteranceAwaiter(*this, utterance);
}

} // namespace platform
