#pragma once

#include <QString>

namespace halvo_base {

// `text` as a slug: lower case, German umlauts and ß spelled out ("ae",
// "oe", "ue", "ss"), every run of other characters than a–z and 0–9 one "-",
// none at either end. May be empty.
QString slugOf(const QString &text);

} // namespace halvo_base
