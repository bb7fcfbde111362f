#include "platform/net/api_call.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QUuid>

#include <memory>
#include <utility>

namespace platform {
namespace {

QString failureText(const ApiFailure &failure)
{
    return failure.request + u": "_qs + failure.message;
}

// Quotes in a file name would end the header parameter early; browsers
// encode them the same way.
QByteArray quotedFormName(const QByteArray &name)
{
    QByteArray quoted = name;
    quoted.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return quoted;
}

// A multipart/form-data body: its content type (with the boundary) and its
// bytes. Written here, not by QHttpMultiPart, whose body Qt's network layer
// would send again by itself where a connection closes unanswered: as a
// plain body it goes out once (`goesOutOnce`).
std::pair<QByteArray, QByteArray> multipartBody(const ApiRequest &request)
{
    const QByteArray boundary = "halvo-form-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body;
    const auto append = [&](const QByteArray &disposition, const QByteArray &type, const QByteArray &bytes) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n";
        if (!type.isEmpty())
            body += "Content-Type: " + type + "\r\n";
        body += "\r\n" + bytes + "\r\n";
    };
    for (const auto &[name, value] : request.formFields)
        append("name=\"" + quotedFormName(name) + '"', {}, value);
    for (const FormFile &file : request.files) {
        append("name=\"" + quotedFormName(file.field) + "\"; filename=\"" + quotedFormName(file.fileName.toUtf8()) + '"',
               file.contentType, file.bytes);
    }
    body += "--" + boundary + "--\r\n";
    return {"multipart/form-data; boundary=" + boundary, body};
}

QNetworkReply *startReply(QNetworkAccessManager &nam, const QNetworkRequest &network, const ApiRequest &request)
{
    if (request.isMultipart()) {
        auto [contentType, body] = multipartBody(request);
        QNetworkRequest withType = network;
        withType.setRawHeader("Content-Type", contentType);
        return startHttpReply(nam, withType, request.verb, body);
    }
    if (request.body && request.body->isEmpty() && (request.verb == "GET" || request.verb == "DELETE"))
        return nam.sendCustomRequest(network, request.verb, QByteArray()); // an empty body that is asked for
    return startHttpReply(nam, network, request.verb, request.body.value_or(QByteArray()));
}

ApiFailureKind failureKindOf(HttpLimit limit)
{
    switch (limit) {
    case HttpLimit::Connect:
        return ApiFailureKind::ConnectTimeout;
    case HttpLimit::Idle:
        return ApiFailureKind::ReceiveTimeout;
    case HttpLimit::Overall:
        return ApiFailureKind::OverallTimeout;
    case HttpLimit::Size:
        return ApiFailureKind::TooLarge;
    case HttpLimit::None:
        break;
    }
    return ApiFailureKind::Transport;
}

} // namespace

ApiRequest ApiRequest::get(QString path, halvo_base::QueryItems query)
{
    return bare("GET", std::move(path), std::move(query));
}

ApiRequest ApiRequest::bare(QByteArray verb, QString path, halvo_base::QueryItems query)
{
    ApiRequest request;
    request.verb = std::move(verb);
    request.path = std::move(path);
    request.query = std::move(query);
    return request;
}

ApiRequest ApiRequest::json(QByteArray verb, QString path, const halvo_base::Json &body, QByteArray contentType)
{
    ApiRequest request = bare(std::move(verb), std::move(path));
    request.body = halvo_base::dumpJson(body);
    request.contentType = std::move(contentType);
    return request;
}

ApiRequest &ApiRequest::withHeader(QByteArray name, QByteArray value)
{
    headers.append({std::move(name), std::move(value)});
    return *this;
}

ApiRequest &ApiRequest::withBearer(const QString &token)
{
    return withHeader("Authorization", "Bearer " + token.toUtf8());
}

ApiRequest &ApiRequest::refuseUnless(bool valid, const QString &reason)
{
    if (!valid && refusal.isEmpty())
        refusal = reason;
    return *this;
}

HttpBounds ApiRequest::bounds() const
{
    HttpBounds bounds = defaultBounds(kind);
    bounds.maxBodyBytes = maxBodyBytes.value_or(bounds.maxBodyBytes);
    bounds.connect = connectTimeout.value_or(bounds.connect);
    bounds.idle = receiveTimeout.value_or(bounds.idle);
    bounds.overall = overallTimeout.value_or(bounds.overall);
    return bounds;
}

QString ApiRequest::describe() const
{
    return QString::fromLatin1(verb) + u' ' + path;
}

QStringList ApiRequest::sentValues() const
{
    QStringList values;
    for (const auto &item : query)
        values.append(item.second);
    static const QRegularExpression credentialHeader(u"auth|key|token|cookie|secret|session|signature"_qs,
                                                     QRegularExpression::CaseInsensitiveOption);
    for (const auto &[name, value] : headers) {
        if (!credentialHeader.match(QString::fromLatin1(name)).hasMatch())
            continue;
        const QString text = QString::fromLatin1(value);
        values.append(text);
        values.append(text.split(QRegularExpression(u"[\\s,;=]+"_qs), Qt::SkipEmptyParts));
    }
    // A segment that names a record or carries a key (digits, an address, a
    // long word); a route's own words ("register", "sessions") are none.
    static const QRegularExpression carriesValue(u"\\d|@|%|^.{16,}$"_qs);
    for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment.size() >= 3 && carriesValue.match(segment).hasMatch())
            values.append(segment);
    }
    return values;
}

ApiRequest ApiRequest::sentAs(const QNetworkRequest &request)
{
    ApiRequest sent;
    const QUrl url = request.url();
    sent.path = url.path(QUrl::FullyEncoded);
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        sent.query.append({name, value});
    for (const QByteArray &name : request.rawHeaderList())
        sent.headers.append(qMakePair(name, request.rawHeader(name)));
    return sent;
}

QString refusalReason(const QByteArray &answerBody, const ApiRequest &request)
{
    return serviceReason(answerBody, request.sentValues());
}

QString refusalReason(const QByteArray &answerBody, const QNetworkRequest &request)
{
    return refusalReason(answerBody, ApiRequest::sentAs(request));
}

ApiError::ApiError(ApiFailure failure)
    : std::runtime_error(failureText(failure).toStdString())
    , WordedFailure(failureWords(failure), platform::outcomeUnknown(failure))
    , m_failure(std::move(failure))
{
}

bool ApiPolicy::accepted(const HttpResponse &response) const
{
    return accepts ? accepts(response) : response.isSuccess();
}

void ApiPolicy::fail(ApiFailure failure) const
{
    if (raise)
        raise(failure);
    throw ApiError(std::move(failure));
}

std::optional<QNetworkRequest> buildApiNetworkRequest(const QString &baseUrl, const ApiRequest &request)
{
    const QUrl url = halvo_base::buildUrl(baseUrl, request.path, request.query, request.queryEncoding);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    QNetworkRequest network(url);
    // A redirect may not take credentials to another host.
    network.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Calls share no state: no cookie is kept from one answer for the next request.
    network.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    network.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : request.headers)
        network.setRawHeader(name, value);
    if (!request.contentType.isEmpty() && !request.isMultipart())
        network.setRawHeader("Content-Type", request.contentType);
    return network;
}

QCoro::Task<HttpResponse> callApi(QNetworkAccessManager &nam, QString baseUrl, ApiRequest request, ApiPolicy policy)
{
    ApiFailure failure;
    failure.request = request.describe();
    if (!request.refusal.isEmpty()) {
        failure.kind = ApiFailureKind::Refused;
        failure.message = request.refusal;
        policy.fail(std::move(failure));
    }
    const std::optional<QNetworkRequest> network = buildApiNetworkRequest(baseUrl, request);
    if (!network) {
        failure.kind = ApiFailureKind::InvalidAddress;
        failure.message = u"no valid address (a path parameter is \".\" or \"..\", or the base URL is malformed)"_qs;
        policy.fail(std::move(failure));
    }
    if (const auto header = refusedHeader(*network)) {
        // Nothing goes out, as with any other request that cannot be sent.
        failure.kind = ApiFailureKind::Transport;
        QByteArray name = header->left(64);
        name.removeIf([](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
        failure.message = u"Request not sent: the header \"%1\" holds a line break or another control character"_qs.arg(
            QString::fromLatin1(name));
        policy.fail(std::move(failure));
    }

    QNetworkReply *reply = startReply(nam, *network, request);
    HttpResponse response = co_await awaitHttpReply(reply, request.bounds());
    failure.response = response;
    if (response.limit != HttpLimit::None) {
        failure.kind = failureKindOf(response.limit);
        failure.message = response.errorString;
        const HttpBounds bounds = request.bounds();
        failure.bound = response.limit == HttpLimit::Connect ? bounds.connect
                        : response.limit == HttpLimit::Idle  ? bounds.idle
                                                             : bounds.overall;
        policy.fail(std::move(failure));
    }
    if (response.transportFailed()) {
        failure.kind = ApiFailureKind::Transport;
        failure.message = response.errorString.isEmpty() ? u"no answer"_qs : response.errorString;
        policy.fail(std::move(failure));
    }
    if (!policy.accepted(response)) {
        failure.kind = ApiFailureKind::Status;
        failure.message = u"status %1"_qs.arg(response.status);
        failure.reason = refusalReason(response.body, request);
        policy.fail(std::move(failure));
    }
    co_return response;
}

QString responseText(const HttpResponse &response)
{
    const QList<QByteArray> params = response.header("Content-Type").split(';');
    const QByteArray mimeType = params.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArray param = params.at(i).trimmed();
        if (param.toLower().startsWith("charset="))
            charset = param.mid(8).trimmed().replace('"', "");
    }
    if (charset.isEmpty() && mimeType == "application/json")
        charset = "utf-8";
    // Stateless, so that an incomplete sequence at the end is not held back.
    QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
    if (charset.isEmpty() || !decoder.isValid())
        return QString::fromLatin1(response.body);
    return decoder.decode(response.body);
}

halvo_base::Json responseJson(const HttpResponse &response, const ApiRequest &request, const ApiPolicy &policy)
{
    ApiFailure failure;
    failure.kind = ApiFailureKind::Format;
    failure.request = request.describe();
    failure.response = response;
    if (response.body.isEmpty()) {
        failure.message = u"answered with an empty body where JSON was expected"_qs;
        policy.fail(std::move(failure));
    }
    std::optional<halvo_base::Json> json = halvo_base::parseJson(response.body);
    if (!json) {
        failure.message =
            halvo_base::jsonNestsTooDeep(std::string_view(response.body.constData(), size_t(response.body.size())))
            ? u"answered with JSON nested deeper than %1 levels"_qs.arg(halvo_base::kMaxJsonDepth)
            : u"answered with a body that is not JSON"_qs;
        policy.fail(std::move(failure));
    }
    return std::move(*json);
}

halvo_base::Json responseObject(const HttpResponse &response, const ApiRequest &request, const ApiPolicy &policy)
{
    halvo_base::Json json = responseJson(response, request, policy);
    if (!json.is_object()) {
        ApiFailure failure;
        failure.kind = ApiFailureKind::Format;
        failure.request = request.describe();
        failure.response = response;
        failure.message = u"answered with JSON that is not an object"_qs;
        policy.fail(std::move(failure));
    }
    return json;
}

} // namespace platform
