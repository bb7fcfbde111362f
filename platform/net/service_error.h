#pragma once

#include "platform/net/api_call.h"

#include <QString>
#include <QStringView>

#include <stdexcept>

namespace platform {

// A failure of a service call told in words (no answer, an answer of the
// wrong shape); what() is the message. Each client names its own kinds of
// it, so that callers catch them by type.
class ServiceError : public std::runtime_error
{
public:
    explicit ServiceError(const QString &message);
};

// A service refused a call: its status and its own text. what() and
// toString() are "<TypeName>(<status>): <text>". Each client derives its
// own named type, with the accessor its callers know the text by.
class ServiceStatusError : public std::runtime_error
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
    ServiceStatusError(QStringView typeName, int statusCode, const QString &text, Quote quote = Quote::Whole);
    const QString &text() const { return m_text; }

private:
    ServiceStatusError(QString form, int statusCode, const QString &text);

    int m_statusCode;
    QString m_text;
    QString m_form;
};

// The usual mapping of a failed call onto a client's errors: a refused status
// becomes `StatusError(status, statusText)`, an answer of the wrong shape
// `FormatError("<request> <reason>")`, every other failure (no answer, time,
// size) `TransportError("<request> failed: <reason>")`.
template <typename StatusError, typename FormatError, typename TransportError>
[[noreturn]] void raiseServiceFailure(const ApiFailure &failure, const QString &statusText)
{
    switch (failure.kind) {
    case ApiFailureKind::Status:
        throw StatusError(failure.status(), statusText);
    case ApiFailureKind::Format:
        throw FormatError(failure.request + u' ' + failure.message);
    default:
        throw TransportError(failure.request + QStringLiteral(" failed: ") + failure.message);
    }
}

} // namespace platform
