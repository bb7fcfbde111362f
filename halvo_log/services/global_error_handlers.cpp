/*
 * Hooks into Qt's message handler and std::terminate and turns what arrives there into log
 * entries. Both paths build the entry's values on the failing thread, then pass the logging to the
 * application's thread through onApplicationThread. The previous handlers are saved on install,
 * called after reporting and put back on removal. g_installed decides whether anything is logged,
 * while reportUncaughtException counts and prints an exception in either case.
 */
#include "halvo_log/services/global_error_handlers.h"

#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace halvo_log {

using halvo_base::Json;
using halvo_base::toStdString;

namespace {

std::atomic<bool> g_installed{false};
QtMessageHandler g_previousMessageHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
// Set while this thread reports, so that a message raised by the reporting
// itself is passed on without being reported again.
thread_local bool t_reporting = false;
// Counts exceptions given to reportUncaughtException, whether or not the handlers are installed;
// Qt messages are not included.
std::atomic<int> g_uncaughtReported{0};

// Runs `work` on the application's thread, where the log client lives:
// at once when already there, otherwise queued.
template <typename Work>
void onApplicationThread(Work &&work)
{
    // Without an application object there is no thread to hand the work to, so it is dropped.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::QueuedConnection);
}

QString messageTypeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("QtDebugMsg");
    case QtInfoMsg:
        return QStringLiteral("QtInfoMsg");
    case QtWarningMsg:
        return QStringLiteral("QtWarningMsg");
    case QtCriticalMsg:
        return QStringLiteral("QtCriticalMsg");
    case QtFatalMsg:
        return QStringLiteral("QtFatalMsg");
    }
    return QStringLiteral("QtMsg");
}

void onFrameworkMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages are only passed on to the previous handler.
    const bool isError = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    if (isError && !t_reporting && g_installed.load()) {
        t_reporting = true;
        try {
            const QString formatted = qFormatLogMessage(type, context, message);
            Json head = Json::object();
            head["error_type"] = toStdString(messageTypeName(type));
            head["error"] = toStdString(message);
            if (context.file) {
                head["stack"] = toStdString(QStringLiteral("%1 (%2:%3)")
                                                .arg(QString::fromUtf8(context.function ? context.function : ""),
                                                     QString::fromUtf8(context.file), QString::number(context.line)));
            }
            head["library"] = context.category ? context.category : "default";
            // The lambda owns its strings, because the context's pointers need not outlive this
            // call.
            onApplicationThread([formatted, head = std::move(head)]() mutable {
                if (ErrorReporter *reporter = ErrorReporter::instance()) {
                    reporter->logWithUser(HalvoLogLevel::error, QStringLiteral("qt"), QStringLiteral("uncaught"),
                                          formatted, std::move(head));
                }
            });
        } catch (...) {
            // A failure while reporting is swallowed.
        }
        // Placed after the catch so that the flag is cleared on failure too; otherwise this thread
        // would report no further messages.
        t_reporting = false;
    }
    // Runs for every message, reported or not, so the usual output is kept.
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
}

[[noreturn]] void onTerminate()
{
    // terminate can also be called with no active exception; then there is nothing to report and
    // only the previous handler runs.
    if (const std::exception_ptr error = std::current_exception())
        reportUncaughtException(error, captureStackTrace());
    if (g_previousTerminate)
        g_previousTerminate();
    // Ends the process when there was no previous handler, or if that one returned, since this
    // function must not return.
    std::abort();
}

} // namespace

void installGlobalErrorHandlers()
{
    // A second installation would save onFrameworkMessage as its own previous handler, and the
    // next message would recurse without end.
    if (!ErrorReporter::instance() || g_installed.load())
        return;
    g_previousMessageHandler = qInstallMessageHandler(onFrameworkMessage);
    g_previousTerminate = std::set_terminate(onTerminate);
    // Set last, so that reporting starts only once both previous handlers are stored.
    g_installed.store(true);
}

void removeGlobalErrorHandlers()
{
    // The exchange lets one call through per installation. A repeated removal would otherwise
    // install the cleared, null handlers.
    if (!g_installed.exchange(false))
        return;
    qInstallMessageHandler(g_previousMessageHandler);
    std::set_terminate(g_previousTerminate);
    g_previousMessageHandler = nullptr;
    g_previousTerminate = nullptr;
}

bool globalErrorHandlersInstalled()
{
    return g_installed.load();
}

int uncaughtExceptionsReported()
{
    return g_uncaughtReported.load();
}

bool reportUncaughtException(const std::exception_ptr &error, const QString &stack)
{
    // Counted first, so the number rises even if reporting fails or is not installed.
    ++g_uncaughtReported;
    const CaughtError caught = CaughtError::fromExceptionPtr(error);
    if (g_installed.load()) {
        try {
            Json head = Json::object();
            head["error_type"] = toStdString(caught.type);
            if (!stack.isEmpty())
                head["stack"] = toStdString(stack);
            // The text is copied, not moved, because the print below still needs it.
            onApplicationThread([text = caught.text, head = std::move(head)]() mutable {
                if (ErrorReporter *reporter = ErrorReporter::instance()) {
                    reporter->logWithUser(HalvoLogLevel::fatal, QStringLiteral("platform"), QStringLiteral("uncaught"),
                                          text, std::move(head));
                }
            });
        } catch (...) {
            // A failure while reporting is swallowed.
        }
    }
    std::fprintf(stderr, "Uncaught exception (%s): %s\n", caught.type.toLocal8Bit().constData(),
                 caught.text.toLocal8Bit().constData());
    // dispatchReportingErrors returns this value as the result of the event.
    return false;
}

QString captureStackTrace(int skipFrames)
{
    // At most 64 frames are recorded; on a deeper stack the outermost ones are missing.
    void *frames[64];
    const int count = backtrace(frames, 64);
    // backtrace_symbols returns one malloc block that holds both the array and its strings, so a
    // single free releases everything. It returns null when it has no memory.
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    if (!symbols)
        return {};
    // With skipFrames 1 and 10 frames recorded, the loop takes frames 2 to 9, giving eight lines.
    // Skipping more frames than there are gives an empty text.
    QStringList lines;
    // Frame 0 is this function.
    for (int i = 1 + skipFrames; i < count; ++i)
        lines.append(QString::fromLocal8Bit(symbols.get()[i]));
    return lines.join(u'\n');
}

QString stackForReport()
{
    // The one skipped frame is this function. Cutting from the left end keeps the innermost
    // frames, and the last line may be cut short.
    return captureStackTrace(1).left(600);
}

} // namespace halvo_log
