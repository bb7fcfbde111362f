#pragma once

#include "platform/net/failure_words.h"

#include "halvo_base/json/json_reader.h"
#include "platform/net/http.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace halvo_ai_kavra_app {

// A failed transcription: the status when the service answered, else none.
// Its message is for the log, its words for the user.
class SpeechToTextException : public std::runtime_error, public platform::WordedFailure
{
public:
    SpeechToTextException(const QString &message, platform::Words words, std::optional<int> status = std::nullopt);
    // Speech-to-text is not set up in this installation.
    static SpeechToTextException notConfigured();
    std::optional<int> status() const { return m_status; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    std::optional<int> m_status;
};

// The installation's speech-to-text service: the audio of a dictation goes
// to its listen endpoint with the user's key and the recognised text comes
// back. A request that neither sends nor receives anything for `timeout` is
// given up, so a hung service cannot hold dictation for good.
class SpeechToTextClient
{
public:
    static constexpr std::chrono::seconds kDefaultTimeout{60};
    // The whole exchange of transcribeFile: the upload and the transcription.
    static constexpr std::chrono::minutes kFileTranscriptionLimit{30};

    // An empty base address means the service is not configured.
    explicit SpeechToTextClient(QString baseUrl, std::chrono::milliseconds timeout = kDefaultTimeout);
    ~SpeechToTextClient();

    bool isConfigured() const { return !m_baseUrl.isEmpty(); }
    QString baseUrl() const { return m_baseUrl; }

    // The transcript of MPEG-4 audio, possibly empty. Throws
    // SpeechToTextException when the service is not configured, cannot be
    // reached, answers outside 200 to 299 or with no JSON object.
    QCoro::Task<QString> transcribe(QByteArray audio, QString key) const;

    // The transcript of an audio file, streamed from the disk as it is sent.
    // Unlike `transcribe`, an answer without the first alternative's
    // "transcript" text is a failure (SpeechToTextException).
    QCoro::Task<QString> transcribeFile(QString path, QString key, QString model, QByteArray contentType) const;

    // The first alternative's transcript of an answer ("" when there is
    // none); `language` gets the first channel's detected language.
    static QString transcriptOf(const halvo_base::Json &answer, std::optional<QString> *language = nullptr);

    // The first channel's first alternative's "transcript", or none when the
    // answer has no such text.
    static std::optional<QString> strictTranscriptOf(const halvo_base::Json &answer);

private:
    QNetworkRequest listenRequest(const QString &model, const QByteArray &contentType, const QString &key) const;
    static halvo_base::Json answerOf(const platform::HttpResponse &response, const QNetworkRequest &sent);

    QString m_baseUrl;
    std::chrono::milliseconds m_timeout;
    platform::OwnedNetworkAccess m_nam;
};

} // namespace halvo_ai_kavra_app
