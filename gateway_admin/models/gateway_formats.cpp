/*
 * Turns gateway records into the short texts, yes-or-no judgements and copyable JSON that screens
 * show. The functions keep no state: the current time comes in as an argument, so agent texts
 * worked out with the same `now` agree with each other. Small helpers feed larger ones: time texts
 * go into the activity and grant lines, and header masking goes into the service export. The mask
 * and the test that recognises it share one length limit and have to change together.
 */
#include "gateway_admin/models/gateway_formats.h"

#include <QLocale>

namespace gateway_admin {

QDateTime agentLastActivity(const Agent &agent)
{
    return agent.lastSeenAt.value_or(agent.createdAt).toDateTime();
}

bool isRecentAgent(const Agent &agent, const QDateTime &now)
{
    // An activity ahead of `now` gives a negative difference, which passes this test; a difference
    // of exactly 7,200,000 ms does not.
    return agentLastActivity(agent).msecsTo(now) < 7200LL * 1000;
}

QString agentTimeAgo(const QDateTime &time, const QDateTime &now)
{
    const qint64 secs = time.secsTo(now);
    if (secs < 60)
        return u"just now"_qs;
    // Integer division drops the remainder: 3,599 s gives "59m ago", 86,399 s gives "23h ago" and
    // 172,799 s still gives "1d ago".
    if (secs < 3600)
        return QString::number(secs / 60) + u"m ago"_qs;
    if (secs < 86400)
        return QString::number(secs / 3600) + u"h ago"_qs;
    return QString::number(secs / 86400) + u"d ago"_qs;
}

QString agentActivityLine(const Agent &agent, const QDateTime &now)
{
    // The same choice as in agentLastActivity, so the time shown here is the one isRecentAgent
    // judges.
    if (agent.lastSeenAt)
        return u"Last seen: "_qs + agentTimeAgo(agent.lastSeenAt->toDateTime(), now);
    return u"Registered: "_qs + agentTimeAgo(agent.createdAt.toDateTime(), now) + u" · never proxied yet"_qs;
}

QString grantTileTime(const UtcTime &time)
{
    return time.toDateTime().toLocalTime().toString(u"dd.MM.yyyy HH:mm"_qs);
}

QString grantTimesLine(const Grant &grant)
{
    QString line = u"Granted: "_qs + grantTileTime(grant.grantedAt);
    // The whole conditional is appended, so a grant without an expiry still gets its own text
    // here.
    line += grant.expiresAt ? u" | Expires: "_qs + grantTileTime(*grant.expiresAt) : u" | No expiry"_qs;
    if (grant.maxUses) {
        line += u" | Uses: %1/%2 (%3 remaining)"_qs.arg(grant.usesCount).arg(*grant.maxUses).arg(*grant.maxUses
                                                                                                 - grant.usesCount);
    }
    return line;
}

bool grantBudgetLow(const Grant &grant)
{
    // With a budget of 5.00, 4.60 spent leaves 0.40, under the limit of 0.50, and counts as low;
    // 4.50 spent leaves exactly 0.50 and does not. An overspent budget leaves a negative rest and
    // counts as low.
    return grant.budgetAmount && (*grant.budgetAmount - grant.budgetSpent) < *grant.budgetAmount / 10.0;
}

QString maskHeaderValue(const QString &value)
{
    // The longest result is 8 + 3 = 11 characters, the bound that isMaskedHeaderValue tests.
    return (value.size() > 8 ? value.left(8) : value.left(2)) + u"..."_qs;
}

bool isMaskedHeaderValue(const QString &value)
{
    return value.endsWith(u"..."_qs) && value.size() <= 11;
}

QString exportServiceJson(const Service &service)
{
    Json json = Json::object();
    const auto text = [](const QString &value) { return value.toStdString(); };
    json["id"] = text(service.id);
    json["name"] = text(service.name);
    // Optional values get a key only when present, so the export holds no nulls for them.
    if (service.description)
        json["description"] = text(*service.description);
    json["protection_mode"] = text(protectionModeText(service.protectionMode));
    json["upstream_url"] = text(service.upstreamUrl);
    // An empty header map is left out just like a missing one.
    if (service.upstreamHeaders && !service.upstreamHeaders->isEmpty()) {
        Json headers = Json::object();
        for (auto it = service.upstreamHeaders->cbegin(); it != service.upstreamHeaders->cend(); ++it)
            headers[text(it.key())] = text(maskHeaderValue(it.value()));
        json["upstream_headers"] = headers;
    }
    // Pointers to the optionals avoid copying them: in the loop `*value` is the optional and
    // `**value` its content.
    const std::pair<const char *, const std::optional<QString> *> texts[] = {
        {"docs_url", &service.docsUrl}, {"usage_instructions", &service.usageInstructions},
        {"example_request", &service.exampleRequest}};
    for (const auto &[key, value] : texts) {
        if (*value)
            json[key] = text(**value);
    }
    const std::pair<const char *, const std::optional<qint64> *> numbers[] = {
        {"rate_limit_rpm", &service.rateLimitRpm}, {"rate_limit_daily", &service.rateLimitDaily},
        {"rate_limit_monthly", &service.rateLimitMonthly}, {"grant_ttl_seconds", &service.grantTtlSeconds}};
    for (const auto &[key, value] : numbers) {
        if (*value)
            json[key] = **value;
    }
    // Written only when true; readFlag takes a missing key as false.
    if (service.autoApprove)
        json["auto_approve"] = true;
    if (service.costType)
        json["cost_type"] = text(*service.costType);
    if (service.costInputPerMillion)
        json["cost_input_per_million"] = *service.costInputPerMillion;
    if (service.costOutputPerMillion)
        json["cost_output_per_million"] = *service.costOutputPerMillion;
    if (service.balanceCheckUrl)
        json["balance_check_url"] = text(*service.balanceCheckUrl);
    return QString::fromStdString(json.dump(2));
}

QString formatLatency(qint64 ms)
{
    if (ms < 1000)
        return QString::number(ms) + u"ms"_qs;
    return QString::number(double(ms) / 1000.0, 'f', 2) + u's';
}

QString formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_qs;
    // The unit is chosen before rounding, so 1,048,575 bytes come out as "1024.0 KB", not "1.0
    // MB".
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_qs;
    if (bytes < 1073741824)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + u" MB"_qs;
    return QString::number(double(bytes) / 1073741824.0, 'f', 2) + u" GB"_qs;
}

bool isUsageError(const UsageEntry &entry)
{
    return entry.error.has_value() || entry.statusCode.value_or(0) >= 400;
}

namespace {

QString safeTerminalText(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Drops the C0 controls (escape, carriage return and line feed among them), DEL and the C1
        // controls, which a terminal could take as input or commands.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            continue;
        clean.append(c);
    }
    // Cut after filtering, so dropped characters do not count: 205 characters with 10 controls
    // among them keep 195.
    return clean.left(200);
}

} // namespace

QString rejectionNotice(const QString &themedNameOrId, const QString &serviceName)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the first name stays
    // as it is; chained calls would replace it with the service name.
    return u"❌ Agent registration rejected by admin (%1 → %2). Stop waiting and adjust your approach."_qs.arg(
        safeTerminalText(themedNameOrId), safeTerminalText(serviceName));
}

} // namespace gateway_admin
