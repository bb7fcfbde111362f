/*
 * Makes random passwords and passphrases and rates how hard a password is to guess. Both
 * generators take each choice from the QRandomGenerator they are given, so the order of the draws
 * decides what a seeded generator yields. The rating is separate from them: it looks only at the
 * finished text, turning its length and character classes into bits, a strength step and a
 * fraction.
 */
#include "halvo_pwd_manager/generators/password_generator.h"

#include <QtMath>

#include <algorithm>

namespace halvo_pwd_manager {

namespace {

// The index follows the order of the enabled array in PasswordGenerator::generate: uppercase,
// lowercase, digits, symbols. The two must change together.
const QString &generatorClass(int index)
{
    static const QString classes[] = {
        QString::fromUtf16(password_classes::kUppercase),
        QString::fromUtf16(password_classes::kLowercase),
        QString::fromUtf16(password_classes::kDigits),
        QString::fromUtf16(password_classes::kSymbols),
    };
    return classes[index];
}

// The pool must not be empty. bounded excludes its limit, so the last index is size - 1.
QChar drawFrom(QRandomGenerator &random, const QString &pool)
{
    return pool.at(int(random.bounded(quint32(pool.size()))));
}

} // namespace

PasswordGeneratorConfig PasswordGeneratorConfig::copyWith(const Changes &changes) const
{
    // A field left unset in changes keeps its present value.
    PasswordGeneratorConfig copy = *this;
    copy.length = changes.length.value_or(length);
    copy.uppercase = changes.uppercase.value_or(uppercase);
    copy.lowercase = changes.lowercase.value_or(lowercase);
    copy.digits = changes.digits.value_or(digits);
    copy.symbols = changes.symbols.value_or(symbols);
    return copy;
}

PasswordGenerator::PasswordGenerator(QRandomGenerator &random)
    : m_random(random)
{
}

QString PasswordGenerator::generate(const PasswordGeneratorConfig &config) const
{
    const bool enabled[] = {config.uppercase, config.lowercase, config.digits, config.symbols};
    QString pool;
    QString required;
    for (int i = 0; i < 4; ++i) {
        if (enabled[i])
            pool += generatorClass(i);
    }
    // With no class enabled the pool falls back to lowercase and digits. The required list then
    // stays empty, so neither of the two is guaranteed to appear.
    if (pool.isEmpty())
        pool = generatorClass(1) + generatorClass(2);

    const int length = std::max(0, config.length);
    QString password;
    password.reserve(length);
    for (int i = 0; i < length; ++i)
        password.append(drawFrom(m_random, pool));
    for (int i = 0; i < 4; ++i) {
        if (enabled[i])
            required.append(drawFrom(m_random, generatorClass(i)));
    }
    // Overwrites the front with one character of each enabled class, so each appears when the
    // length allows it. With all four enabled and length 2, only the uppercase and the lowercase
    // one fit.
    for (int i = 0; i < required.size() && i < password.size(); ++i)
        password[i] = required.at(i);

    // Fisher-Yates with the same source.
    for (int i = int(password.size()) - 1; i > 0; --i) {
        // j may equal i, which leaves the character in place; without that choice the orders would
        // not be equally likely. The shuffle also moves the required characters away from the
        // front.
        const int j = int(m_random.bounded(quint32(i + 1)));
        std::swap(password[i], password[j]);
    }
    return password;
}

PassphraseGenerator::PassphraseGenerator(QRandomGenerator &random)
    : m_random(random)
{
}

QString PassphraseGenerator::generate(int wordCount, const QString &separator, bool capitalize,
                                      bool addNumber) const
{
    const std::span<const char *const> words = wordList();
    QStringList elements;
    for (int i = 0; i < wordCount; ++i) {
        QString word = QString::fromLatin1(words[m_random.bounded(quint32(words.size()))]);
        if (capitalize && !word.isEmpty())
            word[0] = word.at(0).toUpper();
        elements.append(word);
    }
    if (addNumber) {
        // 0 to 99 without a leading zero, as an element of its own. Four words leave five places
        // for it, from before the first to after the last, and the result has five elements.
        const QString number = QString::number(m_random.bounded(100));
        const int position = int(m_random.bounded(quint32(elements.size() + 1)));
        elements.insert(position, number);
    }
    return elements.join(separator);
}

QString passwordStrengthText(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::weak:
        return u"PasswordStrength.weak"_qs;
    case PasswordStrength::fair:
        return u"PasswordStrength.fair"_qs;
    case PasswordStrength::good:
        return u"PasswordStrength.good"_qs;
    case PasswordStrength::strong:
        return u"PasswordStrength.strong"_qs;
    case PasswordStrength::veryStrong:
        return u"PasswordStrength.veryStrong"_qs;
    }
    // Reached only by a value outside the enum.
    return {};
}

double EntropyResult::fraction() const
{
    // 128 bits or more fill the scale; 64 bits give 0.5.
    return std::clamp(bits / 128.0, 0.0, 1.0);
}

EntropyResult calculateEntropy(const QString &password)
{
    if (password.isEmpty())
        return {};
    bool lower = false, upper = false, digit = false, other = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            lower = true;
        else if (u >= u'A' && u <= u'Z')
            upper = true;
        else if (u >= u'0' && u <= u'9')
            digit = true;
        else
            other = true;
    }
    // Each class present adds its full size, however few of its characters occur. "abc123" has a
    // pool of 26 + 10 = 36 and gets 6 * log2(36), about 31 bits, which is fair.
    int pool = (lower ? 26 : 0) + (upper ? 26 : 0) + (digit ? 10 : 0) + (other ? 33 : 0);
    if (pool == 0)
        pool = 1;
    EntropyResult result;
    // size() counts UTF-16 units, so a character outside the basic plane counts twice.
    result.bits = double(password.size()) * std::log2(double(pool));
    // The limits are exclusive: exactly 60 bits is already strong.
    if (result.bits < 28)
        result.strength = PasswordStrength::weak;
    else if (result.bits < 36)
        result.strength = PasswordStrength::fair;
    else if (result.bits < 60)
        result.strength = PasswordStrength::good;
    else if (result.bits < 80)
        result.strength = PasswordStrength::strong;
    else
        result.strength = PasswordStrength::veryStrong;
    return result;
}

} // namespace halvo_pwd_manager
