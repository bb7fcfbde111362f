#pragma once

#include "platform/net/api_call.h"
#include "platform/net/failure_words.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>
#include <type_traits>

namespace platform {

// A failure of a service call (no answer, an answer of the wrong shape);
// what() is the message for the log, words() what the user reads (the
// general words when none are given). Each client names its own kinds of
// it, so that callers catch them by type.
class ServiceError : public std::runtime_error, public WordedFailure
{
public:
    explicit ServiceError(const QString &message, Words words = {}, bool outcomeUnknown = false);
};

// A service refused a call: its status and its own text. what() and
// toString() are "<TypeName>(<status>): <text>"; its words are those of the
// status, with the service's reason as the request layer found it
// (ApiFailure::reason, refusalReason: never read from the text alone, which
// may repeat what the request carried). Each client derives its own named
// type, with the accessor its callers know the text by.
// Whether an answer of `status` with `body` is the service's own word that
// what was asked for is not there: a 404 whose body reads as a JSON object. A
// 404 page (of a proxy, of a route that is missing, "{404} page not found" as
// text) is a failure like any other.
bool saysNotThere(int status, const QString &body);

class ServiceStatusError : public std::runtime_error, public WordedFailure
{
public:
    // How much of the server's text the text form quotes. `Capped` for
    // services that may echo the request, secrets included: the text form
    // goes into logs and copyable error details (the text itself stays
    // whole for the caller).
    enum class Quote { Whole, Capped };

    int statusCode() const { return m_statusCode; }
    QString toString() const { return m_form; }

protected:
    // `reason`: the service's reason for the user (ApiFailure::reason, or
    // refusalReason with the request that was sent); none when empty.
    ServiceStatusError(QStringView typeName, int statusCode, const QString &text, Quote quote,
                       const QString &reason);
    const QString &text() const { return m_text; }

private:
    ServiceStatusError(QString form, int statusCode, const QString &text, const QString &reason);

    int m_statusCode;
    QString m_text;
    QString m_form;
};

// The usual mapping of a failed call onto a client's errors: a refused status
// becomes `StatusError(status, statusText, reason)`, an answer of the wrong shape
// `FormatError("<request> <reason>")`, every other failure (no answer, time,
// size) `TransportError("<request> failed: <reason>")`; each with the
// failure's words.
template <typename StatusError, typename FormatError, typename TransportError>
[[noreturn]] void raiseServiceFailure(const ApiFailure &failure, const QString &statusText)
{
    switch (failure.kind) {
    case ApiFailureKind::Status:
        // The client is handed the service's reason beside its text, as the
        // request layer found it: without the request's own values.
        throw StatusError(failure.status(), statusText, failure.reason);
    case ApiFailureKind::Format:
        if constexpr (std::is_constructible_v<FormatError, QString, QString, bool>)
            throw FormatError(failure.request + u' ' + failure.message, failureWords(failure), outcomeUnknown(failure));
        else
            throw FormatError(failure.request + u' ' + failure.message);
    default:
        throw TransportError(failure.request + QStringLiteral(" failed: ") + failure.message, failureWords(failure),
                             outcomeUnknown(failure));
    }
}

} // namespace platform
