#include "platform/net/service_error.h"

#include "halvo_base/json/json_reader.h"
#include "halvo_base/text/capped_text.h"

namespace platform {

bool saysNotThere(int status, const QString &body)
{
    if (status != 404)
        return false;
    const auto document = halvo_base::parseJson(body.toUtf8());
    return document && document->is_object();
}

ServiceError::ServiceError(const QString &message, Words words, bool outcomeUnknown)
    : std::runtime_error(message.toStdString())
    , WordedFailure(words.isEmpty() ? generalFailureWords() : std::move(words), outcomeUnknown)
{
}

ServiceStatusError::ServiceStatusError(QStringView typeName, int statusCode, const QString &text, Quote quote,
                                       const QString &reason)
    : ServiceStatusError(typeName.toString() + u'(' + QString::number(statusCode) + QStringLiteral("): ")
                             + (quote == Quote::Capped ? halvo_base::cappedText(text) : text),
                         statusCode, text, reason)
{
}

ServiceStatusError::ServiceStatusError(QString form, int statusCode, const QString &text, const QString &reason)
    : std::runtime_error(form.toStdString())
    , WordedFailure(statusWords(statusCode, reason), statusOutcomeUnknown(statusCode))
    , m_statusCode(statusCode)
    , m_text(text)
    , m_form(std::move(form))
{
}

} // namespace platform
