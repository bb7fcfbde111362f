#include "platform/net/failure_words.h"

#include "platform/net/api_call.h"

namespace platform {
namespace {

// "30 Sekunden", "einer Minute", "weniger als einer Sekunde".
QString durationWords(std::chrono::milliseconds time)
{
    const qint64 ms = time.count();
    if (ms < 1000)
        return u"weniger als einer Sekunde"_qs;
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds == 1)
        return u"einer Sekunde"_qs;
    if (seconds < 120)
        return u"%1 Sekunden"_qs.arg(seconds);
    const qint64 minutes = (seconds + 30) / 60;
    return u"%1 Minuten"_qs.arg(minutes);
}

} // namespace

WordedFailure::WordedFailure(QString words, bool outcomeUnknown)
    : m_words(std::move(words))
    , m_outcomeUnknown(outcomeUnknown)
{
}

WordedFailure::~WordedFailure() = default;

WordedError::WordedError(const std::string &detail, QString words, bool outcomeUnknown)
    : std::runtime_error(detail)
    , WordedFailure(std::move(words), outcomeUnknown)
{
}

QString generalFailureWords()
{
    return u"Ein unerwarteter Fehler ist aufgetreten."_qs;
}

QString noAnswerWords(std::chrono::milliseconds waited)
{
    if (waited.count() <= 0)
        return u"Der Server hat nicht rechtzeitig geantwortet."_qs;
    return u"Der Server hat in %1 nicht geantwortet."_qs.arg(durationWords(waited));
}

QString statusWords(int status)
{
    switch (status) {
    case 401:
        return u"Die Anmeldung ist abgelaufen oder wurde nicht angenommen."_qs;
    case 403:
        return u"Dafür fehlt die Berechtigung."_qs;
    case 404:
    case 410:
        return u"Das Gesuchte wurde auf dem Server nicht gefunden."_qs;
    case 408:
    case 504:
        return u"Der Server hat nicht rechtzeitig geantwortet."_qs;
    case 409:
        return u"Das passt nicht zum Stand auf dem Server: Es besteht schon oder wurde inzwischen geändert."_qs;
    case 413:
        return u"Die Anfrage war dem Server zu gross."_qs;
    case 429:
        return u"Der Server nimmt gerade zu viele Anfragen an. Bitte gleich noch einmal versuchen."_qs;
    case 502:
    case 503:
        return u"Der Dienst ist gerade nicht erreichbar."_qs;
    default:
        break;
    }
    if (status >= 500)
        return u"Auf dem Server ist ein Fehler aufgetreten."_qs;
    if (status >= 400)
        return u"Der Server hat die Anfrage abgelehnt."_qs;
    return u"Der Server hat unerwartet geantwortet."_qs;
}

bool statusOutcomeUnknown(int status)
{
    // A gateway that gave up waiting for the service behind it (504) or lost
    // it mid-answer (502) may have handed the request on.
    return status == 502 || status == 504;
}

QString transportWords(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return u"Die Verbindung wurde abgelehnt."_qs;
    case QNetworkReply::HostNotFoundError:
        return u"Der Server wurde nicht gefunden."_qs;
    case QNetworkReply::RemoteHostClosedError:
        return u"Der Server hat die Verbindung getrennt."_qs;
    case QNetworkReply::TimeoutError:
        return u"Der Server hat nicht rechtzeitig geantwortet."_qs;
    case QNetworkReply::SslHandshakeFailedError:
        return u"Eine sichere Verbindung zum Server kam nicht zustande."_qs;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return u"Das Netzwerk ist nicht verfügbar."_qs;
    case QNetworkReply::OperationCanceledError:
        return u"Die Anfrage wurde abgebrochen."_qs;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return u"Der Server hat auf eine Adresse umgeleitet, der nicht gefolgt wird."_qs;
    case QNetworkReply::ProtocolInvalidOperationError:
        return u"Die Anfrage konnte nicht gesendet werden."_qs;
    default:
        break;
    }
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::ProxyAuthenticationRequiredError)
        return u"Der Proxy-Server hat die Verbindung nicht hergestellt."_qs;
    return u"Die Verbindung zum Server ist fehlgeschlagen."_qs;
}

QString failureWords(const ApiFailure &failure)
{
    switch (failure.kind) {
    case ApiFailureKind::Refused:
        return u"Die Anfrage wurde nicht gesendet: Der Dienst ist nicht oder nicht sicher eingerichtet."_qs;
    case ApiFailureKind::InvalidAddress:
        return u"Die Adresse des Dienstes ist ungültig."_qs;
    case ApiFailureKind::ConnectTimeout:
        return u"Der Server war in %1 nicht zu erreichen."_qs.arg(durationWords(failure.bound));
    case ApiFailureKind::ReceiveTimeout:
    case ApiFailureKind::OverallTimeout:
        return noAnswerWords(failure.bound);
    case ApiFailureKind::TooLarge:
        return u"Die Antwort des Servers war zu gross."_qs;
    case ApiFailureKind::Status:
        return statusWords(failure.status());
    case ApiFailureKind::Format:
        return u"Der Server hat eine unerwartete Antwort geschickt."_qs;
    case ApiFailureKind::Transport:
        break;
    }
    return transportWords(failure.response.networkError);
}

QString responseWords(const HttpResponse &response)
{
    switch (response.limit) {
    case HttpLimit::Connect:
        return u"Der Server war nicht rechtzeitig zu erreichen."_qs;
    case HttpLimit::Idle:
    case HttpLimit::Overall:
        return noAnswerWords(std::chrono::milliseconds(0));
    case HttpLimit::Size:
        return u"Die Antwort des Servers war zu gross."_qs;
    case HttpLimit::None:
        break;
    }
    if (!response.answered() || response.transportFailed())
        return transportWords(response.networkError);
    return statusWords(response.status);
}

bool outcomeUnknown(const ApiFailure &failure)
{
    switch (failure.kind) {
    case ApiFailureKind::ReceiveTimeout:
    case ApiFailureKind::OverallTimeout:
    case ApiFailureKind::TooLarge:
    case ApiFailureKind::Format:
        return true;
    case ApiFailureKind::Transport:
        // Closed or cut off once the connection stood; a refused or unknown
        // host never took the request.
        return failure.response.networkError == QNetworkReply::RemoteHostClosedError
               || failure.response.networkError == QNetworkReply::TimeoutError
               || failure.response.networkError == QNetworkReply::UnknownNetworkError
               || failure.response.networkError == QNetworkReply::OperationCanceledError;
    case ApiFailureKind::Status:
        return statusOutcomeUnknown(failure.status());
    default:
        return false;
    }
}

QString wordsOf(const std::exception &error)
{
    if (const auto *worded = dynamic_cast<const WordedFailure *>(&error); worded && !worded->words().isEmpty())
        return worded->words();
    return generalFailureWords();
}

QString wordsOf(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return wordsOf(caught);
    } catch (...) {
    }
    return generalFailureWords();
}

bool outcomeUnknown(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const WordedFailure &worded) {
        return worded.outcomeUnknown();
    } catch (...) {
    }
    return false;
}

} // namespace platform
