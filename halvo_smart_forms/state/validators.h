#pragma once

#include "halvo_smart_forms/schema/schema_field.h"

#include <functional>
#include <optional>

namespace halvo_smart_forms {

// A check of one control's value: nothing when it passes, else the message.
using Validator = std::function<std::optional<QString>(const Json &value)>;

// A message of the checks below (their defaults, the messages the form's
// own controls give, and their placeholders) in `language`: "de" has them in German; any
// other language, and any other message (one a caller or schema wrote),
// stays as it is.
QString localizedFormMessage(const QString &message, const QString &language);

// Composable checks with their default messages. Each one fails a missing,
// empty or white-space-only value with its message, except where noted.
namespace validators {

// A missing value, an empty or blank text and an empty list count as empty.
bool isEmpty(const Json &value);

Validator required(std::optional<QString> message = {});
Validator numeric(std::optional<QString> message = {});
Validator integer(std::optional<QString> message = {});
Validator min(double minimum, std::optional<QString> message = {});
Validator max(double maximum, std::optional<QString> message = {});
Validator minLength(qint64 length, std::optional<QString> message = {});
Validator maxLength(qint64 length, std::optional<QString> message = {});
// Passes when the text contains a match; a pattern that is no valid regular
// expression checks nothing.
Validator match(const QString &pattern, std::optional<QString> message = {});
Validator email(std::optional<QString> message = {});
Validator url(std::optional<QString> message = {});
Validator equal(const Json &expected, std::optional<QString> message = {});
// Ticked: the value is the flag true.
Validator checked(QString message);

// The first failure of the list, in order.
Validator compose(QList<Validator> list);
// Passes an empty value; otherwise the first failure of the list.
Validator skipEmpty(QList<Validator> list);

} // namespace validators
} // namespace halvo_smart_forms
