#include "platform/interfaces/text_to_speech.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace platform {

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
    emit utteranceEnded(m_utterance, ok);
}

QCoro::Task<bool> TextToSpeech::awaitUtterance(quint64 utterance)
{
    // Ended already (an engine may finish or fail inside say()).
    if (utterance != m_utterance || !m_running)
        co_return utterance == m_utterance ? m_lastOk : true;
    QPointer<TextToSpeech> self(this);
    while (true) {
        const auto [ended, ok] = co_await qCoro(this, &TextToSpeech::utteranceEnded);
        if (!self)
            co_return false;
        if (ended == utterance)
            co_return ok;
        if (ended > utterance)
            co_return true;
    }
}

} // namespace platform
