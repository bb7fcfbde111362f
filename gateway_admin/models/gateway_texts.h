#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace gateway_admin {

// How long ago (or ahead) `time` is from `now`, in whole units, truncated:
// "<1m ago", "5m ago", "3h ago", "2d ago"; ahead "in <1m", "in 5m",
// "in 1h", "in 2d".
QString formatTimeAgo(const QDateTime &time, const QDateTime &now);

// A metadata or prefill value as text: a text as it stands, anything else
// as its JSON ("200", "2.5", "true").
QString gatewayValueText(const halvo_base::Json &value);

// One field of the approval dialog: empty means unlimited (no value and no
// error); anything else must be valid, else the error under the field.
template <typename T>
struct LimitInput
{
    std::optional<T> value;
    std::optional<QString> error;
};

// A whole number of at least 1.
LimitInput<qint64> parseQuotaInput(const QString &text);
// An amount above 0.
LimitInput<double> parseBudgetInput(const QString &text);

} // namespace gateway_admin
