/*
 * Cuts a markdown text into sentences and has the speech engine read them one after another from a
 * coroutine. The sentence index is the only position; a word count per sentence lets skip() turn
 * seconds into sentences. A control that interrupts the reading cancels the loop's ticket first
 * and then stops the engine, so the ending utterance cannot advance the index. Resuming or
 * skipping starts a fresh loop at the current index.
 */
#include "halvo_pluggable_ui/documents/document_tts_controller.h"

#include "halvo_log/services/detached_task.h"
#include "platform/interfaces/text_to_speech.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace halvo_pluggable_ui {

DocumentTtsController::DocumentTtsController(std::shared_ptr<platform::TextToSpeech> engine, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
{
}

DocumentTtsController::~DocumentTtsController()
{
    if (!m_disposed)
        dispose();
}

// Marks go before the cut, since in "**One.** Two!" the stars would separate the full stop from
// the space that the cut looks for. "# Title", a blank line and that text give "Title", "One." and
// "Two!".
QStringList DocumentTtsController::splitSentences(const QString &markdown)
{
    static const QRegularExpression ticks(u"`{1,3}"_qs);
    static const QRegularExpression lineMarks(u"^[#>*\\- \\t]+"_qs, QRegularExpression::MultilineOption);
    static const QRegularExpression emphasis(u"[*_]{1,3}"_qs);
    static const QRegularExpression breaks(u"(?<=[.!?…])\\s+|\\n{2,}"_qs);

    QString text = markdown;
    text.replace(ticks, u" "_qs);
    text.replace(lineMarks, u" "_qs);
    text.remove(emphasis);
    QStringList sentences;
    for (const QString &piece : text.split(breaks)) {
        const QString sentence = piece.trimmed();
        if (!sentence.isEmpty())
            sentences.append(sentence);
    }
    return sentences;
}

int DocumentTtsController::wordCount(const QString &sentence)
{
    static const QRegularExpression space(u"\\s+"_qs);
    const QString trimmed = sentence.trimmed();
    // Splitting an empty string gives one empty piece, which would count as a word.
    return trimmed.isEmpty() ? 0 : int(trimmed.split(space).size());
}

double DocumentTtsController::progress() const
{
    if (m_sentences.isEmpty())
        return 0;
    // Counts finished sentences: reading the last of four shows 0.75. It reaches 1 only in the
    // changed() sent after the last sentence, when the index equals the sentence count, just
    // before stop() resets it.
    return std::clamp(double(m_index) / double(m_sentences.size()), 0.0, 1.0);
}

bool DocumentTtsController::engineAvailable() const
{
    return m_engine && m_engine->isAvailable();
}

QString DocumentTtsController::engineProblem() const
{
    return m_engine ? m_engine->problem() : QString();
}

void DocumentTtsController::start(const QString &markdown)
{
    if (m_disposed)
        return;
    m_sentences = splitSentences(markdown);
    // Runs parallel to the sentences, index by index, as skip() relies on.
    m_words.clear();
    for (const QString &sentence : m_sentences)
        m_words.append(wordCount(sentence));
    m_index = 0;
    m_active = !m_sentences.isEmpty();
    m_paused = false;
    if (!m_active)
        return;
    // Each setting only when the one before took.
    if (m_engine && m_engine->setLanguage(u"de-DE"_qs))
        m_engine->setRate(0.5);
    emit changed();
    startLoop();
}

void DocumentTtsController::startLoop()
{
    halvo_log::runDetached(playLoop());
}

QCoro::Task<void> DocumentTtsController::playLoop()
{
    const LoadTicket loop = m_loops.start(this);
    const std::shared_ptr<platform::TextToSpeech> engine = m_engine;
    // The ticket is tested first, so a loop that was cancelled while it waited reads none of the
    // controller's members.
    auto going = [&] { return loop && m_active && !m_paused && !m_disposed; };
    while (engine && going() && m_index < m_sentences.size()) {
        const bool spoken = co_await engine->speak(m_sentences.at(m_index));
        if (!spoken || !going())
            co_return; // a failed sentence stays current: continuing tries it again
        ++m_index;
        emit changed();
    }
    // Checked again because a slot on the last changed() may have paused or moved the reading;
    // only the current loop may end it.
    if (loop && m_active && m_index >= m_sentences.size())
        stop();
}

void DocumentTtsController::togglePlayPause()
{
    if (!m_active || m_disposed)
        return;
    if (m_paused) {
        m_paused = false;
        emit changed();
        startLoop();
        return;
    }
    // Pausing leaves the index alone, so continuing reads the interrupted sentence again from its
    // start.
    m_paused = true;
    m_loops.cancel();
    stopEngine();
    emit changed();
}

void DocumentTtsController::skip(int seconds)
{
    if (!m_active || m_disposed || m_sentences.isEmpty())
        return;
    // At 150 words a minute, 30 seconds make a budget of 75 words. From index 0 with counts 10,
    // 40, 30 and 20, the steps add 40, 70 and 90, so the position lands on index 3. The words of
    // the sentence being left are not counted.
    const int budget = int(std::lround(std::abs(seconds) / 60.0 * wordsPerMinute));
    const int step = seconds < 0 ? -1 : 1;
    const int last = int(m_sentences.size()) - 1;
    int index = m_index;
    int words = 0;
    while (words < budget && index + step >= 0 && index + step <= last) {
        index += step;
        words += m_words.at(index);
    }
    // The index can stand one past the end when a slot calls this during the last changed(); the
    // clamp brings it back to a real sentence.
    m_index = std::clamp(index, 0, last);
    m_loops.cancel();
    stopEngine();
    emit changed();
    if (!m_paused)
        startLoop();
}

void DocumentTtsController::stop()
{
    const bool wasActive = m_active;
    m_active = false;
    m_paused = false;
    m_index = 0;
    m_loops.cancel();
    // An idle reading must not stop the engine, which may be speaking for another part of the
    // client.
    if (wasActive)
        stopEngine();
    if (!m_disposed)
        emit changed();
}

void DocumentTtsController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so start(), skip() and togglePlayPause() return early from here on. A second
    // call, such as the destructor's after an explicit one, does nothing.
    m_disposed = true;
    m_loops.cancel();
    if (m_active)
        stopEngine();
    disconnect(this, &DocumentTtsController::changed, nullptr, nullptr);
}

void DocumentTtsController::stopEngine()
{
    // Only this reading's speech: the engine is shared by the whole client.
    if (m_engine && m_engine->state() != platform::TextToSpeech::State::Unavailable)
        m_engine->stop();
}

} // namespace halvo_pluggable_ui
