#include "platform/linux/qt_text_to_speech.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QThread>
#include <QTimer>

#include <QLoggingCategory>

#include <algorithm>

namespace platform {

Q_LOGGING_CATEGORY(lcSpeech, "halvo.speech")

// Owns the engine on the speech thread and reports what it does.
class SpeechEngineWorker final : public QObject
{
    Q_OBJECT
public:
    explicit SpeechEngineWorker(QtTextToSpeech::EngineFactory factory)
        : m_factory(std::move(factory))
    {
    }

    void start()
    {
        QString words;
        m_engine = m_factory(&words);
        if (!m_engine) {
            emit noEngine(words);
            return;
        }
        m_engine->setParent(this);
        connect(m_engine, &QTextToSpeech::stateChanged, this,
                [this](QTextToSpeech::State state) { emit engineState(int(state), m_engine->errorString()); });
        emit engineUp(m_engine->availableLocales(), int(m_engine->state()), m_engine->errorString());
    }

    void run(const std::function<void(QTextToSpeech &)> &work)
    {
        if (m_engine)
            work(*m_engine);
    }

signals:
    void engineUp(const QList<QLocale> &locales, int state, const QString &error);
    void noEngine(const QString &words);
    void engineState(int state, const QString &error);

private:
    QtTextToSpeech::EngineFactory m_factory;
    QTextToSpeech *m_engine = nullptr;
};

QtTextToSpeech::QtTextToSpeech(QObject *parent)
    : QtTextToSpeech(&QtTextToSpeech::makeSystemEngine, kStartLimit, parent)
{
}

QtTextToSpeech::QtTextToSpeech(EngineFactory factory, std::chrono::milliseconds startLimit, QObject *parent)
    : TextToSpeech(parent)
    , m_factory(std::move(factory))
    , m_startLimit(startLimit)
{
}

QtTextToSpeech::~QtTextToSpeech()
{
    if (!m_thread)
        return;
    // The worker and its engine go with the thread's end. An engine that
    // hangs (a speech daemon that never answers) would hold the program
    // open: after a short wait the thread is left to itself. It deletes
    // itself if it ever ends; otherwise the process ends around it. Nothing
    // it still reports reaches this object any more.
    disconnect(m_worker, nullptr, this, nullptr);
    m_thread->quit();
    if (m_thread->wait(QDeadlineTimer(kShutdownLimit)))
        delete m_thread;
    else
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

double QtTextToSpeech::engineRate(double rate)
{
    return std::clamp(rate, 0.0, 1.0) * 2.0 - 1.0;
}

QTextToSpeech *QtTextToSpeech::makeSystemEngine(QString *words)
{
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty()) {
        *words = QStringLiteral("Keine Sprachausgabe installiert.");
        return nullptr;
    }
    // speech-dispatcher first (it has the desktop's voices), then flite,
    // then whatever else is installed.
    QStringList order;
    for (const char *preferred : {"speechd", "flite"}) {
        if (engines.contains(QLatin1String(preferred)))
            order.append(QLatin1String(preferred));
    }
    for (const QString &name : engines) {
        if (!order.contains(name))
            order.append(name);
    }
    for (const QString &name : order) {
        auto *engine = new QTextToSpeech(name);
        if (engine->state() != QTextToSpeech::Error)
            return engine;
        // The engine's own text names its plug-in and daemon: the log's.
        qCWarning(lcSpeech).noquote() << "speech engine" << name << "failed:" << engine->errorString();
        delete engine;
    }
    *words = QStringLiteral("Die Sprachausgabe startet nicht.");
    return nullptr;
}

void QtTextToSpeech::start() const
{
    if (m_phase != Phase::NotStarted)
        return;
    auto *self = const_cast<QtTextToSpeech *>(this);
    self->m_phase = Phase::Starting;
    self->m_thread = new QThread;
    self->m_thread->setObjectName(QStringLiteral("speech"));
    self->m_worker = new SpeechEngineWorker(m_factory);
    m_worker->moveToThread(m_thread);
    // The worker and its engine are deleted on their thread, as it ends.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SpeechEngineWorker::engineUp, self, &QtTextToSpeech::onEngineUp);
    connect(m_worker, &SpeechEngineWorker::noEngine, self, &QtTextToSpeech::onNoEngine);
    connect(m_worker, &SpeechEngineWorker::engineState, self, &QtTextToSpeech::onEngineState);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, &SpeechEngineWorker::start, Qt::QueuedConnection);

    self->m_startTimer = new QTimer(self);
    m_startTimer->setSingleShot(true);
    connect(m_startTimer, &QTimer::timeout, self, &QtTextToSpeech::onStartTimedOut);
    m_startTimer->start(m_startLimit);
}

void QtTextToSpeech::post(std::function<void(QTextToSpeech &)> work)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, work = std::move(work)] { worker->run(work); }, Qt::QueuedConnection);
}

void QtTextToSpeech::onEngineUp(const QList<QLocale> &locales, int state, const QString &error)
{
    // Also after the start limit: a slow daemon may still come.
    const Phase before = m_phase;
    m_phase = Phase::Up;
    m_startTimer->stop();
    m_locales = locales;
    m_engineState = state;
    logEngineError(state, error);
    m_problem.clear();
    if (m_language) {
        if (const std::optional<QLocale> locale = engineLocale(*m_language))
            post([locale = *locale](QTextToSpeech &engine) { engine.setLocale(locale); });
    }
    if (m_rate)
        post([rate = engineRate(*m_rate)](QTextToSpeech &engine) { engine.setRate(rate); });
    if (m_pending) {
        post([text = *m_pending](QTextToSpeech &engine) { engine.say(text); });
        m_pending.reset();
    }
    if (before != Phase::Starting || this->state() != State::Ready)
        emit stateChanged(this->state());
}

void QtTextToSpeech::logEngineError(int state, const QString &error)
{
    if (QTextToSpeech::State(state) == QTextToSpeech::Error)
        qCWarning(lcSpeech).noquote() << "speech engine error:" << error;
}

void QtTextToSpeech::onNoEngine(const QString &words)
{
    m_phase = Phase::NoEngine;
    m_startTimer->stop();
    m_problem = words;
    m_pending.reset();
    emit stateChanged(State::Unavailable);
    endUtterance(false);
}

void QtTextToSpeech::onStartTimedOut()
{
    if (m_phase != Phase::Starting)
        return;
    m_phase = Phase::StartTimedOut;
    m_problem = QStringLiteral("Die Sprachausgabe startet nicht.");
    m_pending.reset();
    emit stateChanged(State::Error);
    endUtterance(false);
}

TextToSpeech::State QtTextToSpeech::state() const
{
    start();
    switch (m_phase) {
    case Phase::NotStarted:
    case Phase::Starting:
        // Nothing known against it yet: features offer speech, and speak()
        // waits for the engine.
        return State::Ready;
    case Phase::NoEngine:
        return State::Unavailable;
    case Phase::StartTimedOut:
        return State::Error;
    case Phase::Up:
        break;
    }
    switch (QTextToSpeech::State(m_engineState)) {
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
    start();
    switch (m_phase) {
    case Phase::NotStarted:
    case Phase::Starting:
        return {};
    case Phase::NoEngine:
    case Phase::StartTimedOut:
        return m_problem;
    case Phase::Up:
        break;
    }
    // The engine's own text went to the log as it came.
    return QTextToSpeech::State(m_engineState) == QTextToSpeech::Error
               ? QStringLiteral("Die Sprachausgabe meldet einen Fehler.")
               : QString();
}

std::optional<QLocale> QtTextToSpeech::engineLocale(const QString &bcp47) const
{
    const QLocale wanted(bcp47);
    if (m_locales.isEmpty() || m_locales.contains(wanted))
        return wanted;
    // A voice of the same language from another country will do.
    const auto same = std::find_if(m_locales.begin(), m_locales.end(),
                                   [&](const QLocale &l) { return l.language() == wanted.language(); });
    if (same == m_locales.end())
        return std::nullopt;
    return *same;
}

bool QtTextToSpeech::setLanguage(const QString &bcp47)
{
    start();
    switch (m_phase) {
    case Phase::NotStarted:
    case Phase::Starting:
        m_language = bcp47;
        return true;
    case Phase::NoEngine:
    case Phase::StartTimedOut:
        return false;
    case Phase::Up:
        break;
    }
    const std::optional<QLocale> locale = engineLocale(bcp47);
    if (!locale)
        return false;
    m_language = bcp47;
    post([locale = *locale](QTextToSpeech &engine) { engine.setLocale(locale); });
    return true;
}

bool QtTextToSpeech::setRate(double rate)
{
    start();
    switch (m_phase) {
    case Phase::NoEngine:
    case Phase::StartTimedOut:
        return false;
    case Phase::NotStarted:
    case Phase::Starting:
    case Phase::Up:
        break;
    }
    m_rate = rate;
    if (m_phase == Phase::Up)
        post([rate = engineRate(rate)](QTextToSpeech &engine) { engine.setRate(rate); });
    return true;
}

QCoro::Task<bool> QtTextToSpeech::speak(QString text)
{
    start();
    if (m_phase == Phase::NoEngine || m_phase == Phase::StartTimedOut)
        co_return false;
    if (utteranceRunning())
        stop();
    const quint64 utterance = beginUtterance();
    m_started = false;
    if (text.trimmed().isEmpty()) {
        endUtterance(true);
        co_return true;
    }
    if (m_phase == Phase::Up)
        post([text](QTextToSpeech &engine) { engine.say(text); });
    else
        m_pending = text;
    co_return co_await awaitUtterance(utterance);
}

void QtTextToSpeech::onEngineState(int state, const QString &error)
{
    m_engineState = state;
    logEngineError(state, error);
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
    m_pending.reset();
    if (m_phase == Phase::Up)
        post([](QTextToSpeech &engine) { engine.stop(); });
    endUtterance(true);
}

void QtTextToSpeech::pause()
{
    if (m_phase == Phase::Up)
        post([](QTextToSpeech &engine) { engine.pause(); });
}

void QtTextToSpeech::resume()
{
    if (m_phase == Phase::Up)
        post([](QTextToSpeech &engine) { engine.resume(); });
}

} // namespace platform

#include "qt_text_to_speech.moc"
