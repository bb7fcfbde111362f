/*
 * Turns a failed service call into a sentence for the user, in German and English, and tells
 * whether the request may have taken effect all the same. A failure arrives as an ApiFailure, a
 * plain HttpResponse or a caught exception. The first two are sorted by kind or limit, then by
 * status or Qt network error; an exception gives the words it carries, or a general sentence. A
 * service's own explanation is read from its JSON answer by serviceReason, which drops text that
 * is unreadable or repeats the request, and statusWords appends it for 4xx answers.
 */
#include "platform/net/failure_words.h"

#include "halvo_base/json/json_reader.h"
#include "platform/net/api_call.h"

#include <QRegularExpression>

#include <algorithm>

namespace platform {
namespace {

// "30 Sekunden", "einer Minute", "weniger als einer Sekunde";
// "30 seconds", "a minute", "less than a second".
Words durationWords(std::chrono::milliseconds time)
{
    const qint64 ms = time.count();
    // Zero and negative times end here too, so the rounding below sees at least 1000 ms.
    if (ms < 1000)
        return {u"weniger als einer Sekunde"_qs, u"less than a second"_qs};
    // Rounds to the nearest second: 1499 ms gives 1 and reads "a second", 1500 ms gives 2.
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds == 1)
        return {u"einer Sekunde"_qs, u"a second"_qs};
    // Seconds are kept up to 119, so the minutes below start at 2 and the plural is always right.
    if (seconds < 120)
        return {u"%1 Sekunden"_qs.arg(seconds), u"%1 seconds"_qs.arg(seconds)};
    // Rounds to the nearest minute: 149 s gives 179 / 60 = 2, 150 s gives 180 / 60 = 3.
    const qint64 minutes = (seconds + 30) / 60;
    return {u"%1 Minuten"_qs.arg(minutes), u"%1 minutes"_qs.arg(minutes)};
}

// Both patterns need a %1. The German durations are in the dative ("einer Sekunde"), so a German
// pattern must put %1 after a preposition that takes it, such as "in".
Words withDuration(const Words &pattern, std::chrono::milliseconds time)
{
    const Words duration = durationWords(time);
    return {pattern.german.arg(duration.german), pattern.english.arg(duration.english)};
}

// How much of a service's reason is shown: a line of a message, not a page.
constexpr qsizetype kReasonChars = 160;

// Whether a reason repeats what the request carried or names where it went:
// an address or a path, a query, a credential with its value, a long opaque
// word (a token, a key), or any of the values the request sent (`sent`).
bool revealsTheRequest(const QString &text, const QStringList &sent)
{
    // A slash counts as a path at the start or after a space, quote, bracket, equals sign or
    // colon: "see /v1/items" matches, "and/or" does not.
    static const QRegularExpression address(uR"(://|(?:^|[\s"'(=:])/[\w.~%-]|[?&][\w.%-]+=)"_qs);
    // The credential word alone is harmless: "token expired" passes. It matches once a digit or a
    // run of 16 characters without a space follows anywhere later in the text, as in "token abc1
    // expired".
    static const QRegularExpression credential(
        uR"(\b(?:bearer|token|api[-_ ]?key|secret|password|passwort|authorization|signature|session)\b.*(?:\S*\d\S*|\S{16,}))"_qs,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression opaque(uR"([A-Za-z0-9._~+/=-]{24,})"_qs);
    if (address.match(text).hasMatch() || credential.match(text).hasMatch() || opaque.match(text).hasMatch())
        return true;
    // Values under three characters are skipped, since a query value such as "1" or "de" turns up
    // inside ordinary words and would suppress nearly any reason.
    return std::any_of(sent.begin(), sent.end(), [&](const QString &value) {
        return value.size() >= 3 && text.contains(value, Qt::CaseInsensitive);
    });
}

// Whether a text a service sent is fit to be read as its reason: one line of
// plain words, no markup, no stack trace, no request line. Read with its
// spaces simplified, so that a no-break or other wide space hides none of
// them.
bool readableReason(const QString &text)
{
    // A reference names its character in either case ("&Auml;", "&AMP;"),
    // by number in decimal or hexadecimal ("&#60;", "&#x3C;").
    static const QRegularExpression markup(
        uR"(<\s*/?\s*[A-Za-z!?][^>]*>|&[A-Za-z][A-Za-z0-9]*;|&#\d+;|&#[xX][0-9A-Fa-f]+;)"_qs);
    // Case matters here: the verbs match in capitals, so a sentence with "get" or "delete" in it
    // is not taken for a request line.
    static const QRegularExpression requestLine(
        uR"(\b(?:GET|POST|PUT|PATCH|DELETE|HEAD|OPTIONS|TRACE|CONNECT)\s+\S*/|\bHTTP/\d)"_qs);
    // An exception name needs a prefix to match: "ValueError: bad input" is rejected, while a
    // plain "Error: bad input" passes.
    static const QRegularExpression stackTrace(
        uR"(Traceback \(most recent|\bat\s+[\w$.]+\([\w$.]*\.\w+:\d+\)|\bFile "[^"]+", line \d+|\w+(?:Exception|Error):\s|\b\w+\.(?:py|java|js|ts|go|cs|rb|cpp):\d+|\bsrc/\S+:\d+|0x[0-9a-fA-F]{6,}|\w+(?:::|\.)\w+\(\))"_qs);
    if (text.isEmpty() || text.contains(u'\n') || text.contains(u'\r'))
        return false;
    // Format characters include zero-width ones, which are invisible and could split a word so
    // that the patterns miss it. Characters outside the basic plane pass, as their surrogate
    // halves belong to another category.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return !markup.match(text).hasMatch() && !requestLine.match(text).hasMatch() && !stackTrace.match(text).hasMatch();
}

// The error fields of an answer, in the order they are looked at.
constexpr const char *kReasonFields[] = {"error", "message", "detail", "reason", "error_description"};

// The text of an error field: a string, or an object or list holding one.
QString fieldText(const halvo_base::Json *value, int depth = 0)
{
    if (!value)
        return {};
    if (value->is_string())
        return halvo_base::toQString(value->get<std::string>());
    // Containers are opened at depth 0 and 1, strings still read at depth 2. So {"error":
    // [{"message": "Full"}]} gives "Full", and one more level of nesting gives nothing. This also
    // bounds the recursion on a deeply nested answer.
    if (depth > 1)
        return {};
    // The first element stands for the whole list. The empty check must come first, because
    // front() on an empty array is undefined.
    if (value->is_array())
        return value->empty() ? QString() : fieldText(&value->front(), depth + 1);
    if (value->is_object()) {
        // The order is the preference: the first key that yields text wins, and a key that is
        // absent or holds a number or null is passed over.
        for (const char *key : {"message", "detail", "msg", "reason", "error", "description"}) {
            if (const QString text = fieldText(halvo_base::readField(*value, key), depth + 1); !text.isEmpty())
                return text;
        }
    }
    return {};
}

// `words` followed by a service's reason, on the same line.
Words withReason(Words words, const QString &reason)
{
    // The reason is appended untranslated to both sentences, so the English text may end in a
    // German reason or the other way round.
    if (reason.isEmpty())
        return words;
    words.german += u" Der Dienst nennt als Grund: "_qs + reason;
    words.english += u" The service gives as its reason: "_qs + reason;
    return words;
}

} // namespace

const QString &Words::in(Language language) const
{
    // German is the fallback, so Words with an empty English text still show something.
    if (language == Language::english && !english.isEmpty())
        return english;
    return german;
}

WordedFailure::WordedFailure(Words words, bool outcomeUnknown)
    : m_words(std::move(words))
    , m_outcomeUnknown(outcomeUnknown)
{
}

WordedFailure::~WordedFailure() = default;

// The detail becomes what(), while the words are kept apart for the user; wordsOf never shows
// what().
WordedError::WordedError(const std::string &detail, Words words, bool outcomeUnknown)
    : std::runtime_error(detail)
    , WordedFailure(std::move(words), outcomeUnknown)
{
}

QString serviceReason(const QString &body, const QStringList &sent)
{
    // toUtf8 yields a QByteArray, which selects the overload below rather than calling this one
    // again.
    return serviceReason(body.toUtf8(), sent);
}

QString serviceReason(const QByteArray &body, const QStringList &sent)
{
    const auto document = halvo_base::parseJson(body);
    // An answer that is not a JSON object, such as an HTML error page or a bare string, gives no
    // reason.
    if (!document || !document->is_object())
        return {};
    QString reason;
    for (const char *key : kReasonFields) {
        // Trimming here lets a field of blanks count as empty, so the search goes on. With
        // {"error": true, "message": "Quota used up"} the first field has no text and the second
        // is taken.
        reason = fieldText(halvo_base::readField(*document, key)).trimmed();
        if (!reason.isEmpty())
            break;
    }
    // Must come before simplified(), which turns line breaks into spaces and would let a
    // multi-line text pass as one line.
    if (reason.contains(u'\n') || reason.contains(u'\r'))
        return {};
    reason = reason.simplified();
    // Both checks see the whole text, before it is shortened. After the cut, a value the request
    // sent could be left in part and no longer be recognised.
    if (!readableReason(reason) || revealsTheRequest(reason, sent))
        return {};
    if (reason.size() > kReasonChars) {
        // One place is kept for the ellipsis: 159 characters and "…" make 160.
        qsizetype cut = kReasonChars - 1;
        // If the last character kept is the first half of a surrogate pair, it is dropped as well,
        // so the pair is not split.
        if (reason.at(cut - 1).isHighSurrogate())
            --cut;
        const qsizetype space = reason.lastIndexOf(u' ', cut);
        // Cuts at a word boundary if that keeps more than 80 characters; otherwise the long word
        // is broken, so that the reason does not shrink to a few words.
        if (space > kReasonChars / 2)
            cut = space;
        reason = reason.left(cut).trimmed() + u'…';
    }
    return reason;
}

Words generalFailureWords()
{
    return {u"Ein unerwarteter Fehler ist aufgetreten."_qs, u"An unexpected error occurred."_qs};
}

Words noAnswerWords(std::chrono::milliseconds waited)
{
    // Zero means the waiting time is not known, as when responseWords calls this; the sentence
    // then names no duration.
    if (waited.count() <= 0)
        return {u"Der Server hat nicht rechtzeitig geantwortet."_qs, u"The server did not answer in time."_qs};
    return withDuration({u"Der Server hat in %1 nicht geantwortet."_qs, u"The server did not answer within %1."_qs},
                        waited);
}

namespace {

Words plainStatusWords(int status, bool withReason)
{
    switch (status) {
    case 400:
    case 422:
        // A refused input: the service's reason, where it gives one fit to
        // be shown, says what to change.
        return {u"Der Dienst hat die Eingabe nicht angenommen."_qs, u"The service did not accept the input."_qs};
    case 401:
        return {u"Die Anmeldung ist abgelaufen oder wurde nicht angenommen."_qs,
                u"The sign-in has expired or was not accepted."_qs};
    case 403:
        // A refusal with its reason is not always one of permission (a full
        // quota): the reason says which.
        if (withReason)
            return {u"Der Dienst hat die Anfrage abgelehnt."_qs, u"The service refused the request."_qs};
        return {u"Dafür fehlt die Berechtigung."_qs, u"You are not permitted to do this."_qs};
    case 404:
    case 410:
        return {u"Das Gesuchte wurde auf dem Server nicht gefunden."_qs,
                u"What was asked for was not found on the server."_qs};
    case 408:
    case 504:
        return {u"Der Server hat nicht rechtzeitig geantwortet."_qs, u"The server did not answer in time."_qs};
    case 409:
        return {u"Das passt nicht zum Stand auf dem Server: Es besteht schon oder wurde inzwischen geändert."_qs,
                u"This does not match the state on the server: it already exists or was changed meanwhile."_qs};
    case 413:
        return {u"Die Anfrage war dem Server zu gross."_qs, u"The request was too large for the server."_qs};
    case 429:
        return {u"Der Server nimmt gerade zu viele Anfragen an. Bitte gleich noch einmal versuchen."_qs,
                u"The server is receiving too many requests. Please try again in a moment."_qs};
    case 502:
    case 503:
        return {u"Der Dienst ist gerade nicht erreichbar."_qs, u"The service is not available right now."_qs};
    default:
        break;
    }
    // Reached by codes without a case above: 500 gets this general sentence, while 502, 503 and
    // 504 have their own.
    if (status >= 500)
        return {u"Auf dem Server ist ein Fehler aufgetreten."_qs, u"An error occurred on the server."_qs};
    if (status >= 400)
        return {u"Der Server hat die Anfrage abgelehnt."_qs, u"The server refused the request."_qs};
    return {u"Der Server hat unerwartet geantwortet."_qs, u"The server gave an unexpected answer."_qs};
}

} // namespace

Words statusWords(int status, const QString &reason)
{
    // A refusal's reason is for the user; what a failing server says of
    // itself is not.
    const QString shown = status >= 400 && status < 500 ? reason : QString();
    // The flag follows the reason actually shown: a 403 with a reason reads "refused the request"
    // plus that reason, without one it speaks of missing permission.
    return withReason(plainStatusWords(status, !shown.isEmpty()), shown);
}

bool statusOutcomeUnknown(int status)
{
    // A gateway that gave up waiting for the service behind it (504) or lost
    // it mid-answer (502) may have handed the request on.
    return status == 502 || status == 504;
}

Words transportWords(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return {u"Die Verbindung wurde abgelehnt."_qs, u"The connection was refused."_qs};
    case QNetworkReply::HostNotFoundError:
        return {u"Der Server wurde nicht gefunden."_qs, u"The server was not found."_qs};
    case QNetworkReply::RemoteHostClosedError:
        return {u"Der Server hat die Verbindung getrennt."_qs, u"The server closed the connection."_qs};
    case QNetworkReply::TimeoutError:
        return {u"Der Server hat nicht rechtzeitig geantwortet."_qs, u"The server did not answer in time."_qs};
    case QNetworkReply::SslHandshakeFailedError:
        return {u"Eine sichere Verbindung zum Server kam nicht zustande."_qs,
                u"A secure connection to the server could not be made."_qs};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return {u"Das Netzwerk ist nicht verfügbar."_qs, u"The network is not available."_qs};
    case QNetworkReply::OperationCanceledError:
        return {u"Die Anfrage wurde abgebrochen."_qs, u"The request was cancelled."_qs};
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return {u"Der Server hat auf eine Adresse umgeleitet, der nicht gefolgt wird."_qs,
                u"The server redirected to an address that is not followed."_qs};
    case QNetworkReply::ProtocolInvalidOperationError:
        return {u"Die Anfrage konnte nicht gesendet werden."_qs, u"The request could not be sent."_qs};
    default:
        break;
    }
    // Relies on Qt numbering these proxy errors in one unbroken run. Codes outside it that have no
    // case above get the general sentence below.
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::ProxyAuthenticationRequiredError)
        return {u"Der Proxy-Server hat die Verbindung nicht hergestellt."_qs,
                u"The proxy server did not make the connection."_qs};
    return {u"Die Verbindung zum Server ist fehlgeschlagen."_qs, u"The connection to the server failed."_qs};
}

Words failureWords(const ApiFailure &failure)
{
    switch (failure.kind) {
    case ApiFailureKind::Refused:
        return {u"Die Anfrage wurde nicht gesendet: Der Dienst ist nicht oder nicht sicher eingerichtet."_qs,
                u"The request was not sent: the service is not set up, or not securely."_qs};
    case ApiFailureKind::InvalidAddress:
        return {u"Die Adresse des Dienstes ist ungültig."_qs, u"The address of the service is not valid."_qs};
    case ApiFailureKind::ConnectTimeout:
        // A bound of 5000 ms reads "within 5 seconds".
        return withDuration({u"Der Server war in %1 nicht zu erreichen."_qs, u"The server could not be reached within %1."_qs},
                            failure.bound);
    case ApiFailureKind::ReceiveTimeout:
    case ApiFailureKind::OverallTimeout:
        return noAnswerWords(failure.bound);
    case ApiFailureKind::TooLarge:
        return {u"Die Antwort des Servers war zu gross."_qs, u"The answer of the server was too large."_qs};
    case ApiFailureKind::Status:
        return statusWords(failure.status(), failure.reason);
    case ApiFailureKind::Format:
        return {u"Der Server hat eine unerwartete Antwort geschickt."_qs, u"The server sent an unexpected answer."_qs};
    // Leaves the switch for the network error below. Without a default label, a compiler can warn
    // when a new kind has no case here.
    case ApiFailureKind::Transport:
        break;
    }
    return transportWords(failure.response.networkError);
}

// Meant for a response already judged a failure: a plain 200 would come out as "unexpected
// answer".
Words responseWords(const HttpResponse &response, const QNetworkRequest &sent)
{
    // The limit is looked at first, so a call stopped by one of our own bounds is described by
    // that bound and not by the network error it may also carry.
    switch (response.limit) {
    case HttpLimit::Connect:
        return {u"Der Server war nicht rechtzeitig zu erreichen."_qs, u"The server could not be reached in time."_qs};
    case HttpLimit::Idle:
    case HttpLimit::Overall:
        return noAnswerWords(std::chrono::milliseconds(0));
    case HttpLimit::Size:
        return {u"Die Antwort des Servers war zu gross."_qs, u"The answer of the server was too large."_qs};
    case HttpLimit::None:
        break;
    }
    if (!response.answered() || response.transportFailed())
        return transportWords(response.networkError);
    return statusWords(response.status, refusalReason(response.body, sent));
}

// True means the service may have acted on the request, so repeating it could do the work twice.
// TooLarge and Format belong here because an answer did arrive. The default covers calls that were
// never sent or never got a connection.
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

Words wordsOf(const std::exception &error)
{
    // WordedFailure is a base beside std::runtime_error, not below it, so this cast crosses from
    // one base to the other and needs the run-time type. Empty words count as none.
    if (const auto *worded = dynamic_cast<const WordedFailure *>(&error); worded && !worded->allWords().isEmpty())
        return worded->allWords();
    return generalFailureWords();
}

Words wordsOf(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to reach the exception behind the pointer. A null pointer must not
        // be rethrown, which is undefined; it falls through to the general words.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return wordsOf(caught);
    } catch (...) {
    }
    return generalFailureWords();
}

QString wordsOf(const std::exception &error, Language language)
{
    // in() returns a reference into the temporary Words, so the result has to be returned by
    // value; a reference would dangle.
    return wordsOf(error).in(language);
}

QString wordsOf(const std::exception_ptr &error, Language language)
{
    return wordsOf(error).in(language);
}

bool outcomeUnknown(const std::exception_ptr &error)
{
    try {
        // Catches WordedFailure directly, whatever else the exception derives from. A null pointer
        // or an exception without that base reports false, which means nothing is known, not that
        // the request had no effect.
        if (error)
            std::rethrow_exception(error);
    } catch (const WordedFailure &worded) {
        return worded.outcomeUnknown();
    } catch (...) {
    }
    return false;
}

} // namespace platform
