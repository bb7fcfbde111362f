#include "platform/tests/scripted_speech_engine.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QVoice>
#include <QtTextToSpeech/qtexttospeechengine.h>
#include <QtTextToSpeech/qtexttospeechplugin.h>

namespace platform::testing_speech {
namespace {

QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

Heard &record()
{
    static Heard heard;
    return heard;
}

class ScriptedEngine final : public QTextToSpeechEngine
{
public:
    using QTextToSpeechEngine::QTextToSpeechEngine;

    QList<QLocale> availableLocales() const override
    {
        return {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)};
    }
    QList<QVoice> availableVoices() const override { return {}; }
    void say(const QString &text) override
    {
        {
            QMutexLocker guard(&lock());
            record().texts.append(text);
            record().onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        }
        setState(QTextToSpeech::Speaking);
        QTimer::singleShot(5, this, [this] { setState(QTextToSpeech::Ready); });
    }
    void stop(QTextToSpeech::BoundaryHint) override { setState(QTextToSpeech::Ready); }
    void pause(QTextToSpeech::BoundaryHint) override { setState(QTextToSpeech::Paused); }
    void resume() override { setState(QTextToSpeech::Speaking); }
    double rate() const override { return m_rate; }
    bool setRate(double rate) override
    {
        m_rate = rate;
        QMutexLocker guard(&lock());
        record().rate = rate;
        return true;
    }
    double pitch() const override { return 0; }
    bool setPitch(double) override { return true; }
    QLocale locale() const override { return m_locale; }
    bool setLocale(const QLocale &locale) override
    {
        m_locale = locale;
        QMutexLocker guard(&lock());
        record().locale = locale;
        return true;
    }
    double volume() const override { return 1; }
    bool setVolume(double) override { return true; }
    QVoice voice() const override { return {}; }
    bool setVoice(const QVoice &) override { return false; }
    QTextToSpeech::State state() const override { return m_state; }
    QTextToSpeech::ErrorReason errorReason() const override { return QTextToSpeech::ErrorReason::NoError; }
    QString errorString() const override { return {}; }

private:
    void setState(QTextToSpeech::State state)
    {
        if (m_state == state)
            return;
        m_state = state;
        emit stateChanged(state);
    }

    QTextToSpeech::State m_state = QTextToSpeech::Ready;
    QLocale m_locale{QLocale::English, QLocale::UnitedStates};
    double m_rate = 0.0;
};

} // namespace

Heard heard()
{
    QMutexLocker guard(&lock());
    return record();
}

void forget()
{
    QMutexLocker guard(&lock());
    record() = Heard{};
}

} // namespace platform::testing_speech

class ScriptedSpeechPlugin final : public QObject, public QTextToSpeechPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.qt.speech.tts.plugin/6.0" FILE "scripted_speech_engine.json")
    Q_INTERFACES(QTextToSpeechPlugin)

public:
    QTextToSpeechEngine *createTextToSpeechEngine(const QVariantMap &, QObject *parent, QString *) const override
    {
        return new platform::testing_speech::ScriptedEngine(parent);
    }
};

Q_IMPORT_PLUGIN(ScriptedSpeechPlugin)

#include "scripted_speech_engine.moc"
