#pragma once

#include <QString>

namespace halvo_base {

// How much of an answer body an error text or a log entry carries.
inline constexpr qsizetype kMaxQuotedBodyChars = 500;

// `text` shortened to at most `maxChars` characters (never splitting a
// surrogate pair), followed by "… (N more characters)" when anything was cut.
QString cappedText(const QString &text, qsizetype maxChars = kMaxQuotedBodyChars);

} // namespace halvo_base
