#include "halvo_ai_kavra_app/services/speech_to_text_client.h"

#include "halvo_base/net/url_builder.h"
#include "halvo_log/services/error_reporter.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toQString;

SpeechToTextException::SpeechToTextException(const QString &message, std::optional<int> status)
    : std::runtime_error(message.toStdString())
    , m_status(status)
{
}

SpeechToTextClient::SpeechToTextClient(QString baseUrl, std::chrono::milliseconds timeout)
    : m_baseUrl(halvo_base::trimTrailingSlashes(baseUrl.trimmed()))
    , m_timeout(timeout)
    , m_nam(new QNetworkAccessManager)
{
}

SpeechToTextClient::~SpeechToTextClient() = default;

QCoro::Task<QString> SpeechToTextClient::transcribe(QByteArray audio, QString key) const
{
    if (!isConfigured())
        throw SpeechToTextException(u"speech-to-text service not configured"_qs);
    QNetworkRequest request(halvo_base::buildUrl(
        m_baseUrl, u"/v1/listen"_qs,
        {{u"model"_qs, u"nova-2"_qs}, {u"smart_format"_qs, u"true"_qs}, {u"detect_language"_qs, u"true"_qs}}));
    request.setRawHeader("Authorization", "Token " + key.toUtf8());
    request.setRawHeader("Content-Type", "audio/mp4");
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));

    const platform::HttpResponse response = co_await platform::sendHttp(*m_nam, request, "POST", audio);
    if (!response.answered()) {
        throw SpeechToTextException(u"speech-to-text request failed: "_qs
                                    + (response.errorString.isEmpty() ? u"no answer"_qs : response.errorString));
    }
    if (!response.isSuccess()) {
        throw SpeechToTextException(u"speech-to-text request failed with status code of %1: %2"_qs.arg(response.status)
                                        .arg(QString::fromUtf8(response.body.left(300))),
                                    response.status);
    }
    const auto answer = halvo_base::parseJson(response.body);
    if (!answer || !answer->is_object())
        throw SpeechToTextException(u"speech-to-text answer is not a JSON object"_qs, response.status);
    std::optional<QString> language;
    QString transcript = transcriptOf(*answer, &language);
    if (language) {
        Json extra = Json::object();
        extra["language"] = language->toStdString();
        halvo_log::ErrorReporter::info(u"kavra_app.chat_voice"_qs, u"language_detected"_qs,
                                       u"Deepgram detected language"_qs, extra);
    }
    co_return transcript;
}

QString SpeechToTextClient::transcriptOf(const Json &answer, std::optional<QString> *language)
{
    const Json results = halvo_base::readObject(answer, "results");
    const Json channels = halvo_base::readArray(results, "channels");
    QList<Json> alternatives;
    for (const Json &channel : channels) {
        for (const Json &alternative : halvo_base::readArray(channel, "alternatives"))
            alternatives.append(alternative);
    }
    if (alternatives.isEmpty())
        return QString();
    if (language && !channels.empty())
        *language = halvo_base::readOptionalString(channels.front(), "detected_language");
    return halvo_base::readString(alternatives.constFirst(), "transcript");
}

} // namespace halvo_ai_kavra_app
