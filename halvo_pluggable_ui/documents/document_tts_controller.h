#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>

namespace platform {
class TextToSpeech;
}

namespace halvo_pluggable_ui {

// Reads a markdown document aloud, sentence by sentence, in German at the
// engine's normal pace. The position can move back and forth by about 30
// seconds of speech, estimated from the words of the sentences. changed()
// tells the control strip to redraw.
//
// Each read loop remembers the run number it began with; pausing, skipping,
// stopping and a new start change that number, so a loop whose utterance
// ends afterwards leaves the position alone.
class DocumentTtsController : public QObject
{
    Q_OBJECT
public:
    static constexpr int wordsPerMinute = 150;
    static constexpr int skipSeconds = 30;

    explicit DocumentTtsController(std::shared_ptr<platform::TextToSpeech> engine, QObject *parent = nullptr);
    ~DocumentTtsController() override;

    // The speakable sentences of a markdown text: code ticks, heading,
    // quote and bullet marks and emphasis removed; cut after sentence ends
    // and at blank lines.
    static QStringList splitSentences(const QString &markdown);
    static int wordCount(const QString &sentence);

    // Prepares the sentences and reads from the first; a text without any
    // does nothing.
    void start(const QString &markdown);
    void togglePlayPause();
    // Back (negative) or forward by about that many seconds of speech.
    void skip(int seconds);
    void stop();
    // Ends everything for good; nothing is told of changes afterwards.
    void dispose();

    const QStringList &sentences() const { return m_sentences; }
    int sentenceCount() const { return int(m_sentences.size()); }
    int currentIndex() const { return m_index; }
    bool isActive() const { return m_active; }
    bool isPaused() const { return m_paused; }
    double progress() const;
    // Whether the system has a speech engine at all, and if not, why.
    bool engineAvailable() const;
    QString engineProblem() const;

signals:
    void changed();

private:
    QCoro::Task<void> playLoop();
    void startLoop();
    void stopEngine();

    std::shared_ptr<platform::TextToSpeech> m_engine;
    QStringList m_sentences;
    QList<int> m_words;
    int m_index = 0;
    bool m_active = false;
    bool m_paused = false;
    bool m_disposed = false;
    // The reading loop started last; pausing, skipping and stopping cancel it.
    LatestLoad m_loops;
};

} // namespace halvo_pluggable_ui
