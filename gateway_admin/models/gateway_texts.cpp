/*
 * Turns times and JSON values into text for the screens, and typed limits back into numbers. The
 * functions keep no state, and the caller passes the current time in.
 */
#include "gateway_admin/models/gateway_texts.h"

#include <cmath>

namespace gateway_admin {

QString formatTimeAgo(const QDateTime &time, const QDateTime &now)
{
    // Equal times count as past and give "<1m ago".
    const qint64 diffSecs = time.secsTo(now);
    const bool past = diffSecs >= 0;
    const qint64 secs = past ? diffSecs : -diffSecs;
    // Each unit is cut, not rounded: 119 minutes give "1h", 47 hours give "1d".
    const qint64 minutes = secs / 60;
    const qint64 hours = secs / 3600;
    QString amount;
    if (minutes < 1)
        amount = u"<1m"_qs;
    else if (minutes < 60)
        amount = QString::number(minutes) + u'm';
    else if (hours < 24)
        amount = QString::number(hours) + u'h';
    else
        amount = QString::number(hours / 24) + u'd';
    return past ? amount + u" ago"_qs : u"in "_qs + amount;
}

QString gatewayValueText(const halvo_base::Json &value)
{
    // Dumping a string as JSON would put quotes around it and escape characters.
    if (value.is_string())
        return halvo_base::toQString(value.get_ref<const std::string &>());
    return QString::fromUtf8(halvo_base::dumpJson(value));
}

LimitInput<qint64> parseQuotaInput(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    bool ok = false;
    // The conversion also fails for "2.5" and for numbers beyond 64 bits, so both end in the error
    // below.
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok || value < 1)
        return {std::nullopt, u"Enter a whole number of at least 1, or leave empty for unlimited"_qs};
    return {value, std::nullopt};
}

LimitInput<double> parseBudgetInput(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0))
        return {std::nullopt, u"Enter an amount above 0, or leave empty for unlimited"_qs};
    return {value, std::nullopt};
}

} // namespace gateway_admin
