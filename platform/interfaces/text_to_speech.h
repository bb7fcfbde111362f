#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <vector>

namespace platform {

// The system's speech output, one engine for the whole client. Utterances
// are spoken one at a time; speak() completes when the engine is ready
// again, whether the text was spoken to its end or cut short by stop().
// Rates run from 0 (slowest) over 0.5 (the engine's normal pace) to 1
// (fastest).
class TextToSpeech : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Ready,
        Speaking,
        Paused,
        // The engine failed; the next speak() tries again.
        Error,
        // No speech engine on this system: nothing can be spoken.
        Unavailable,
    };
    Q_ENUM(State)

    using QObject::QObject;
    // Waits that are still open when the engine goes never end.
    ~TextToSpeech() override;

    virtual State state() const = 0;
    bool isAvailable() const { return state() != State::Unavailable; }
    // Why the engine is unavailable or failed last, for the user; empty when
    // it works.
    virtual QString problem() const = 0;

    // False when the engine refuses the setting.
    virtual bool setLanguage(const QString &bcp47) = 0;
    virtual bool setRate(double rate) = 0;

    // True once the text has been spoken or stopped, false when the engine
    // could not speak it (or there is none). A new speak() while one runs
    // ends the earlier one first.
    virtual QCoro::Task<bool> speak(QString text) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;

signals:
    void stateChanged(platform::TextToSpeech::State state);
    // An utterance came to its end: spoken or stopped (`ok`), or failed.
    void utteranceEnded(quint64 utterance, bool ok);

protected:
    // The bookkeeping of implementations: a new utterance's number, its end
    // (once; later ends of the same number are ignored), and the wait for it.
    quint64 beginUtterance();
    void endUtterance(bool ok);
    quint64 currentUtterance() const { return m_utterance; }
    bool utteranceRunning() const { return m_running; }
    QCoro::Task<bool> awaitUtterance(quint64 utterance);

private:
    struct Waiter
    {
        quint64 utterance;
        std::coroutine_handle<> handle;
        bool *result;
    };
    class UtteranceAwaiter;

    quint64 m_utterance = 0;
    bool m_running = false;
    bool m_lastOk = true;
    std::vector<Waiter> m_waiters;
};

} // namespace platform
