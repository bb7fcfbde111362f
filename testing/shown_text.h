#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace testing {

// What a failure shown to the user may not read like. Each finding names its
// rule and the text it was found in.

// Text that belongs in the log and the details for support: an exception's
// or a class's name, "::", a function's name, "returned null", a request
// line, a file path, an address, or one of Qt's own error texts (a reply's, a file's, an
// image reader's).
QStringList internalTextIn(const QStringList &shown);

// Words of the other language than the page's: German words (umlauts, the
// common words of a German sentence) on an English page, English ones on a
// German page.
QStringList otherLanguageIn(const QStringList &shown, bool pageIsEnglish);

// The words the program holds in both languages, read from its sources:
// every pair a screen chooses from by its page's language
// (inScreenLanguage(widget, German, English), platform::Words(German,
// English), and what a function giving Words returns). A side that is the
// same in both, or that the program also uses in the other language, is
// left out.
struct ProgramWords
{
    QStringList german;
    QStringList english;
    // The files read and the pairs found, so that a reader sees the rule
    // had something to compare with.
    int files = 0;
    int pairs = 0;
    // How each side is looked for (see programWordsOfOtherLanguageIn).
    struct Rule
    {
        QString words;
        QRegularExpression pattern;
    };
    std::vector<Rule> germanRules;
    std::vector<Rule> englishRules;
};
ProgramWords programWords(const QString &sourceRoot);

// The program's own words of the other language than the page's in the
// shown texts: a text that is one of them, or holds one of several words
// (a "%1" of it standing for anything) or one single word of six letters or
// more.
QStringList programWordsOfOtherLanguageIn(const QStringList &shown, bool pageIsEnglish, const ProgramWords &words);

} // namespace testing
