#pragma once

#include <QString>

#include <stdexcept>

namespace halvo_pwd_manager {

// A refusal of the vault service: its HTTP status and its error text.
// what() is the text form "PwdApiException(<status>): <message>".
class PwdApiException : public std::runtime_error
{
public:
    PwdApiException(int statusCode, const QString &message);

    int statusCode() const { return m_statusCode; }
    const QString &message() const { return m_message; }
    QString toString() const { return QString::fromUtf8(what()); }

private:
    int m_statusCode;
    QString m_message;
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
