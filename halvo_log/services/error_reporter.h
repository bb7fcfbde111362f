#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/halvo_log_config.h"
#include "platform/net/failure_words.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace halvo_log {

class HalvoLog;
struct CaughtError;

// Puts the members of `extra` (an object) over those of `base`: a key that
// `base` has keeps its place and takes the new value.
void mergeOnTop(halvo_base::Json &base, const halvo_base::Json &extra);

// The process-wide road for reporting errors and events to the central log.
// It adds the signed-in user's id to every entry, and the error's type, text
// and stack to error reports. Nothing here throws into the caller's path.
// Entries reported on another thread are handed to the log client's thread.
class ErrorReporter final
{
public:
    // The signed-in user's id, or an empty text when nobody is signed in.
    using UserIdGetter = std::function<QString()>;

    // Creates the reporter over `log` (which its creator keeps alive) and makes
    // it the instance; called again, it replaces the previous one.
    static ErrorReporter &init(HalvoLog *log, UserIdGetter currentUserId = {});
    // The process-wide reporter, or null before `init`.
    static ErrorReporter *instance();
    // Removes the instance again (tests, shut-down).
    static void reset();

    // Logs a caught error at level error, event "caught".
    void report(const CaughtError &error, const std::optional<QString> &stack, const QString &source,
                const QString &message, const halvo_base::Json &extra = {});
    // Log an event at level warn or info; nothing before `init`.
    static void warn(const QString &source, const QString &event, const QString &message,
                     const halvo_base::Json &extra = {});
    static void info(const QString &source, const QString &event, const QString &message,
                     const halvo_base::Json &extra = {});

    // Logs at any level with the extra values `head`, then "user_id" (when
    // known), then `extra` merged on top (its keys replace earlier ones).
    void logWithUser(HalvoLogLevel level, const QString &source, const QString &event, const QString &message,
                     halvo_base::Json head, const halvo_base::Json &extra = {});

    HalvoLog *log() const;
    QString currentUserId() const;

private:
    ErrorReporter(HalvoLog *log, UserIdGetter currentUserId);

    QPointer<HalvoLog> m_log;
    UserIdGetter m_currentUserId;
};

// The failure being handled, as a screen tells it: logs it (level warn,
// `source`, event "failed", its type and text) and gives `what` failed
// followed by its words (failureMessage). Call inside a catch block.
// `language`: that of the screen that shows the text.
QString reportedFailure(const QString &source, const QString &what = {},
                        platform::Language language = platform::Language::german);
// The same for a failure caught earlier.
QString reportedFailure(const CaughtError &error, const QString &source, const QString &what = {},
                        platform::Language language = platform::Language::german);

} // namespace halvo_log
