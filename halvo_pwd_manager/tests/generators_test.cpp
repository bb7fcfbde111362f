/*
 * Tests the password generator, the passphrase generator and the entropy estimate. The generators
 * are random, so their rules are checked over hundreds of draws, and the positions seen are
 * collected to show that each possible one occurs. The entropy cases compare exact bit counts and
 * the strength bands on both sides of their edges.
 */
#include "halvo_pwd_manager/generators/password_generator.h"
#include "platform/interfaces/clipboard.h"
#include "testing/run_task.h"

#include <QRegularExpression>
#include <QSet>
#include <QtMath>

#include <gtest/gtest.h>

using namespace halvo_pwd_manager;

namespace {

// True when at least one character of `text` is in the set; used to show that a class is
// represented.
bool anyIn(const QString &text, const char16_t *chars)
{
    const QString set = QString::fromUtf16(chars);
    return std::any_of(text.begin(), text.end(), [&](QChar c) { return set.contains(c); });
}

// True for an empty text as well, so the length has to be checked separately where it matters.
bool allIn(const QString &text, const QString &set)
{
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return set.contains(c); });
}

} // namespace

TEST(PasswordGeneratorTest, EnabledClassesPresentAndPoolRespected)
{
    using namespace password_classes;
    const PasswordGenerator generator;
    const QString all = QString::fromUtf16(kUppercase) + QString::fromUtf16(kLowercase) + QString::fromUtf16(kDigits) +
                        QString::fromUtf16(kSymbols);
    // Pins the size and the last character of the symbol set, so an accidental cut or a badly
    // escaped character is noticed.
    EXPECT_EQ(QString::fromUtf16(kSymbols).size(), 29);
    EXPECT_EQ(QString::fromUtf16(kSymbols).back(), QChar(u'`'));

    // One draw could satisfy the rules by luck; 300 make a missing guarantee very likely to show.
    for (int draw = 0; draw < 300; ++draw) {
        const QString text = generator.generate({});
        ASSERT_EQ(text.size(), 20);
        EXPECT_TRUE(allIn(text, all)) << text.toStdString();
        EXPECT_TRUE(anyIn(text, kUppercase) && anyIn(text, kLowercase) && anyIn(text, kDigits) &&
                    anyIn(text, kSymbols))
            << text.toStdString();

        // Exactly as many classes as characters: each class once.
        const QString four = generator.generate({.length = 4});
        EXPECT_TRUE(anyIn(four, kUppercase) && anyIn(four, kLowercase) && anyIn(four, kDigits) &&
                    anyIn(four, kSymbols))
            << four.toStdString();

        // Too short for every class: the first ones in list order win.
        const QString two = generator.generate({.length = 2});
        ASSERT_EQ(two.size(), 2);
        EXPECT_TRUE(anyIn(two, kUppercase) && anyIn(two, kLowercase)) << two.toStdString();

        // Every class off: lower case and digits only.
        const QString none = generator.generate(
            {.length = 64, .uppercase = false, .lowercase = false, .digits = false, .symbols = false});
        // With no class enabled the generator falls back to a pool of its own and still delivers
        // the full length.
        ASSERT_EQ(none.size(), 64);
        EXPECT_TRUE(allIn(none, QString::fromUtf16(kLowercase) + QString::fromUtf16(kDigits))) << none.toStdString();

        const QString digits =
            generator.generate({.length = 8, .uppercase = false, .lowercase = false, .symbols = false});
        EXPECT_TRUE(allIn(digits, QString::fromUtf16(kDigits)));
    }
    // The shuffle moves the required characters: in a password of four,
    // the upper-case one stands anywhere.
    QSet<int> upperPositions;
    // With four equally likely positions, the chance that 200 draws miss one is about 4 ×
    // 0.75^200, far below anything a test run would meet.
    for (int draw = 0; draw < 200; ++draw) {
        const QString text = generator.generate({.length = 4});
        // Four characters for four classes means exactly one upper-case letter, so the first match
        // is the only one.
        upperPositions.insert(int(text.indexOf(QRegularExpression(u"[A-Z]"_qs))));
    }
    EXPECT_EQ(upperPositions, (QSet<int>{0, 1, 2, 3}));

    // Fields not named in the change keep their values: length becomes 12, symbols go off, the
    // other three stay on.
    const PasswordGeneratorConfig changed = PasswordGeneratorConfig{}.copyWith({.length = 12, .symbols = false});
    EXPECT_EQ(changed, (PasswordGeneratorConfig{12, true, true, true, false}));
}

TEST(PassphraseGeneratorTest, WordListElementsSeparatorCapitalsAndNumber)
{
    const auto words = PassphraseGenerator::wordList();
    ASSERT_EQ(words.size(), 1041u);
    QStringList list;
    for (const char *word : words)
        list << QString::fromLatin1(word);
    EXPECT_EQ(list.mid(0, 6), (QStringList{u"acid"_qs, u"acme"_qs, u"acre"_qs, u"aged"_qs, u"aide"_qs, u"ajar"_qs}));
    EXPECT_TRUE(list.contains(u"clock"_qs) && list.contains(u"flame"_qs));
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    // A set drops duplicates, so an equal count proves that each word occurs once; a repeated word
    // would lower the entropy of a phrase.
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 1041);
    for (const QString &word : list) {
        EXPECT_TRUE(word.size() == 4 || word.size() == 5) << word.toStdString();
        EXPECT_EQ(word, word.toLower());
    }

    const PassphraseGenerator generator;
    const QSet<QString> known(list.begin(), list.end());
    QSet<int> numberPositions;
    for (int draw = 0; draw < 300; ++draw) {
        const QStringList plain = generator.generate().split(u'-');
        // The defaults give five words joined by hyphens.
        ASSERT_EQ(plain.size(), 5);
        for (const QString &word : plain)
            EXPECT_TRUE(known.contains(word)) << word.toStdString();

        const QStringList spaced = generator.generate(3, u" "_qs, true, true).split(u' ');
        // Three words and the number make four elements: the number is added and does not take a
        // word's place.
        ASSERT_EQ(spaced.size(), 4);
        int numbers = 0;
        for (int i = 0; i < spaced.size(); ++i) {
            bool isNumber = false;
            const int value = spaced[i].toInt(&isNumber);
            if (isNumber) {
                ++numbers;
                numberPositions.insert(i);
                EXPECT_TRUE(value >= 0 && value <= 99);
                // Converting back and comparing catches padding: "07" would read as 7 and print as
                // "7".
                EXPECT_EQ(spaced[i], QString::number(value)); // no leading zero
            } else {
                EXPECT_TRUE(spaced[i].at(0).isUpper()) << spaced[i].toStdString();
                EXPECT_TRUE(known.contains(spaced[i].toLower()));
            }
        }
        EXPECT_EQ(numbers, 1);
    }
    // The number can stand first, between words and last.
    EXPECT_EQ(numberPositions, (QSet<int>{0, 1, 2, 3}));

    bool isNumber = false;
    generator.generate(0, u"-"_qs, false, true).toInt(&isNumber);
    // With no words asked for, the number stands alone, without a separator.
    EXPECT_TRUE(isNumber);
    EXPECT_EQ(generator.generate(0), QString());
}

TEST(EntropyTest, PoolSizesAndBands)
{
    // The expected bits are the length times log2 of the pool, the pool being the sum of the
    // classes that occur: 26 lower, 26 upper, 10 digits, 33 for the rest.
    struct Case
    {
        QString password;
        double bits;
        PasswordStrength strength;
    };
    const auto l2 = [](double x) { return std::log2(x); };
    // The mixed password uses 26 + 26 + 10 + 33 = 95 characters. At the edges, eight digits give
    // 26.6 bits and stay weak, nine give 29.9 and are fair; 17 lower-case letters give 79.9 and
    // are strong, 18 give 84.6 and are very strong. Repetition does not count against a password:
    // "aaaaaa" scores 6 × log2(26).
    const QList<Case> cases = {
        {QString(), 0, PasswordStrength::weak},
        {u"abc"_qs, 3 * l2(26), PasswordStrength::weak},
        {u"ABC"_qs, 3 * l2(26), PasswordStrength::weak},
        {u"123"_qs, 3 * l2(10), PasswordStrength::weak},
        {u"é€"_qs, 2 * l2(33), PasswordStrength::weak},
        {u"aB3!xY7?Qw9#"_qs, 12 * l2(95), PasswordStrength::strong},
        // Band edges: 28, 36, 60 and 80 bits.
        {u"12345678"_qs, 8 * l2(10), PasswordStrength::weak},
        {u"123456789"_qs, 9 * l2(10), PasswordStrength::fair},
        {u"aaaaaa"_qs, 6 * l2(26), PasswordStrength::fair},
        {u"aaaaa"_qs, 5 * l2(26), PasswordStrength::weak},
        {u"aaaaaaaa"_qs, 8 * l2(26), PasswordStrength::good},
        {u"aaaaaaaaaaaaa"_qs, 13 * l2(26), PasswordStrength::strong},
        {u"aaaaaaaaaaaaaaaaa"_qs, 17 * l2(26), PasswordStrength::strong},
        {u"aaaaaaaaaaaaaaaaaa"_qs, 18 * l2(26), PasswordStrength::veryStrong},
    };
    for (const Case &c : cases) {
        const EntropyResult result = calculateEntropy(c.password);
        EXPECT_NEAR(result.bits, c.bits, 1e-9) << c.password.toStdString();
        EXPECT_EQ(result.strength, c.strength) << c.password.toStdString();
    }
    // Rounded figures written out, independent of the formula the table uses.
    EXPECT_NEAR(calculateEntropy(u"abc"_qs).bits, 14.1, 0.05);
    EXPECT_NEAR(calculateEntropy(u"aB3!xY7?Qw9#"_qs).bits, 78.8, 0.05);
    // The fraction fits bits divided by 128 and capped at 1: 64 gives 0.5, and 200 would give 1.56
    // but stays at 1.
    EXPECT_EQ((EntropyResult{200, PasswordStrength::veryStrong}.fraction()), 1.0);
    EXPECT_EQ((EntropyResult{64, PasswordStrength::strong}.fraction()), 0.5);
    EXPECT_EQ(calculateEntropy({}).fraction(), 0.0);
    // The text includes the type's name before the value's.
    EXPECT_EQ(passwordStrengthText(PasswordStrength::veryStrong), u"PasswordStrength.veryStrong"_qs);
}
