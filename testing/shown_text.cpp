#include "testing/shown_text.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <utility>
#include <vector>

namespace testing {

namespace {

using Rule = std::pair<const char *, QRegularExpression>;

QStringList findings(const QStringList &shown, const std::vector<Rule> &rules)
{
    QStringList found;
    for (const QString &raw : shown) {
        // A no-break or other wide space hides nothing.
        const QString text = raw.simplified();
        for (const auto &[name, pattern] : rules) {
            if (pattern.match(text).hasMatch())
                found << QString::fromLatin1(name) + u": "_qs + text;
        }
    }
    return found;
}

} // namespace

QStringList internalTextIn(const QStringList &shown)
{
    static const std::vector<Rule> rules{
        {"a class or exception name", QRegularExpression(uR"(\b[A-Z]\w*(?:Exception|Error)\b)"_qs)},
        {"a scope", QRegularExpression(uR"(::)"_qs)},
        {"a function", QRegularExpression(uR"(\b\w+\(\s*\)|\b[a-z]+[A-Z]\w*\()"_qs)},
        {"returned null", QRegularExpression(uR"(\breturned\s+null)"_qs, QRegularExpression::CaseInsensitiveOption)},
        {"a request line",
         QRegularExpression(uR"(\b(?:GET|POST|PUT|PATCH|DELETE|HEAD|OPTIONS)\s+\S*/|\bHTTP/\d)"_qs)},
        {"a file path", QRegularExpression(uR"((?:^|[\s"'(:=])(?:/[\w.@%+~-]+){2,})"_qs)},
        {"an address", QRegularExpression(uR"(\b[a-z][a-z0-9+.-]*://)"_qs)},
        {"Qt's own error text",
         QRegularExpression(
             uR"(\b(?:Permission denied|Unsupported image format|Connection refused|Connection closed|Host \S* ?not found|Operation canceled|Unknown error|No such file or directory|Error transferring|Socket operation timed out|Network unreachable|server replied|SSL handshake failed|Is a directory|Not a directory|Device not open|Cannot load library|Image is empty)\b)"_qs,
             QRegularExpression::CaseInsensitiveOption)},
    };
    return findings(shown, rules);
}

QStringList otherLanguageIn(const QStringList &shown, bool pageIsEnglish)
{
    static const std::vector<Rule> german{
        {"German words",
         QRegularExpression(
             uR"([äöüßÄÖÜ]|\b(?:nicht|konnte|Fehler|erneut|versuchen|wurde|werden|Eingabe|verwerfen|Schliessen|Abbrechen|Bleiben|gespeichert|fehlgeschlagen|der|die|das|und|ist|ein|eine)\b)"_qs)},
    };
    static const std::vector<Rule> english{
        {"English words",
         QRegularExpression(
             uR"(\b(?:the|failed|could not|cannot|try again|error|please|were|is not|discard|stay|something went wrong)\b)"_qs,
             QRegularExpression::CaseInsensitiveOption)},
    };
    return findings(shown, pageIsEnglish ? german : english);
}

namespace {

// A literal of the sources as the program holds it.
QString unescaped(const QString &literal)
{
    QString text = literal;
    // The joins of adjacent pieces.
    static const QRegularExpression join(uR"re((?<!\\)"\s*u")re"_qs);
    text.remove(join);
    text.replace(u"\\\""_qs, u"\""_qs);
    text.replace(u"\\n"_qs, u"\n"_qs);
    text.replace(u"\\\\"_qs, u"\\"_qs);
    static const QRegularExpression code(u"\\\\u([0-9a-fA-F]{4})"_qs);
    for (QRegularExpressionMatch match = code.match(text); match.hasMatch(); match = code.match(text))
        text.replace(match.capturedStart(), match.capturedLength(), QChar(match.captured(1).toUShort(nullptr, 16)));
    return text;
}

const QRegularExpression &placeholder()
{
    static const QRegularExpression pattern(u"%\\d"_qs);
    return pattern;
}

// The words of a text, in lower case.
QStringList wordsOf(const QString &text, qsizetype least)
{
    static const QRegularExpression word(u"\\p{L}+"_qs);
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString one = it.next().captured().toLower();
        if (one.size() >= least)
            words << one;
    }
    return words;
}

// How each side is looked for: a side of one word short enough to be a word
// of both languages is found only as a whole text (a button's "Retry"); a
// longer one, or one of several words (its "%1" standing for anything),
// inside a text too, tried where the text holds its longest word.
ProgramWords::Rules rulesOf(const QStringList &sides)
{
    ProgramWords::Rules rules;
    for (const QString &side : sides) {
        const QString plain = side.simplified();
        const QStringList parts = plain.split(placeholder());
        if (parts.join(QString()).simplified().size() < 3)
            continue;
        if (!plain.contains(u' ') && plain.size() < 6) {
            rules.whole.insert(plain, side);
            continue;
        }
        QString anchor;
        for (const QString &word : wordsOf(parts.join(u' '), 1)) {
            if (word.size() > anchor.size())
                anchor = word;
        }
        if (anchor.isEmpty())
            continue;
        QStringList escaped;
        for (const QString &part : parts)
            escaped << QRegularExpression::escape(part);
        rules.byAnchor.insert(anchor, qsizetype(rules.patterns.size()));
        rules.patterns.push_back(
            {side, QRegularExpression(u"(?:^|\\W)"_qs + escaped.join(u".*?"_qs) + u"(?:$|\\W)"_qs)});
    }
    return rules;
}

QStringList sidesFound(const QString &text, const ProgramWords::Rules &rules)
{
    QStringList found;
    if (const auto whole = rules.whole.constFind(text); whole != rules.whole.cend())
        found << *whole;
    QSet<qsizetype> tried;
    for (const QString &word : wordsOf(text, 1)) {
        for (auto it = rules.byAnchor.constFind(word); it != rules.byAnchor.cend() && it.key() == word; ++it) {
            if (tried.contains(*it))
                continue;
            tried.insert(*it);
            const ProgramWords::Rule &rule = rules.patterns.at(size_t(*it));
            if (rule.pattern.match(text).hasMatch())
                found << rule.words;
        }
    }
    return found;
}

// The literal as the sources write it, with the arguments it is given.
const QString &literalPattern()
{
    // Adjacent pieces (u"..." u"..."_qs, a text wrapped over lines) are one.
    static const QString literal =
        uR"re(u"((?:[^"\\]|\\.)*(?:"\s*u"(?:[^"\\]|\\.)*)*)"_q?s\b(?:\.arg\((?:[^()]|\([^()]*\))*\))*)re"_qs;
    return literal;
}

} // namespace

ProgramWords programWords(const QString &sourceRoot)
{
    const QString &literal = literalPattern();
    static const QRegularExpression screenPair(u"inScreenLanguage\\(\\s*[^,;]+,\\s*"_qs + literal
                                               + u"\\s*,\\s*"_qs + literal);
    static const QRegularExpression wordsPair(u"\\bWords\\s*[({]\\s*"_qs + literal + u"\\s*,\\s*"_qs
                                              + literal);
    static const QRegularExpression returnedPair(u"return\\s*\\{\\s*"_qs + literal + u"\\s*,\\s*"_qs
                                                 + literal + u"\\s*\\}"_qs);
    // A choice by a flag of the language: `english ? English : German`.
    static const QRegularExpression choicePair(u"\\b(\\w*(?:[Ee]nglish|[Gg]erman)\\w*)\\s*\\?\\s*"_qs + literal
                                               + u"\\s*:\\s*"_qs + literal);
    static const QRegularExpression givesWords(u"^(?:platform::)?Words\\s+\\w+\\("_qs,
                                               QRegularExpression::MultilineOption);
    // A call that hands a widget what it shows: its text, tooltip,
    // placeholder, accessible name or title, an entry of a list, a tab or a
    // menu, a failure's words, or a helper that makes a label or a button.
    static const QRegularExpression shownCall(
        uR"(\b(?:setText|setToolTip|setPlainToolTip|setPlaceholderText|setWindowTitle|setAccessibleName|setAccessibleDescription|setStatusTip|setTitle|setTabText|setTabToolTip|addTab|insertTab|addItem|insertItem|showFailure|setLabelText|QAction|addAction|QGroupBox|QCheckBox|QRadioButton|EmptyState|\w*Label|\w*Button)\s*\()"_qs);
    static const QRegularExpression literalIn(literal);
    // What a screen says where there is nothing to show.
    static const QRegularExpression empty(
        uR"(^(?:No|Keine?n?|Noch kein\w*|Nothing|Nichts|None|All clear|Alles erledigt)\b)"_qs);
    struct Pair
    {
        QString german;
        QString english;
    };
    QList<Pair> pairs;
    struct Shown
    {
        QString where;
        QString text;
    };
    QList<Shown> shown;
    ProgramWords words;
    QDirIterator files(sourceRoot, {u"*.cpp"_qs, u"*.h"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString inTree = path.mid(sourceRoot.size());
        if (inTree.contains(u"/build"_qs) || inTree.contains(u"/tests/"_qs) || inTree.startsWith(u"/testing/"_qs)
            || inTree.startsWith(u"/bench/"_qs) || inTree.startsWith(u"/."_qs))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        ++words.files;
        // The pairs, blanked where they stand, so that what is left are the
        // literals shown in one language.
        QString blanked = source;
        const auto collect = [&](const QRegularExpression &pattern) {
            for (auto it = pattern.globalMatch(source); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                pairs.append({unescaped(match.captured(1)), unescaped(match.captured(2))});
                blanked.replace(match.capturedStart(), match.capturedLength(),
                                QString(match.capturedLength(), u' '));
            }
        };
        collect(screenPair);
        collect(wordsPair);
        for (auto it = choicePair.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const bool englishFirst = match.captured(1).contains(u"nglish"_qs);
            const QString first = unescaped(match.captured(2));
            const QString second = unescaped(match.captured(3));
            pairs.append(englishFirst ? Pair{second, first} : Pair{first, second});
            blanked.replace(match.capturedStart(), match.capturedLength(), QString(match.capturedLength(), u' '));
        }
        if (givesWords.match(source).hasMatch())
            collect(returnedPair);
        // Every literal among the call's arguments.
        for (auto it = shownCall.globalMatch(blanked); it.hasNext();) {
            const QRegularExpressionMatch call = it.next();
            qsizetype end = call.capturedEnd();
            for (int depth = 1; end < blanked.size() && depth > 0; ++end) {
                const QChar c = blanked.at(end);
                if (c == u'"') {
                    // Over a literal, its escapes included.
                    for (++end; end < blanked.size() && blanked.at(end) != u'"'; ++end) {
                        if (blanked.at(end) == u'\\')
                            ++end;
                    }
                } else if (c == u'(') {
                    ++depth;
                } else if (c == u')') {
                    --depth;
                } else if (c == u';' || c == u'{') {
                    break;
                }
            }
            const QString arguments = blanked.mid(call.capturedEnd(), end - call.capturedEnd());
            static const QRegularExpression joinedToAName(uR"([\w\]]\s*\+\s*$)"_qs);
            for (auto at = literalIn.globalMatch(arguments); at.hasNext();) {
                const QRegularExpressionMatch match = at.next();
                // A word joined to a name (an object's name and its suffix)
                // is no text of its own.
                // nor is a key in lower case ("send", "discard").
                static const QRegularExpression key(uR"(^[a-z][a-z0-9_.-]*$)"_qs);
                if (key.match(match.captured(1)).hasMatch()
                    || (!match.captured(1).contains(u' ')
                        && joinedToAName.match(QStringView(arguments).left(match.capturedStart())).hasMatch()))
                    continue;
                const qsizetype line =
                    QStringView(blanked).left(call.capturedEnd() + match.capturedStart(1)).count(u'\n') + 1;
                shown.append({inTree.mid(1) + u':' + QString::number(line), unescaped(match.captured(1))});
            }
        }
    }
    QSet<QString> germanSides;
    QSet<QString> englishSides;
    QHash<QString, int> germanCount;
    QHash<QString, int> englishCount;
    for (const Pair &pair : std::as_const(pairs)) {
        germanSides.insert(pair.german.trimmed());
        englishSides.insert(pair.english.trimmed());
        const QStringList german = wordsOf(pair.german, 4);
        const QStringList english = wordsOf(pair.english, 4);
        for (const QString &word : QSet<QString>(german.cbegin(), german.cend()))
            ++germanCount[word];
        for (const QString &word : QSet<QString>(english.cbegin(), english.cend()))
            ++englishCount[word];
    }
    // A word of one side only, and of more than one pair: one pair alone
    // may borrow a word of the other language ("Status").
    for (auto it = germanCount.cbegin(); it != germanCount.cend(); ++it) {
        if (!englishCount.contains(it.key()) && it.value() > 1)
            words.germanVocabulary.insert(it.key());
    }
    for (auto it = englishCount.cbegin(); it != englishCount.cend(); ++it) {
        if (!germanCount.contains(it.key()) && it.value() > 1)
            words.englishVocabulary.insert(it.key());
    }
    words.pairs = int(pairs.size());
    words.shownLiterals = int(shown.size());
    // The shown literals of one language join that language's side.
    for (const Shown &one : std::as_const(shown)) {
        const TextLanguage language = languageOf(one.text, words);
        words.shown.append({one.where, one.text, language});
        if (language == TextLanguage::german) {
            pairs.append({one.text, QString()});
            germanSides.insert(one.text.trimmed());
        } else if (language == TextLanguage::english) {
            pairs.append({QString(), one.text});
            englishSides.insert(one.text.trimmed());
        }
    }
    for (const auto &[de, en] : std::as_const(pairs)) {
        if (de.trimmed() != en.trimmed() && !englishSides.contains(de.trimmed()) && de.trimmed().size() >= 3)
            words.german << de.trimmed();
        if (de.trimmed() != en.trimmed() && !germanSides.contains(en.trimmed()) && en.trimmed().size() >= 3)
            words.english << en.trimmed();
        for (const QString &side : {de.trimmed(), en.trimmed()}) {
            if (empty.match(side).hasMatch())
                words.emptyStates << side;
        }
    }
    for (const Shown &one : std::as_const(shown)) {
        if (empty.match(one.text.trimmed()).hasMatch())
            words.emptyStates << one.text.trimmed();
    }
    // A word alone ("No", "None") is an answer, not an empty state.
    words.emptyStates.removeIf([](const QString &side) { return !side.simplified().contains(u' '); });
    words.german.removeDuplicates();
    words.english.removeDuplicates();
    words.emptyStates.removeDuplicates();
    words.germanRules = rulesOf(words.german);
    words.englishRules = rulesOf(words.english);
    // (An example of a path or an address is no word: what stands in its
    // place is the user's.)
    static const QRegularExpression value(uR"(^(?:\w+:/)?/\S*$)"_qs);
    QStringList literals;
    for (const Shown &one : std::as_const(shown)) {
        if (!value.match(one.text.trimmed()).hasMatch())
            literals << one.text.trimmed();
    }
    literals.removeDuplicates();
    words.shownRules = rulesOf(literals);
    for (const QString &side : std::as_const(words.emptyStates)) {
        QStringList escaped;
        for (const QString &part : side.simplified().split(placeholder()))
            escaped << QRegularExpression::escape(part);
        words.emptyRules.push_back({side, QRegularExpression(u"^"_qs + escaped.join(u".*?"_qs) + u"$"_qs)});
    }
    return words;
}

QStringList programWordsOfOtherLanguageIn(const QStringList &shown, bool pageIsEnglish, const ProgramWords &words)
{
    const ProgramWords::Rules &rules = pageIsEnglish ? words.germanRules : words.englishRules;
    QStringList found;
    for (const QString &raw : shown) {
        const QString text = raw.simplified();
        for (const QString &side : sidesFound(text, rules)) {
            found << (pageIsEnglish ? u"German words of the program (\""_qs : u"English words of the program (\""_qs)
                         + side + u"\"): "_qs + text;
        }
    }
    return found;
}

QStringList programLiteralsIn(const QString &shown, const ProgramWords &words)
{
    QStringList found;
    for (const QString &literal : sidesFound(shown.simplified(), words.shownRules))
        found << QString(literal).replace(placeholder(), u" "_qs);
    return found;
}

bool saysNothingIsThere(const QString &shown, const ProgramWords &words)
{
    static const QRegularExpression nought(uR"((?:^|[\s(])0(?:\s+\p{L}|\s*\)|$))"_qs);
    static const QRegularExpression reassuring(uR"(^(?:All clear|Alles erledigt)$|\((?:all|alle) \w+ allowed\))"_qs);
    const QString text = shown.simplified();
    if (nought.match(text).hasMatch() || reassuring.match(text).hasMatch())
        return true;
    return std::any_of(words.emptyRules.cbegin(), words.emptyRules.cend(),
                       [&](const ProgramWords::Rule &rule) { return rule.pattern.match(text).hasMatch(); });
}

TextLanguage languageOf(const QString &text, const ProgramWords &words)
{
    // Markup is no word of either language.
    static const QRegularExpression markup(u"<[^>]*>|&\\w+;"_qs);
    QString plain = text;
    plain.remove(placeholder());
    plain.remove(markup);
    // The word rules place a text for sure; the pairs' words, of which a
    // few are borrowed by the other language ("Service", "Server"), by
    // their count.
    const bool german = !otherLanguageIn({plain}, true).isEmpty();
    const bool english = !otherLanguageIn({plain}, false).isEmpty();
    if (german || english)
        return german && english ? TextLanguage::both : german ? TextLanguage::german : TextLanguage::english;
    int germanWords = 0;
    int englishWords = 0;
    for (const QString &word : wordsOf(plain, 4)) {
        germanWords += words.germanVocabulary.contains(word);
        englishWords += words.englishVocabulary.contains(word);
    }
    return germanWords > englishWords   ? TextLanguage::german
           : englishWords > germanWords ? TextLanguage::english
                                        : TextLanguage::none;
}

QStringList shownLiteralsOutOfLanguage(const ProgramWords &words)
{
    QStringList found;
    const auto name = [](TextLanguage language) {
        return language == TextLanguage::german ? u"German"_qs
               : language == TextLanguage::english ? u"English"_qs
                                                    : u"both languages"_qs;
    };
    // By file: the language most of its literals are in.
    QHash<QString, QHash<int, int>> counts;
    for (const ProgramWords::ShownLiteral &one : words.shown)
        ++counts[one.where.section(u':', 0, 0)][int(one.language)];
    for (const ProgramWords::ShownLiteral &one : words.shown) {
        const QHash<int, int> &file = counts.value(one.where.section(u':', 0, 0));
        const int german = file.value(int(TextLanguage::german));
        const int english = file.value(int(TextLanguage::english));
        const bool out = one.language == TextLanguage::both
                         || (one.language == TextLanguage::german && german <= english)
                         || (one.language == TextLanguage::english && english <= german);
        if (out)
            found << one.where + u": "_qs + name(one.language) + u": "_qs + one.text;
    }
    return found;
}

} // namespace testing
