#include "kavra_admin/services/kavra_api_exception.h"

#include "halvo_base/text/capped_text.h"

namespace kavra_admin {

namespace {

// The body is quoted only in part: servers may echo the request, secrets
// included, and this text goes into logs and copyable error details.
QString describe(int statusCode, const QString &body)
{
    return QStringLiteral("KavraApiException(") + QString::number(statusCode) + QStringLiteral("): ")
        + halvo_base::cappedText(body);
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
