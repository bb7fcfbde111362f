/*
 * Builds the checks for form values as function objects and translates their messages. Most
 * factories hand a test and a finished English message to failing, which turns down empty values
 * before the test runs; skipEmpty wraps such checks for fields that may stay blank, and compose
 * chains several. FormState passes each message to localizedFormMessage, which recognises it by
 * its wording. A changed default text therefore also needs its row in the German table changed, or
 * it stays English.
 */
#include "halvo_smart_forms/state/validators.h"

#include <QRegularExpression>

namespace halvo_smart_forms::validators {
namespace {

QString textOf(const Json &value)
{
    // Null becomes an empty text here and does not reach jsonText.
    return value.is_null() ? QString() : jsonText(value);
}

std::optional<double> numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    bool ok = false;
    // Text is read after trimming, so " 12.5 " counts as 12.5. The decimal sign is a point
    // whatever the system's locale, so "12,5" is no number.
    const double number = textOf(value).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

QString numberText(double number)
{
    // Fifteen significant digits show 0.1 as "0.1" and 5 as "5"; seventeen would bring out the
    // rounding of the binary form, as in 0.10000000000000001.
    return QString::number(number, 'g', 15);
}

Validator failing(std::function<bool(const Json &)> passes, QString message)
{
    return [passes = std::move(passes), message = std::move(message)](const Json &value) -> std::optional<QString> {
        // The order matters: the test never sees a null, blank or empty value. It also means that
        // even minLength(0) or maxLength(5) fails an empty field unless skipEmpty wraps it.
        if (isEmpty(value) || !passes(value))
            return message;
        return std::nullopt;
    };
}

} // namespace

} // namespace halvo_smart_forms::validators

namespace halvo_smart_forms {

QString localizedFormMessage(const QString &message, const QString &language)
{
    // Everything but German leaves here, before the table is built.
    if (language != u"de")
        return message;
    // The English message and its German form; "%1" stands for the limit
    // the message names.
    static const QList<std::pair<QRegularExpression, QString>> german = [] {
        // Runs once, on the first German message; the finished list of expressions is then kept
        // for later calls.
        const std::pair<const char16_t *, const char16_t *> texts[] = {
            {u"This field cannot be empty.", u"Dieses Feld darf nicht leer sein."},
            {u"Value must be numeric.", u"Der Wert muss eine Zahl sein."},
            {u"Value must be an integer.", u"Der Wert muss eine ganze Zahl sein."},
            {u"Value must be greater than or equal to %1.", u"Der Wert muss größer oder gleich %1 sein."},
            {u"Value must be less than or equal to %1.", u"Der Wert muss kleiner oder gleich %1 sein."},
            {u"Value must have a length greater than or equal to %1.", u"Der Text muss mindestens %1 Zeichen lang sein."},
            {u"Value must have a length less than or equal to %1.", u"Der Text darf höchstens %1 Zeichen lang sein."},
            {u"Value does not match pattern.", u"Der Wert hat nicht die verlangte Form."},
            {u"This field requires a valid email address.", u"Dieses Feld verlangt eine gültige E-Mail-Adresse."},
            {u"This field requires a valid URL address.", u"Dieses Feld verlangt eine gültige URL."},
            {u"This field value must be equal to %1.", u"Der Wert dieses Felds muss %1 sein."},
            {u"Enter a valid hex color (e.g., #FF5733)", u"Gültige Hex-Farbe eingeben (z. B. #FF5733)"},
            {u"Please select a file", u"Bitte eine Datei auswählen"},
            {u"This field is required", u"Dieses Feld ist erforderlich"},
            {u"Select at least one option", u"Mindestens eine Option auswählen"},
            // The controls' own placeholders and hints.
            {u"Select an option", u"Option auswählen"},
            {u"Select a time", u"Uhrzeit auswählen"},
            {u"Select a date", u"Datum auswählen"},
            {u"Select a date and time", u"Datum und Uhrzeit auswählen"},
            {u"Choose", u"Auswählen"},
        };
        QList<std::pair<QRegularExpression, QString>> list;
        for (const auto &[english, translated] : texts) {
            QString pattern = QRegularExpression::escape(QString::fromUtf16(english));
            // escape also puts a backslash before the percent sign, so the placeholder has to be
            // searched for in its escaped form. It becomes a group that captures the limit.
            pattern.replace(QRegularExpression::escape(u"%1"_qs), u"(.+)"_qs);
            // The anchors demand the whole message, so a caller's longer text that merely contains
            // a default is left alone.
            list.append({QRegularExpression(u'^' + pattern + u'$'), QString::fromUtf16(translated)});
        }
        return list;
    }();
    for (const auto &[english, translated] : german) {
        const QRegularExpressionMatch match = english.match(message);
        // Expressions without a group report index 0 and give the plain translation. "Value must
        // be less than or equal to 10." captures "10", which arg puts into "Der Wert muss kleiner
        // oder gleich 10 sein."
        if (match.hasMatch())
            return match.lastCapturedIndex() >= 1 ? translated.arg(match.captured(1)) : translated;
    }
    return message;
}

} // namespace halvo_smart_forms

namespace halvo_smart_forms::validators {

bool isEmpty(const Json &value)
{
    if (value.is_null())
        return true;
    if (value.is_string())
        return textOf(value).trimmed().isEmpty();
    if (value.is_array() || value.is_object())
        return value.empty();
    // Numbers and flags always count as filled, including 0 and false. An unticked box thus passes
    // required; checked is the one that demands true.
    return false;
}

Validator required(std::optional<QString> message)
{
    // The test can always pass because failing has already turned down empty values.
    return failing([](const Json &) { return true; }, message.value_or(u"This field cannot be empty."_qs));
}

Validator numeric(std::optional<QString> message)
{
    return failing([](const Json &v) { return numberOf(v).has_value(); },
                   message.value_or(u"Value must be numeric."_qs));
}

Validator integer(std::optional<QString> message)
{
    return failing(
        [](const Json &v) {
            // JSON integers need no detour through text. Other values must read completely as a
            // 64-bit integer: "42" passes, "4.2" and numbers beyond that range fail.
            if (v.is_number_integer())
                return true;
            bool ok = false;
            textOf(v).trimmed().toLongLong(&ok);
            return ok;
        },
        message.value_or(u"Value must be an integer."_qs));
}

Validator min(double minimum, std::optional<QString> message)
{
    return failing(
        [minimum](const Json &v) {
            // A value that does not read as a number fails with the limit's message. The limit
            // itself is allowed: with a minimum of 5, "5" passes and "4.9" does not.
            const auto n = numberOf(v);
            return n && *n >= minimum;
        },
        message.value_or(u"Value must be greater than or equal to %1."_qs.arg(numberText(minimum))));
}

Validator max(double maximum, std::optional<QString> message)
{
    return failing(
        [maximum](const Json &v) {
            // As in min, the limit is included and text that is no number fails.
            const auto n = numberOf(v);
            return n && *n <= maximum;
        },
        message.value_or(u"Value must be less than or equal to %1."_qs.arg(numberText(maximum))));
}

Validator minLength(qint64 length, std::optional<QString> message)
{
    // The length counts UTF-16 units of the untrimmed text: " ab" has 3, and an emoji outside the
    // basic plane counts as 2.
    return failing([length](const Json &v) { return textOf(v).size() >= length; },
                   message.value_or(u"Value must have a length greater than or equal to %1."_qs.arg(length)));
}

Validator maxLength(qint64 length, std::optional<QString> message)
{
    return failing([length](const Json &v) { return textOf(v).size() <= length; },
                   message.value_or(u"Value must have a length less than or equal to %1."_qs.arg(length)));
}

Validator match(const QString &pattern, std::optional<QString> message)
{
    const QRegularExpression expression(pattern);
    // This way out bypasses failing, so even an empty value passes when the pattern is unusable.
    if (!expression.isValid())
        return [](const Json &) -> std::optional<QString> { return std::nullopt; };
    // The search is not anchored: "[0-9]{3}" accepts "ab1234", while "^[0-9]{3}$" demands exactly
    // three digits. Unlike in email and url, surrounding spaces are part of the text.
    return failing([expression](const Json &v) { return expression.match(textOf(v)).hasMatch(); },
                   message.value_or(u"Value does not match pattern."_qs));
}

Validator email(std::optional<QString> message)
{
    static const QRegularExpression address(uR"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$)"_qs);
    return failing([](const Json &v) { return address.match(textOf(v).trimmed()).hasMatch(); },
                   message.value_or(u"This field requires a valid email address."_qs));
}

Validator url(std::optional<QString> message)
{
    // An optional http, https or ftp scheme, a host name with a dot (or
    // localhost, or an IPv4 address), an optional port and the rest.
    static const QRegularExpression address(
        uR"(^((https?|ftp)://)?(localhost|([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\.)+[A-Za-z]{2,}|\d{1,3}(\.\d{1,3}){3})(:\d{1,5})?([/?#]\S*)?$)"_qs,
        QRegularExpression::CaseInsensitiveOption);
    // "example.com:8080/a" passes without a scheme. "intranet" fails for want of a dot, and a
    // space inside the address fails too.
    return failing([](const Json &v) { return address.match(textOf(v).trimmed()).hasMatch(); },
                   message.value_or(u"This field requires a valid URL address."_qs));
}

Validator equal(const Json &expected, std::optional<QString> message)
{
    // Compares JSON values, so the type counts: the text "5" does not equal the number 5, though
    // the numbers 5 and 5.0 are equal.
    return failing([expected](const Json &v) { return v == expected; },
                   message.value_or(u"This field value must be equal to %1."_qs.arg(jsonText(expected))));
}

Validator checked(QString message)
{
    return [message = std::move(message)](const Json &value) -> std::optional<QString> {
        // The type test guards get<bool>, which throws on other types. Null, false and even the
        // text "true" give the message.
        if (value.is_boolean() && value.get<bool>())
            return std::nullopt;
        return message;
    };
}

Validator compose(QList<Validator> list)
{
    return [list = std::move(list)](const Json &value) -> std::optional<QString> {
        for (const Validator &check : list) {
            // Stops at the first failure, so the order of the list picks the message: numeric
            // before min(5) answers "abc" with the numeric message. An empty list passes
            // everything. Each function in the list must be set, since calling an empty
            // std::function throws.
            if (auto error = check(value))
                return error;
        }
        return std::nullopt;
    };
}

Validator skipEmpty(QList<Validator> list)
{
    return [all = compose(std::move(list))](const Json &value) -> std::optional<QString> {
        // Needed for optional fields because most checks fail an empty value by themselves. With
        // minLength(3) inside, "" passes while "ab" still fails.
        if (isEmpty(value))
            return std::nullopt;
        return all(value);
    };
}

} // namespace halvo_smart_forms::validators
