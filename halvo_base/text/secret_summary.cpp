#include "halvo_base/text/secret_summary.h"

namespace halvo_base {

QString secretSummary(const QString &secret)
{
    if (secret.isEmpty())
        return QStringLiteral("absent");
    return QStringLiteral("present (%1 chars)").arg(secret.size());
}

} // namespace halvo_base
