#include "platform/linux/qt_text_to_speech.h"

#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>

#include <algorithm>

namespace platform {

QtTextToSpeech::QtTextToSpeech(QObject *parent)
    : TextToSpeech(parent)
{
}

QtTextToSpeech::~QtTextToSpeech() = default;

double QtTextToSpeech::engineRate(double rate)
{
    return std::clamp(rate, 0.0, 1.0) * 2.0 - 1.0;
}

bool QtTextToSpeech::ensureEngine() const
{
    if (m_tried)
        return m_engine != nullptr;
    m_tried = true;
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty()) {
        m_problem = QStringLiteral("Keine Sprachausgabe installiert.");
        return false;
    }
    // speech-dispatcher first (it has the desktop's voices), then flite,
    // then whatever else is installed: the first one that starts.
    QStringList order;
    for (const char *preferred : {"speechd", "flite"}) {
        if (engines.contains(QLatin1String(preferred)))
            order.append(QLatin1String(preferred));
    }
    for (const QString &name : engines) {
        if (!order.contains(name))
            order.append(name);
    }
    auto *self = const_cast<QtTextToSpeech *>(this);
    for (const QString &name : order) {
        auto *engine = new QTextToSpeech(name, self);
        if (engine->state() != QTextToSpeech::Error) {
            m_engine = engine;
            break;
        }
        if (m_problem.isEmpty())
            m_problem = engine->errorString();
        delete engine;
    }
    if (!m_engine) {
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("Die Sprachausgabe startet nicht.");
        return false;
    }
    m_problem.clear();
    connect(m_engine, &QTextToSpeech::stateChanged, self,
            [self](QTextToSpeech::State state) { self->onEngineState(int(state)); });
    return true;
}

TextToSpeech::State QtTextToSpeech::state() const
{
    if (!ensureEngine())
        return State::Unavailable;
    switch (m_engine->state()) {
    case QTextToSpeech::Ready:
        return State::Ready;
    case QTextToSpeech::Speaking:
        return State::Speaking;
    case QTextToSpeech::Paused:
        return State::Paused;
    case QTextToSpeech::Error:
        break;
    }
    return State::Error;
}

QString QtTextToSpeech::problem() const
{
    if (!ensureEngine())
        return m_problem;
    return m_engine->state() == QTextToSpeech::Error ? m_engine->errorString() : QString();
}

bool QtTextToSpeech::setLanguage(const QString &bcp47)
{
    if (!ensureEngine())
        return false;
    const QLocale wanted(bcp47);
    const QList<QLocale> locales = m_engine->availableLocales();
    if (!locales.isEmpty() && !locales.contains(wanted)) {
        // A voice of the same language from another country will do.
        const auto same = std::find_if(locales.begin(), locales.end(),
                                       [&](const QLocale &l) { return l.language() == wanted.language(); });
        if (same == locales.end())
            return false;
        m_engine->setLocale(*same);
        return true;
    }
    m_engine->setLocale(wanted);
    return true;
}

bool QtTextToSpeech::setRate(double rate)
{
    if (!ensureEngine())
        return false;
    m_engine->setRate(engineRate(rate));
    return true;
}

QCoro::Task<bool> QtTextToSpeech::speak(QString text)
{
    if (!ensureEngine())
        co_return false;
    if (utteranceRunning())
        stop();
    const quint64 utterance = beginUtterance();
    m_started = false;
    if (text.trimmed().isEmpty()) {
        endUtterance(true);
        co_return true;
    }
    m_engine->say(text);
    co_return co_await awaitUtterance(utterance);
}

void QtTextToSpeech::onEngineState(int state)
{
    emit stateChanged(this->state());
    if (!utteranceRunning())
        return;
    switch (QTextToSpeech::State(state)) {
    case QTextToSpeech::Speaking:
        m_started = true;
        break;
    case QTextToSpeech::Ready:
        // A late "ready" of an earlier, stopped utterance comes before the
        // new one starts speaking.
        if (m_started)
            endUtterance(true);
        break;
    case QTextToSpeech::Error:
        endUtterance(false);
        break;
    case QTextToSpeech::Paused:
        break;
    }
}

void QtTextToSpeech::stop()
{
    if (m_engine)
        m_engine->stop();
    endUtterance(true);
}

void QtTextToSpeech::pause()
{
    if (m_engine)
        m_engine->pause();
}

void QtTextToSpeech::resume()
{
    if (m_engine)
        m_engine->resume();
}

} // namespace platform
