/*
 * Sends audio to a speech-to-text service and pulls the transcript out of its JSON answer.
 * transcribe takes bytes in memory and transcribeFile streams from disk; both refuse when no
 * address is configured, build their request with listenRequest and pass the response through
 * answerOf, which turns transport, status and format failures into SpeechToTextException. They
 * differ in the reading: transcribe accepts an answer without a transcript and returns an empty
 * string, while transcribeFile treats it as a failure.
 */
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"

#include "halvo_base/net/url_builder.h"
#include "halvo_log/services/error_reporter.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toQString;

// Carries two texts: the message becomes what() for logs, the words are meant for display. The
// status stays empty when no HTTP answer was received.
SpeechToTextException::SpeechToTextException(const QString &message, platform::Words words,
                                             std::optional<int> status)
    : std::runtime_error(message.toStdString())
    , platform::WordedFailure(std::move(words))
    , m_status(status)
{
}

SpeechToTextException SpeechToTextException::notConfigured()
{
    return SpeechToTextException(u"speech-to-text service not configured"_qs,
                                 platform::Words(u"Die Spracherkennung ist in dieser Installation nicht eingerichtet."_qs,
                                                 u"Speech-to-text is not set up in this installation."_qs));
}

// Blanks and trailing slashes are removed once, so that paths can be appended to the base address
// as they are.
SpeechToTextClient::SpeechToTextClient(QString baseUrl, std::chrono::milliseconds timeout)
    : m_baseUrl(halvo_base::trimTrailingSlashes(baseUrl.trimmed()))
    , m_timeout(timeout)
    , m_nam(platform::newOwnedNetworkAccess())
{
}

SpeechToTextClient::~SpeechToTextClient() = default;

QNetworkRequest SpeechToTextClient::listenRequest(const QString &model, const QByteArray &contentType,
                                                  const QString &key) const
{
    // With model nova-3 the query reads model=nova-3&smart_format=true&detect_language=true,
    // appended to /v1/listen.
    QNetworkRequest request(halvo_base::buildUrl(
        m_baseUrl, u"/v1/listen"_qs,
        {{u"model"_qs, model}, {u"smart_format"_qs, u"true"_qs}, {u"detect_language"_qs, u"true"_qs}}));
    request.setRawHeader("Authorization", "Token " + key.toUtf8());
    request.setRawHeader("Content-Type", contentType);
    // In milliseconds, and counted by Qt as time without progress; the overall limit of a file's
    // transcription is set separately where it is sent.
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    // The key stays with its host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

Json SpeechToTextClient::answerOf(const platform::HttpResponse &response, const QNetworkRequest &sent)
{
    // Comes first because without an answer there is no status to judge or to put in the
    // exception.
    if (!response.answered()) {
        throw SpeechToTextException(u"speech-to-text request failed: "_qs
                                        + (response.errorString.isEmpty() ? u"no answer"_qs : response.errorString),
                                    platform::responseWords(response, sent));
    }
    if (!response.isSuccess()) {
        // The body is cut to its first 300 bytes to keep a long error page out of the message. The
        // status travels along, which lets a caller tell a 503 from a 401.
        throw SpeechToTextException(u"speech-to-text request failed with status code of %1: %2"_qs.arg(response.status)
                                        .arg(QString::fromUtf8(response.body.left(300))),
                                    platform::responseWords(response, sent), response.status);
    }
    auto answer = halvo_base::parseJson(response.body);
    if (!answer || !answer->is_object())
        throw SpeechToTextException(u"speech-to-text answer is not a JSON object"_qs,
                                    platform::Words(u"Die Antwort der Spracherkennung war nicht lesbar."_qs,
                                                    u"The answer of the speech-to-text service could not be read."_qs),
                                    response.status);
    // Moves the parsed object out of the local optional, which spares a copy of the whole answer.
    return std::move(*answer);
}

QCoro::Task<QString> SpeechToTextClient::transcribe(QByteArray audio, QString key) const
{
    if (!isConfigured())
        throw SpeechToTextException::notConfigured();
    const QNetworkRequest request = listenRequest(u"nova-2"_qs, "audio/mp4", key);
    const platform::HttpResponse response = co_await platform::sendHttp(*m_nam, request, "POST", audio,
                                                                        platform::defaultBounds(platform::CallKind::Upload));
    const Json answer = answerOf(response, request);
    std::optional<QString> language;
    // Yields an empty string when the answer holds no alternatives; the caller has to handle that
    // case. The language is filled in only if the answer names one.
    QString transcript = transcriptOf(answer, &language);
    // Only the detected language is reported, not the transcript.
    if (language) {
        Json extra = Json::object();
        extra["language"] = language->toStdString();
        halvo_log::ErrorReporter::info(u"kavra_app.chat_voice"_qs, u"language_detected"_qs,
                                       u"Deepgram detected language"_qs, extra);
    }
    co_return transcript;
}

QCoro::Task<QString> SpeechToTextClient::transcribeFile(QString path, QString key, QString model,
                                                        QByteArray contentType) const
{
    // Checked before the file is opened, so a missing setup is reported as such even if the path
    // is bad as well.
    if (!isConfigured())
        throw SpeechToTextException::notConfigured();
    // Read as it goes out; an hour of audio never sits in memory.
    QFile file(path);
    // The file object lives in the coroutine's frame, so the pointer given to the send below stays
    // valid while the request is awaited.
    if (!file.open(QIODevice::ReadOnly))
        throw SpeechToTextException(u"cannot read the recording: "_qs + file.errorString(),
                                    platform::Words(u"Die Aufnahme konnte nicht gelesen werden."_qs,
                                                    u"The recording could not be read."_qs));
    const QNetworkRequest request = listenRequest(model, contentType, key);
    // An hour of audio goes out and is transcribed: longer than an upload's
    // usual bound, yet not without one.
    const platform::HttpResponse response = co_await platform::sendHttpDevice(
        *m_nam, request, "POST", &file, platform::defaultBounds(platform::CallKind::Upload).withOverall(kFileTranscriptionLimit));
    // The temporary answer lives until the end of this statement, and the result is a copy of the
    // text, so nothing points into it afterwards.
    const std::optional<QString> transcript = strictTranscriptOf(answerOf(response, request));
    // Tests for a missing transcript, not an empty one: a transcript of "" is returned to the
    // caller as a valid result.
    if (!transcript)
        throw SpeechToTextException(u"speech-to-text answer holds no transcript"_qs,
                                    platform::Words(u"Die Spracherkennung hat keinen Text zurückgegeben."_qs,
                                                    u"The speech-to-text service returned no text."_qs),
                                    response.status);
    co_return *transcript;
}

std::optional<QString> SpeechToTextClient::strictTranscriptOf(const Json &answer)
{
    // results.channels[0].alternatives[0].transcript, each step checked.
    const auto member = [](const Json &object, const char *key) -> const Json * {
        // Each helper returns null instead of throwing, so an answer of an unexpected shape ends
        // as "no transcript". The pointers refer into the answer passed in.
        if (!object.is_object())
            return nullptr;
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    };
    const auto first = [](const Json *list) -> const Json * {
        // A missing list, a value that is not an array and an empty array all give null.
        return list && list->is_array() && !list->empty() ? &list->front() : nullptr;
    };
    // A null at one step carries through the rest: for {"results":{"channels":[]}} the channel is
    // null, then the alternative and the transcript, and the function returns nullopt.
    const Json *results = member(answer, "results");
    const Json *channel = results ? first(member(*results, "channels")) : nullptr;
    const Json *alternative = channel ? first(member(*channel, "alternatives")) : nullptr;
    const Json *transcript = alternative ? member(*alternative, "transcript") : nullptr;
    if (!transcript || !transcript->is_string())
        return std::nullopt;
    return toQString(transcript->get<std::string>());
}

QString SpeechToTextClient::transcriptOf(const Json &answer, std::optional<QString> *language)
{
    const Json results = halvo_base::readObject(answer, "results");
    const Json channels = halvo_base::readArray(results, "channels");
    // Alternatives of all channels are gathered in order, so if the first channel has none, the
    // first one of the next channel is used.
    QList<Json> alternatives;
    for (const Json &channel : channels) {
        for (const Json &alternative : halvo_base::readArray(channel, "alternatives"))
            alternatives.append(alternative);
    }
    // Returns before the language is touched, so no language is given for an answer without
    // alternatives.
    if (alternatives.isEmpty())
        return QString();
    // The language is taken from the first channel, whichever channel supplied the transcript. The
    // pointer may be null when the caller does not want it.
    if (language && !channels.empty())
        *language = halvo_base::readOptionalString(channels.front(), "detected_language");
    return halvo_base::readString(alternatives.constFirst(), "transcript");
}

} // namespace halvo_ai_kavra_app
