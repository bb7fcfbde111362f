#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace halvo_pwd_manager {

// The options of a random password. Immutable; `copyWith` gives a changed
// copy. Screens keep `length` within 8 to 64.
struct PasswordGeneratorConfig
{
    int length = 20;
    bool uppercase = true;
    bool lowercase = true;
    bool digits = true;
    bool symbols = true;

    struct Changes
    {
        std::optional<int> length = std::nullopt;
        std::optional<bool> uppercase = std::nullopt;
        std::optional<bool> lowercase = std::nullopt;
        std::optional<bool> digits = std::nullopt;
        std::optional<bool> symbols = std::nullopt;
    };
    PasswordGeneratorConfig copyWith(const Changes &changes) const;

    bool operator==(const PasswordGeneratorConfig &) const = default;
};

// The character classes in pool order.
namespace password_classes {
inline constexpr char16_t kUppercase[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr char16_t kLowercase[] = u"abcdefghijklmnopqrstuvwxyz";
inline constexpr char16_t kDigits[] = u"0123456789";
inline constexpr char16_t kSymbols[] = u"!@#$%^&*()-_=+[]{}|;:,.<>?/~`";
} // namespace password_classes

// Random passwords from the enabled classes, every enabled class present
// whenever the length allows. With no class enabled the pool is the
// lower-case letters and the digits.
class PasswordGenerator
{
public:
    explicit PasswordGenerator(QRandomGenerator &random = *QRandomGenerator::system());
    QString generate(const PasswordGeneratorConfig &config) const;

private:
    QRandomGenerator &m_random;
};

// Passphrases from the built-in list of 1041 short words (about 10.02 bits
// each).
class PassphraseGenerator
{
public:
    static std::span<const char *const> wordList();

    explicit PassphraseGenerator(QRandomGenerator &random = *QRandomGenerator::system());
    // `wordCount` words drawn with repetition; with `capitalize` each starts
    // upper case; with `addNumber` a number 0-99 stands as an extra element
    // at a random place among them.
    QString generate(int wordCount = 5, const QString &separator = u"-"_qs, bool capitalize = false,
                     bool addNumber = false) const;

private:
    QRandomGenerator &m_random;
};

enum class PasswordStrength { weak, fair, good, strong, veryStrong };

// "PasswordStrength.weak" and so on.
QString passwordStrengthText(PasswordStrength strength);

struct EntropyResult
{
    double bits = 0;
    PasswordStrength strength = PasswordStrength::weak;

    // bits / 128, within 0..1, for a strength bar.
    double fraction() const;
};

// A strength estimate: length (UTF-16 units) times log2 of the pool made of
// the kinds of character present (26 a-z, 26 A-Z, 10 digits, 33 any other).
EntropyResult calculateEntropy(const QString &password);

} // namespace halvo_pwd_manager
