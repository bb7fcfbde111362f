#include "kavra_admin/services/kavra_api_exception.h"

namespace kavra_admin {

namespace {

QString describe(int statusCode, const QString &body)
{
    return QStringLiteral("KavraApiException(") + QString::number(statusCode) + QStringLiteral("): ") + body;
}

} // namespace

KavraApiException::KavraApiException(int statusCode, const QString &body)
    : std::runtime_error(describe(statusCode, body).toStdString())
    , m_statusCode(statusCode)
    , m_body(body)
{
}

QString KavraApiException::toString() const
{
    return describe(m_statusCode, m_body);
}

KavraApiTransportException::KavraApiTransportException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

KavraApiFormatException::KavraApiFormatException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

} // namespace kavra_admin
