/*
 * Sends the text of a Swiss QR code to a decoding service and turns the answer, or whatever
 * prevented one, into a single result value. decode refuses a bad configuration first, then reads
 * the key, posts the text and passes an answered response to readSwissQrAnswer, which alone
 * decides whether there is a bill. Error texts double as an interface: friendlySwissQrError
 * recognises failures by words inside them, so rewording an error can change what the user is
 * told. The remaining helpers turn fields of the answer into display text.
 */
#include "halvo_pluggable_ui/toolbox/swiss_qr_decoder.h"

#include "halvo_base/net/url_builder.h"
#include "platform/interfaces/key_store.h"
#include "platform/net/api_call.h"
#include "platform/net/http.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace halvo_pluggable_ui {
namespace {

// Accepts the name localhost in any letter case, or a literal loopback IP address. Other host
// names are not resolved: QHostAddress stays null for them and the result is false.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost"_qs, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The JSON parser's complaint as "FormatException: <what> (at character
// <n>)", n counted from 1.
QString formatException(const halvo_base::JsonParseFailure &failure)
{
    QString what = QString::fromStdString(failure.message);
    static const QRegularExpression head(u"^\\[json\\.exception[^\\]]*\\]\\s*(parse error( at line \\d+, column \\d+)?: )?"_qs);
    what.remove(head);
    // Both values go into one arg() call because it substitutes them in a single pass. With
    // chained calls, a "%2" inside the parser's message would be taken for the placeholder. A byte
    // position of 0 is reported as character 1.
    return u"FormatException: %1 (at character %2)"_qs.arg(what, QString::number(qulonglong(std::max<std::size_t>(failure.byte, 1))));
}

SwissQrDecodeResult failed(QString error, platform::Words words)
{
    return {std::nullopt, std::move(error), std::move(words)};
}

// The words of an answer without a bill: those of a refusing or failing
// status (a refusal with the decoder's reason for its user), else that the
// decoder did not read the code.
platform::Words answerWords(int status, const QByteArray &body, const QNetworkRequest &sent)
{
    if (status < 200 || status >= 300)
        return platform::statusWords(status, platform::refusalReason(body, sent));
    return {u"Der Decoder hat keine QR-Rechnung zurückgegeben."_qs, u"The decoder returned no QR bill."_qs};
}

} // namespace

SwissQrDecoderClient::SwissQrDecoderClient(QNetworkAccessManager &nam, std::shared_ptr<platform::KeyStore> keyStore,
                                           QUrl baseUrl, QString keyName)
    : m_nam(nam)
    , m_keyStore(std::move(keyStore))
    , m_baseUrl(std::move(baseUrl))
    , m_keyName(std::move(keyName))
{
}

bool SwissQrDecoderClient::isConfigured() const
{
    return configurationProblem().isEmpty();
}

// The checks run from general to specific, and the first that applies supplies the message. Plain
// http passes only for a loopback host. isConfigured and decode both rely on this method, so they
// cannot disagree about whether sending is possible.
QString SwissQrDecoderClient::configurationProblem() const
{
    if (m_baseUrl.isEmpty())
        return u"Kein QR-Rechnungs-Decoder eingerichtet: die Installationseinstellungen nennen keine Adresse."_qs;
    if (!halvo_base::isWebUrl(m_baseUrl))
        return u"Die Adresse des QR-Rechnungs-Decoders ist keine Web-Adresse."_qs;
    if (m_baseUrl.scheme() != u"https" && !isLoopbackHost(m_baseUrl.host()))
        return u"Die Adresse des QR-Rechnungs-Decoders muss https verwenden."_qs;
    return {};
}

// qrText is taken by value so that the coroutine frame owns it; a reference could dangle once the
// task suspends. Members are read only up to the key store call, and later steps use locals. The
// network manager is held by reference and must outlive the task.
QCoro::Task<SwissQrDecodeResult> SwissQrDecoderClient::decode(QString qrText) const
{
    if (const QString problem = configurationProblem(); !problem.isEmpty())
        co_return failed(problem, problem);
    // Copies: the request outlives nothing of this object but the manager.
    QNetworkAccessManager &nam = m_nam;
    const QUrl url = halvo_base::buildUrl(m_baseUrl.toString(), u"/decode"_qs);
    QString key;
    if (m_keyStore) {
        // This local shared pointer keeps the key store alive while the read is suspended.
        const std::shared_ptr<platform::KeyStore> store = m_keyStore;
        const platform::KeyStoreRead read = co_await store->read(m_keyName);
        // Any other status leaves the key empty and the request still goes out, so a missing key
        // is for the service to judge, not a local error.
        if (read.status == platform::KeyStoreStatus::Ok)
            key = read.value;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("x-api-key"), key.toUtf8());
    // The key goes to the decoder's own host only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    Json body = Json::object();
    body["qr_text"] = halvo_base::toStdString(qrText);
    const platform::HttpResponse response =
        co_await platform::sendHttp(nam, request, QByteArrayLiteral("POST"), halvo_base::dumpJson(body),
                                  platform::defaultBounds().withMaxBody(maxBodyBytes));
    // The word "socket" is what friendlySwissQrError looks for to report the service as
    // unreachable, so it has to stay in this text.
    if (!response.answered())
        co_return failed(u"Netzwerkfehler (socket): "_qs + response.errorString, platform::responseWords(response, request));
    co_return readSwissQrAnswer(response.status, response.body, request);
}

// A bill needs status exactly 200, "ok" as the JSON boolean true and an object in "parsed".
// Anything else is a failure, except that a missing or null "parsed" gives a result with neither
// bill nor error, so callers must test both.
SwissQrDecodeResult readSwissQrAnswer(int status, const QByteArray &body, const QNetworkRequest &sent)
{
    halvo_base::JsonParseFailure failure;
    const std::optional<Json> read = halvo_base::parseJson(std::string_view(body.constData(), size_t(body.size())), failure);
    // Checked before the general parse failure so that excessive nesting gets its own message
    // instead of a FormatException.
    if (failure.tooDeep)
        return failed(u"SyntaxError: die Antwort ist tiefer als %1 Ebenen verschachtelt"_qs.arg(halvo_base::kMaxJsonDepth),
                      answerWords(status, body, sent));
    if (!read)
        return failed(formatException(failure), answerWords(status, body, sent));
    const Json &answer = *read;
    if (!answer.is_object())
        return failed(u"TypeError: die Antwort ist kein JSON-Objekt"_qs, answerWords(status, body, sent));
    const Json *ok = halvo_base::readField(answer, "ok");
    // The type test must precede get<bool>(), which throws on other types. "ok":"true" as a string
    // therefore counts as not ok.
    if (status == 200 && ok && ok->is_boolean() && ok->get<bool>()) {
        const Json *parsed = halvo_base::readField(answer, "parsed");
        if (!parsed || parsed->is_null())
            return {};
        if (!parsed->is_object())
            return failed(u"TypeError: \"parsed\" ist kein JSON-Objekt"_qs, answerWords(status, body, sent));
        // The bill is copied into the result because parsed points into the local document, which
        // ends with this call.
        return {*parsed, std::nullopt, {}};
    }
    // The service's own error text wins. A 500 answer of {} or {"error":""} falls back to "HTTP
    // 500: kein parseable Result".
    const QString error = swissQrValueText(answer, "error");
    return failed(error.isEmpty() ? u"HTTP %1: kein parseable Result"_qs.arg(status) : error, answerWords(status, body, sent));
}

// Strings come out without quotes, while dump() renders the rest: 12.5 gives "12.5" and an object
// its compact JSON.
QString swissQrValueText(const Json &object, const char *key)
{
    const Json *value = halvo_base::readField(object, key);
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return halvo_base::toQString(value->get<std::string>());
    return halvo_base::toQString(value->dump());
}

// Matching is case-sensitive and ordered: the first-character case must come before the general
// FormatException case, which would otherwise catch it too.
QString friendlySwissQrError(const QString &error)
{
    // "character 1)" whole: a failure at character 12 is not one at the first.
    if (error.contains(u"FormatException"_qs) && error.contains(u"character 1)"_qs)) {
        return u"Das ist kein Swiss QR-Bill. Ein Swiss QR-Bill QR-Code beginnt immer mit \"SPC\". Bitte erneut scannen."_qs;
    }
    if (error.contains(u"FormatException"_qs))
        return u"Dieser QR-Code konnte nicht als Swiss QR-Bill gelesen werden. Bitte erneut scannen oder besser ausleuchten."_qs;
    if (error.contains(u"TimeoutException"_qs) || error.contains(u"socket"_qs))
        return u"Decoder-Backend nicht erreichbar. Internet checken und erneut versuchen."_qs;
    return {};
}

QString swissQrAddressText(const Json &address)
{
    // A non-object address yields empty text for every key, so the whole result is then empty.
    const auto text = [&](const char *key) { return address.is_object() ? swissQrValueText(address, key) : QString(); };
    const QString first = (text("name") + u"\n"_qs + text("street") + u" "_qs + text("buildingNumber")).trimmed();
    const QString last = (text("postalCode") + u" "_qs + text("city") + u" "_qs + text("country")).trimmed();
    // Trimming at each stage removes the separators around missing parts. With only a name and a
    // city, "A\n " shrinks to "A", and the result is "A" and the city on two lines.
    return (first + u"\n"_qs + last).trimmed();
}

} // namespace halvo_pluggable_ui
