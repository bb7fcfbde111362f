#pragma once

#include <QString>

namespace halvo_base {

// What a log line may say of a secret: whether it is there and how long it
// is, never its value. "absent" or "present (32 chars)".
QString secretSummary(const QString &secret);

} // namespace halvo_base
