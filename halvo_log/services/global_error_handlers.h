#pragma once

#include <QString>

#include <exception>

namespace halvo_log {

// Routes uncaught errors to the process-wide reporter (ErrorReporter):
// - framework errors: Qt's warning, critical and fatal messages, through a
//   message handler chained before the one installed until now (level error,
//   source "qt", event "uncaught");
// - platform errors: exceptions that reach std::terminate, and exceptions that
//   escape an event handler or slot when the program dispatches its events
//   through `dispatchReportingErrors` (level fatal, source "platform", event
//   "uncaught").
// Does nothing when there is no reporter; installing twice keeps one set.
void installGlobalErrorHandlers();
// Puts the previous message and terminate handlers back.
void removeGlobalErrorHandlers();
bool globalErrorHandlersInstalled();

// The platform error handler: logs `error` at level fatal when the handlers
// are installed, swallowing any failure of its own, and prints it on standard
// error (the default handling). Answers false: "not handled".
bool reportUncaughtException(const std::exception_ptr &error, const QString &stack = {});
// How many errors reached reportUncaughtException in this process: a failure
// that no code handled (a detached task's, an event handler's). Tests that
// walk the client hold it still.
int uncaughtExceptionsReported();

// The stack of the calling thread, one frame a line, without this function's
// own frames and the `skipFrames` innermost frames of its callers.
QString captureStackTrace(int skipFrames = 0);
// The caller's stack for the "stack" field of a log entry: at most 600
// characters, from the frame that calls this one.
QString stackForReport();

// The top-level event-dispatch hook. A library cannot override
// QCoreApplication::notify, so the program's application class does:
//
//   bool notify(QObject *receiver, QEvent *event) override
//   {
//       return halvo_log::dispatchReportingErrors([&] { return QApplication::notify(receiver, event); });
//   }
//
// An exception escaping an event handler or slot is then reported as a
// platform error and the event counts as not handled, instead of the
// exception unwinding out of the event loop and ending the process.
template <typename Dispatch>
bool dispatchReportingErrors(Dispatch &&dispatch)
{
    try {
        return dispatch();
    } catch (...) {
        return reportUncaughtException(std::current_exception(), captureStackTrace());
    }
}

} // namespace halvo_log
