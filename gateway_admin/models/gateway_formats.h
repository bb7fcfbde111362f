#pragma once

#include "gateway_admin/models/gateway_records.h"

#include <QDateTime>
#include <QString>

namespace gateway_admin {

// The texts the agents, grants, services and usage screens derive from the
// gateway's records.

// An agent's last activity: when it was last seen, else when it registered.
QDateTime agentLastActivity(const Agent &agent);
// Active within the last two hours (strictly less than 7,200 s before
// `now`); an activity in the future counts as recent.
bool isRecentAgent(const Agent &agent, const QDateTime &now);
// "just now" (under a minute, or ahead), "<m>m ago", "<h>h ago", "<d>d ago".
QString agentTimeAgo(const QDateTime &time, const QDateTime &now);
// "Last seen: 5m ago", or "Registered: 1h ago · never proxied yet".
QString agentActivityLine(const Agent &agent, const QDateTime &now);

// A grant tile's time in local time: "05.03.2026 09:07".
QString grantTileTime(const UtcTime &time);
// "Granted: ... | Expires: ... | Uses: 3/10 (7 remaining)".
QString grantTimesLine(const Grant &grant);
// Less than a tenth of the budget left (false without a budget).
bool grantBudgetLow(const Grant &grant);

// A header value as the service screens show and copy it: more than eight
// characters keep their first eight, shorter ones their first two, and
// "..." follows.
QString maskHeaderValue(const QString &value);
// Whether a value read back from a copied service is such a mask: it ends
// in "..." and is at most eleven characters long.
bool isMaskedHeaderValue(const QString &value);
// A service as the JSON "Copy JSON" writes (masked headers, no activity or
// times), indented by two blanks.
QString exportServiceJson(const Service &service);

// 250ms, 1.50s.
QString formatLatency(qint64 ms);
// 1023 B, 1.0 KB, 1.0 MB, 1.00 GB.
QString formatBytes(qint64 bytes);
// Failed: an error text, or a status of 400 or more (none counts as 0).
bool isUsageError(const UsageEntry &entry);

// The notice typed into a terminal session when an agent waiting there is
// rejected. The gateway's names are cut to 200 characters and lose every
// control character, so that they cannot type keys of their own.
QString rejectionNotice(const QString &themedNameOrId, const QString &serviceName);

} // namespace gateway_admin
