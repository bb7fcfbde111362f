/*
 * Turns typed calls on the attention service into HTTP requests and the JSON answers into records.
 * A service method builds an encoded path, a query or a body and hands it to `get`, `post` or
 * `put`, which pass it on to `send`. There the configuration is read, the request runs under
 * `attentionPolicy`, and the answer is parsed into a JSON object. The service method then reads
 * records from that object or drops it. The services hold a reference to the client that owns
 * them, so they share its configuration and network access manager.
 */
#include "halvo_attention/services/halvo_attention_client.h"

#include "platform/net/api_call.h"

#include <QNetworkAccessManager>

namespace halvo_attention {

using halvo_base::encodePathSegment;
using halvo_base::QueryItems;
using halvo_base::toStdString;

namespace {

// The hook throws for the two failure kinds it translates. Returning without a throw leaves the
// failure to the request layer, which raises its own error type.
platform::ApiPolicy attentionPolicy()
{
    platform::ApiPolicy policy;
    policy.raise = [](const platform::ApiFailure &failure) {
        if (failure.kind == platform::ApiFailureKind::Status)
            throw HalvoAttentionException(failure.status(), platform::responseText(failure.response), failure.reason);
        if (failure.kind == platform::ApiFailureKind::Format)
            throw AttentionFormatException(failure.request + u": "_qs + failure.message);
        // Transport failures and time-outs: platform::ApiError.
    };
    return policy;
}

// The answer's text in its charset, decoded as JSON; it must be an object.
// Read through the depth-limited reader: a server's deeply nested answer
// fails as a format error instead of exhausting the stack.
Json attentionAnswerObject(const platform::HttpResponse &response, const QString &request)
{
    const std::string text = toStdString(platform::responseText(response));
    std::optional<Json> json = halvo_base::parseJson(text);
    if (!json) {
        // The second look at the text picks the wording and nothing else. An empty body ends here
        // too, so a 204 fails even for calls that drop the answer, such as `acknowledge`.
        throw AttentionFormatException(request
                                       + (halvo_base::jsonNestsTooDeep(text)
                                              ? u": the answer is nested deeper than %1 levels"_qs.arg(halvo_base::kMaxJsonDepth)
                                              : u": the answer is not JSON"_qs));
    }
    // Valid JSON of another type is refused here, so the callers may look up keys directly. For
    // "[1]" the message ends in "but array".
    if (!json->is_object()) {
        throw AttentionFormatException(request + u": the answer is not a JSON object but "_qs
                                       + QString::fromLatin1(json->type_name()));
    }
    // `*json` is an lvalue, so without the move the whole tree would be copied.
    return std::move(*json);
}

// The records of the list under `key`; a missing key, a value that is not a
// list or a record that cannot be read fails the whole answer.
template <typename T>
QList<T> attentionRecordsUnder(const Json &answer, const char *key)
{
    const auto found = answer.find(key);
    // The end check must come first, since `end()` may not be dereferenced. Null under the key
    // counts as "no list", while an empty array gives an empty list.
    if (found == answer.end() || !found->is_array()) {
        throw AttentionFormatException(u"the answer has no list under \"%1\""_qs.arg(QString::fromLatin1(key)));
    }
    QList<T> out;
    // An exception from one entry discards the records already read, so callers get no partial
    // list.
    for (const Json &entry : *found)
        out.append(T::fromJson(entry));
    return out;
}

} // namespace

platform::HttpHeaders HalvoAttentionConfig::headers() const
{
    platform::HttpHeaders out{{"Content-Type", "application/json"}};
    // The test is for presence, not content: an id that is set but empty still adds the header.
    if (recipientId)
        out.append({"X-Recipient-ID", recipientId->toUtf8()});
    return out;
}

HalvoAttentionConfig HalvoAttentionConfig::copyWith(const std::optional<QString> &id) const
{
    // Starting from a full copy carries over the address, already normalised by the client's
    // constructor, and the time-out.
    HalvoAttentionConfig next = *this;
    if (id)
        next.recipientId = id;
    return next;
}

// `what()` is fixed here as UTF-8, while `reason` goes into the failure words and not into this
// text. The body is inserted last, so a "%1" inside it is not mistaken for a place marker.
HalvoAttentionException::HalvoAttentionException(int statusCode, const QString &body, const QString &reason)
    : std::runtime_error(u"HalvoAttentionException(%1): %2"_qs.arg(statusCode).arg(body).toStdString())
    , platform::WordedFailure(platform::statusWords(statusCode, reason),
                              platform::statusOutcomeUnknown(statusCode))
    , m_statusCode(statusCode)
    , m_body(body)
{
}

QString HalvoAttentionException::toString() const
{
    return u"HalvoAttentionException(%1): %2"_qs.arg(m_statusCode).arg(m_body);
}

// The services receive `*this` while the client is still being built. That works because their
// constructors store the reference and call nothing on it.
HalvoAttentionClient::HalvoAttentionClient(HalvoAttentionConfig config)
    : m_config(std::move(config))
    , m_nam(platform::newOwnedNetworkAccess())
    , m_items(*this)
    , m_inbox(*this)
    , m_preferences(*this)
    , m_availability(*this)
    , m_escalationPolicies(*this)
    , m_digests(*this)
    , m_audit(*this)
    , m_recipients(*this)
{
    // Outer blanks go first, as they would hide a trailing slash: "host/ " becomes "host". An
    // address of blanks alone becomes empty, which `send` refuses.
    m_config.baseUrl = halvo_base::trimTrailingSlashes(m_config.baseUrl.trimmed());
}

// Defined here because the header merely forward-declares QNetworkAccessManager.
HalvoAttentionClient::~HalvoAttentionClient() = default;

void HalvoAttentionClient::setRecipientId(const std::optional<QString> &id)
{
    m_config = m_config.copyWith(id);
}

QString HalvoAttentionClient::baseUrl() const
{
    return m_config.baseUrl + u"/api/halvo/attention"_qs;
}

QCoro::Task<Json> HalvoAttentionClient::get(QString path, QueryItems queryParams)
{
    return send("GET", std::move(path), std::move(queryParams), std::nullopt);
}

QCoro::Task<Json> HalvoAttentionClient::post(QString path, std::optional<Json> body)
{
    return send("POST", std::move(path), {}, std::move(body));
}

QCoro::Task<Json> HalvoAttentionClient::put(QString path, Json body)
{
    return send("PUT", std::move(path), {}, std::move(body));
}

// The parameters are taken by value because the coroutine outlives the call expression; references
// could dangle after the first suspension.
QCoro::Task<Json> HalvoAttentionClient::send(QByteArray verb, QString path, QueryItems query,
                                             std::optional<Json> body)
{
    // Everything the call needs is taken now: a later setRecipientId does not
    // change a request already started.
    platform::ApiRequest request = platform::ApiRequest::bare(std::move(verb), std::move(path), std::move(query));
    // The check uses the configured address, since `baseUrl()` appends a fixed path and so is not
    // empty even without one.
    request.refuseUnless(!m_config.baseUrl.isEmpty(),
                         u"the attention service has no address configured (installation setting \"attention\")"_qs);
    request.headers = m_config.headers();
    if (body)
        request.body = halvo_base::dumpJson(*body);
    // Both limits get the full time-out; they are not shares of one budget.
    request.connectTimeout = m_config.timeout;
    request.receiveTimeout = m_config.timeout;
    // Must be taken before the request is moved into the call; it is needed afterwards for the
    // messages about unreadable answers.
    const QString described = request.describe();
    const platform::ApiPolicy policy = attentionPolicy();
    const platform::HttpResponse response = co_await platform::callApi(*m_nam, baseUrl(), std::move(request), policy);
    co_return attentionAnswerObject(response, described);
}

QCoro::Task<QList<AttentionItem>> ItemsService::list(UrgencyLevel urgency)
{
    QueryItems query;
    query.append({u"status"_qs, u"open"_qs});
    query.append({u"urgency"_qs, toJson(urgency)});
    query.append({u"limit"_qs, u"50"_qs});
    const Json answer = co_await m_client.get(u"/items"_qs, std::move(query));
    co_return attentionRecordsUnder<AttentionItem>(answer, "items");
}

// Encoding keeps an id containing "/" within one path segment. The answer's content is dropped,
// yet it must still be a JSON object or the call throws.
QCoro::Task<void> ItemsService::acknowledge(QString id)
{
    co_await m_client.post(u"/items/"_qs + encodePathSegment(id) + u"/ack"_qs);
}

QCoro::Task<void> ItemsService::resolve(QString id)
{
    co_await m_client.post(u"/items/"_qs + encodePathSegment(id) + u"/resolve"_qs);
}

QCoro::Task<QList<InboxItem>> InboxService::list(std::optional<ItemStatus> status)
{
    QueryItems query;
    if (status)
        query.append({u"status"_qs, toJson(*status)});
    // No further page is requested, so entries beyond the limit are not reported to the caller.
    query.append({u"limit"_qs, u"100"_qs});
    const Json answer = co_await m_client.get(u"/inbox"_qs, std::move(query));
    co_return attentionRecordsUnder<InboxItem>(answer, "items");
}

QCoro::Task<void> InboxService::markRead(QString id)
{
    co_await m_client.post(u"/inbox/"_qs + encodePathSegment(id) + u"/read"_qs);
}

QCoro::Task<PreferenceProfile> PreferencesService::getMyPreferences()
{
    co_return PreferenceProfile::fromJson(co_await m_client.get(u"/preferences/me"_qs));
}

// The body is sent unchecked, and the answer must be a complete profile, not just the changed
// keys.
QCoro::Task<PreferenceProfile> PreferencesService::updateMyPreferences(Json body)
{
    co_return PreferenceProfile::fromJson(co_await m_client.put(u"/preferences/me"_qs, std::move(body)));
}

QCoro::Task<AvailabilityProfile> AvailabilityService::getMyAvailability()
{
    co_return AvailabilityProfile::fromJson(co_await m_client.get(u"/availability/me"_qs));
}

QCoro::Task<AvailabilityProfile> AvailabilityService::updateMyAvailability(Json body)
{
    co_return AvailabilityProfile::fromJson(co_await m_client.put(u"/availability/me"_qs, std::move(body)));
}

QCoro::Task<QList<EscalationPolicy>> EscalationService::list()
{
    const Json answer = co_await m_client.get(u"/escalation-policies"_qs);
    co_return attentionRecordsUnder<EscalationPolicy>(answer, "policies");
}

QCoro::Task<EscalationPolicy> EscalationService::create(QString name, std::optional<QString> description,
                                                        QList<EscalationStep> steps)
{
    Json body = Json::object();
    body["name"] = toStdString(name);
    if (description)
        body["description"] = toStdString(*description);
    Json stepList = Json::array();
    for (const EscalationStep &step : steps)
        stepList.push_back(step.toJson());
    // An empty step list is sent as an empty array, not left out.
    body["steps"] = std::move(stepList);
    co_return EscalationPolicy::fromJson(co_await m_client.post(u"/escalation-policies"_qs, std::move(body)));
}

QCoro::Task<QList<Digest>> DigestService::list()
{
    const Json answer = co_await m_client.get(u"/digests"_qs);
    co_return attentionRecordsUnder<Digest>(answer, "digests");
}

QCoro::Task<QList<AuditEvent>> AuditService::getItemAuditTrail(QString itemId)
{
    const Json answer = co_await m_client.get(u"/audit/items/"_qs + encodePathSegment(itemId));
    co_return attentionRecordsUnder<AuditEvent>(answer, "events");
}

QCoro::Task<Json> AuditService::verifyChain(QString itemId)
{
    co_return co_await m_client.get(u"/audit/verify/attention_item/"_qs + encodePathSegment(itemId));
}

QCoro::Task<QList<Recipient>> RecipientsService::list()
{
    const Json answer = co_await m_client.get(u"/recipients"_qs);
    co_return attentionRecordsUnder<Recipient>(answer, "recipients");
}

// The body goes out as given; the strict reading applies to the answer, which must hold every
// required key of a recipient.
QCoro::Task<Recipient> RecipientsService::create(Json body)
{
    co_return Recipient::fromJson(co_await m_client.post(u"/recipients"_qs, std::move(body)));
}

} // namespace halvo_attention
