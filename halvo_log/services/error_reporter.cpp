/*
 * Collects the values of a log entry and passes it to the HalvoLog client on that client's own
 * thread. report, warn and info all end in logWithUser, which adds the user id and either logs
 * directly or queues the call. One reporter per process sits in slot, where init places it and
 * reset removes it. The reportedFailure functions log a failure and also return the text for the
 * screen.
 */
#include "halvo_log/services/error_reporter.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/halvo_log.h"

#include <QThread>

#include <memory>

namespace halvo_log {

using halvo_base::Json;
using halvo_base::toStdString;

namespace {

// Owns the single reporter. The pointer is created on first use, so it does not depend on the
// order in which static objects are initialised.
std::unique_ptr<ErrorReporter> &slot()
{
    static std::unique_ptr<ErrorReporter> reporter;
    return reporter;
}

} // namespace

// With base {"a":1,"b":2} and extra {"b":3,"c":4}, base becomes {"a":1,"b":3,"c":4}. An extra that
// is null or no object changes nothing.
void mergeOnTop(Json &base, const Json &extra)
{
    if (!extra.is_object())
        return;
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base[it.key()] = it.value();
}

ErrorReporter::ErrorReporter(HalvoLog *log, UserIdGetter currentUserId)
    : m_log(log)
    , m_currentUserId(std::move(currentUserId))
{
}

ErrorReporter &ErrorReporter::init(HalvoLog *log, UserIdGetter currentUserId)
{
    // This destroys the previous reporter, so pointers and references to it must not be used
    // afterwards.
    slot().reset(new ErrorReporter(log, std::move(currentUserId)));
    return *slot();
}

ErrorReporter *ErrorReporter::instance()
{
    return slot().get();
}

void ErrorReporter::reset()
{
    slot().reset();
}

HalvoLog *ErrorReporter::log() const
{
    return m_log.data();
}

QString ErrorReporter::currentUserId() const
{
    // Calling an empty std::function would throw. A getter that throws counts as nobody signed in.
    if (!m_currentUserId)
        return {};
    try {
        return m_currentUserId();
    } catch (...) {
        return {};
    }
}

void ErrorReporter::logWithUser(HalvoLogLevel level, const QString &source, const QString &event,
                                const QString &message, Json head, const Json &extra)
{
    // The QPointer turns null when the client is destroyed; later entries are then discarded.
    if (!m_log)
        return;
    try {
        Json values = head.is_object() ? std::move(head) : Json::object();
        // The getter runs on the calling thread, before any hand-over, so it must tolerate calls
        // from every thread that reports.
        const QString userId = currentUserId();
        if (!userId.isEmpty())
            values["user_id"] = toStdString(userId);
        mergeOnTop(values, extra);
        if (QThread::currentThread() == m_log->thread()) {
            m_log->log(level, source, event, message, values);
            return;
        }
        // The client lives on its own thread: hand the entry over.
        QMetaObject::invokeMethod(
            m_log.data(),
            [log = m_log, level, source, event, message, values = std::move(values)] {
                // The lambda holds copies because the caller's references may be gone when the
                // queued call runs.
                if (log)
                    log->log(level, source, event, message, values);
            },
            Qt::QueuedConnection);
    } catch (...) {
        // Reporting never fails towards the caller.
    }
}

void ErrorReporter::report(const CaughtError &error, const std::optional<QString> &stack, const QString &source,
                           const QString &message, const Json &extra)
{
    try {
        Json head = Json::object();
        head["error_type"] = toStdString(error.type);
        head["error"] = toStdString(error.text);
        if (stack)
            head["stack"] = toStdString(*stack);
        logWithUser(HalvoLogLevel::error, source, QStringLiteral("caught"), message, std::move(head), extra);
    } catch (...) {
    }
}

void ErrorReporter::warn(const QString &source, const QString &event, const QString &message, const Json &extra)
{
    if (ErrorReporter *reporter = instance())
        reporter->logWithUser(HalvoLogLevel::warn, source, event, message, Json::object(), extra);
}

void ErrorReporter::info(const QString &source, const QString &event, const QString &message, const Json &extra)
{
    if (ErrorReporter *reporter = instance())
        reporter->logWithUser(HalvoLogLevel::info, source, event, message, Json::object(), extra);
}

QString reportedFailure(const QString &source, const QString &what, platform::Language language)
{
    return reportedFailure(CaughtError::current(), source, what, language);
}

QString reportedFailure(const CaughtError &error, const QString &source, const QString &what,
                        platform::Language language)
{
    // The error's own text goes only to the log; the returned message carries its words. Without a
    // reporter nothing is logged, but the message is still returned.
    ErrorReporter::warn(source, u"failed"_qs, error.text, Json{{"error_type", toStdString(error.type)}});
    return failureMessage(what, error, language);
}

} // namespace halvo_log
