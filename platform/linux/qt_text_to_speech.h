#pragma once

#include "platform/interfaces/text_to_speech.h"

#include <QPointer>

class QTextToSpeech;

namespace platform {

// Speech through Qt's text-to-speech engines: speech-dispatcher where it
// runs, else flite. The engine is loaded on first use.
class QtTextToSpeech final : public TextToSpeech
{
    Q_OBJECT
public:
    explicit QtTextToSpeech(QObject *parent = nullptr);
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

private:
    bool ensureEngine() const;
    void onEngineState(int state);

    mutable QTextToSpeech *m_engine = nullptr;
    mutable bool m_tried = false;
    mutable QString m_problem;
    // The running utterance has been seen speaking.
    bool m_started = false;
};

} // namespace platform
