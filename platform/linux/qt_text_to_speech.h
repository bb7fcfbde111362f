#pragma once

#include "platform/interfaces/text_to_speech.h"

#include <QList>
#include <QLocale>

#include <chrono>
#include <functional>
#include <optional>

class QTextToSpeech;
class QThread;
class QTimer;

namespace platform {

class SpeechEngineWorker;

// Speech through Qt's text-to-speech engines: speech-dispatcher where it
// runs, else flite. The engine is made on first use and lives on a thread of
// its own: making it waits on the speech daemon (seconds, or for ever when
// the daemon never answers), and the UI thread never waits on the engine.
// Until the engine is up the speech counts as ready; the language and rate
// given meanwhile are applied when it is, and speak() waits for it, for the
// start limit at most.
class QtTextToSpeech final : public TextToSpeech
{
    Q_OBJECT
public:
    // Makes the engine, on the speech thread; null with `words` set when
    // none starts: why, in words for the user (an engine's own text goes to
    // the log). The engine it returns is the speech thread's to delete.
    using EngineFactory = std::function<QTextToSpeech *(QString *words)>;

    static constexpr std::chrono::milliseconds kStartLimit{15000};
    // How long leaving waits for the speech thread to end.
    static constexpr std::chrono::milliseconds kShutdownLimit{1000};

    explicit QtTextToSpeech(QObject *parent = nullptr);
    QtTextToSpeech(EngineFactory factory, std::chrono::milliseconds startLimit, QObject *parent = nullptr);
    ~QtTextToSpeech() override;

    State state() const override;
    QString problem() const override;
    bool setLanguage(const QString &bcp47) override;
    bool setRate(double rate) override;
    QCoro::Task<bool> speak(QString text) override;
    void stop() override;
    void pause() override;
    void resume() override;

    // Our rate (0 to 1, 0.5 normal) on Qt's scale (-1 to 1, 0 normal).
    static double engineRate(double rate);
    // The system's engines, speech-dispatcher first, then flite, then any
    // other: the first one that starts.
    static QTextToSpeech *makeSystemEngine(QString *words);

private:
    enum class Phase { NotStarted, Starting, Up, NoEngine, StartTimedOut };

    void start() const;
    // Runs `work` with the engine, on the speech thread.
    void post(std::function<void(QTextToSpeech &)> work);
    void onEngineUp(const QList<QLocale> &locales, int state, const QString &error);
    void onNoEngine(const QString &words);
    static void logEngineError(int state, const QString &error);
    void onStartTimedOut();
    void onEngineState(int state, const QString &error);
    // The engine's locale for `bcp47`, or none when it has no voice for it.
    std::optional<QLocale> engineLocale(const QString &bcp47) const;

    EngineFactory m_factory;
    std::chrono::milliseconds m_startLimit;
    mutable Phase m_phase = Phase::NotStarted;
    QThread *m_thread = nullptr;
    SpeechEngineWorker *m_worker = nullptr;
    QTimer *m_startTimer = nullptr;

    // What the engine reported last.
    QList<QLocale> m_locales;
    int m_engineState = 0;
    // Why there is no engine.
    QString m_problem;

    // Given before the engine was up.
    std::optional<QString> m_language;
    std::optional<double> m_rate;
    // The text of the running utterance while it waits for the engine.
    std::optional<QString> m_pending;
    // The running utterance has been seen speaking.
    bool m_started = false;
};

} // namespace platform
