#pragma once

#include <QString>
#include <QStringView>

namespace halvo_base {

// A count with its noun: "1 policy", "0 policies", "2 policies".
QString countText(qint64 count, QStringView singular, QStringView plural);

} // namespace halvo_base
