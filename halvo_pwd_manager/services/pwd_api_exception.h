#pragma once

#include "platform/net/service_error.h"

namespace halvo_pwd_manager {

// A refusal of the vault service: its HTTP status and its error text.
// what() is the text form "PwdApiException(<status>): <message>".
class PwdApiException : public platform::ServiceStatusError
{
public:
    // `reason`: the vault service's reason for the user
    // (platform::serviceReason of its answer).
    PwdApiException(int statusCode, const QString &message, const QString &reason = {})
        : ServiceStatusError(u"PwdApiException", statusCode, message, Quote::Whole, reason)
    {
    }
    const QString &message() const { return text(); }
};

// A write of the vault against a stale version: the server's current
// version and vault text.
class PwdConflictException : public PwdApiException
{
public:
    PwdConflictException(qint64 serverVersion, QString serverData);

    qint64 serverVersion() const { return m_serverVersion; }
    const QString &serverData() const { return m_serverData; }

private:
    qint64 m_serverVersion;
    QString m_serverData;
};

} // namespace halvo_pwd_manager
