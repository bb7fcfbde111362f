#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QSet>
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

// The language of a text: none where it holds no word that places it.
enum class TextLanguage { none, german, english, both };

// The words the program holds in each language, read from its sources:
// every pair a screen chooses from by its page's language
// (inScreenLanguage(widget, German, English), platform::Words(German,
// English), and what a function giving Words returns), and every literal it
// hands to a widget to show (a label's or button's text, a tooltip, a
// placeholder, an accessible name, a title, a failure's words) that the word
// rules or the pairs' words place in one language. A side that is the same
// in both, or that the program also uses in the other language, is left out.
struct ProgramWords
{
    QStringList german;
    QStringList english;
    // The words (lower case, four letters or more) found on one side of the
    // pairs only: what places a shown literal in its language.
    QSet<QString> germanVocabulary;
    QSet<QString> englishVocabulary;
    // What the program shows where there is nothing to show: its literals
    // that say no entry, none, nothing ("Keine …", "No … yet", "All clear").
    QStringList emptyStates;
    // The files read and the pairs and shown literals found, so that a
    // reader sees the rule had something to compare with.
    int files = 0;
    int pairs = 0;
    int shownLiterals = 0;
    // How each side is looked for (see programWordsOfOtherLanguageIn): a
    // whole text, or a pattern tried where the text holds its anchor word.
    struct Rule
    {
        QString words;
        QRegularExpression pattern;
    };
    struct Rules
    {
        QHash<QString, QString> whole;
        std::vector<Rule> patterns;
        QMultiHash<QString, qsizetype> byAnchor;
    };
    Rules germanRules;
    Rules englishRules;
    // Every literal the program shows, in whichever language: what tells the
    // program's words from the service's or the user's in a shown text.
    Rules shownRules;
    std::vector<Rule> emptyRules;
    // Each shown literal with where it stands ("<file>:<line>") and its
    // language.
    struct ShownLiteral
    {
        QString where;
        QString text;
        TextLanguage language = TextLanguage::none;
    };
    QList<ShownLiteral> shown;
};
ProgramWords programWords(const QString &sourceRoot);

// The program's own words of the other language than the page's in the
// shown texts: a text that is one of them, or holds one of several words
// (a "%1" of it standing for anything) or one single word of six letters or
// more.
QStringList programWordsOfOtherLanguageIn(const QStringList &shown, bool pageIsEnglish, const ProgramWords &words);

// The literals of the program a shown text is made of (a "%1" of one
// standing for anything), with their arguments left out: none where the
// text is the service's or the user's.
QStringList programLiteralsIn(const QString &shown, const ProgramWords &words);

// Whether a text says that there is nothing: one of the program's empty
// states, or a count of nought ("0 items", "(0)").
bool saysNothingIsThere(const QString &shown, const ProgramWords &words);

// The language a text is in by the word rules and the pairs' words.
TextLanguage languageOf(const QString &text, const ProgramWords &words);

// The literals the program shows outside its pairs that break the rule of
// one language: a literal of both languages, and in a file whose shown
// literals are of one language, one of the other. Each as
// "<file>:<line>: <language>: <literal>".
QStringList shownLiteralsOutOfLanguage(const ProgramWords &words);

} // namespace testing
