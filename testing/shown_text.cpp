#include "testing/shown_text.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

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
    text.replace(u"\\\""_qs, u"\""_qs);
    text.replace(u"\\n"_qs, u"\n"_qs);
    text.replace(u"\\\\"_qs, u"\\"_qs);
    return text;
}

} // namespace

ProgramWords programWords(const QString &sourceRoot)
{
    static const QString literal = uR"re(u"((?:[^"\\]|\\.)*)"_qs(?:\.arg\((?:[^()]|\([^()]*\))*\))*)re"_qs;
    static const QRegularExpression screenPair(u"inScreenLanguage\\(\\s*[^,;]+,\\s*"_qs + literal
                                               + u"\\s*,\\s*"_qs + literal);
    static const QRegularExpression wordsPair(u"\\bWords\\s*[({]\\s*"_qs + literal + u"\\s*,\\s*"_qs
                                              + literal);
    static const QRegularExpression returnedPair(u"return\\s*\\{\\s*"_qs + literal + u"\\s*,\\s*"_qs
                                                 + literal + u"\\s*\\}"_qs);
    static const QRegularExpression givesWords(u"^(?:platform::)?Words\\s+\\w+\\("_qs,
                                               QRegularExpression::MultilineOption);
    QList<std::pair<QString, QString>> pairs;
    ProgramWords words;
    QDirIterator files(sourceRoot, {u"*.cpp"_qs, u"*.h"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString inTree = path.mid(sourceRoot.size());
        if (inTree.contains(u"/build/"_qs) || inTree.contains(u"/tests/"_qs) || inTree.startsWith(u"/testing/"_qs)
            || inTree.startsWith(u"/bench/"_qs))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        ++words.files;
        const auto collect = [&](const QRegularExpression &pattern) {
            for (auto it = pattern.globalMatch(source); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                pairs.append({unescaped(match.captured(1)), unescaped(match.captured(2))});
            }
        };
        collect(screenPair);
        collect(wordsPair);
        if (givesWords.match(source).hasMatch())
            collect(returnedPair);
    }
    QSet<QString> german;
    QSet<QString> english;
    for (const auto &[de, en] : pairs) {
        german.insert(de.trimmed());
        english.insert(en.trimmed());
    }
    words.pairs = int(pairs.size());
    for (const auto &[de, en] : pairs) {
        if (de.trimmed() != en.trimmed() && !english.contains(de.trimmed()) && de.trimmed().size() >= 3)
            words.german << de.trimmed();
        if (de.trimmed() != en.trimmed() && !german.contains(en.trimmed()) && en.trimmed().size() >= 3)
            words.english << en.trimmed();
    }
    words.german.removeDuplicates();
    words.english.removeDuplicates();
    // A side of one word short enough to be a word of both languages is
    // found only as a whole text (a button's "Retry"); a longer one, or one
    // of several words (its "%1" standing for anything), inside a text too.
    static const QRegularExpression placeholder(u"%\\d"_qs);
    const auto rulesOf = [](const QStringList &sides) {
        std::vector<ProgramWords::Rule> rules;
        for (const QString &side : sides) {
            const QString plain = side.simplified();
            const QStringList parts = plain.split(placeholder);
            if (parts.join(QString()).simplified().size() < 3)
                continue;
            if (!plain.contains(u' ') && plain.size() < 6) {
                rules.push_back({side, QRegularExpression(u"^"_qs + QRegularExpression::escape(plain) + u"$"_qs)});
                continue;
            }
            QStringList escaped;
            for (const QString &part : parts)
                escaped << QRegularExpression::escape(part);
            rules.push_back({side, QRegularExpression(u"(?:^|\\W)"_qs + escaped.join(u".*?"_qs) + u"(?:$|\\W)"_qs)});
        }
        return rules;
    };
    words.germanRules = rulesOf(words.german);
    words.englishRules = rulesOf(words.english);
    return words;
}

QStringList programWordsOfOtherLanguageIn(const QStringList &shown, bool pageIsEnglish, const ProgramWords &words)
{
    const std::vector<ProgramWords::Rule> &rules = pageIsEnglish ? words.germanRules : words.englishRules;
    QStringList found;
    for (const QString &raw : shown) {
        const QString text = raw.simplified();
        for (const ProgramWords::Rule &rule : rules) {
            if (rule.pattern.match(text).hasMatch())
                found << (pageIsEnglish ? u"German words of the program (\""_qs : u"English words of the program (\""_qs)
                             + rule.words + u"\"): "_qs + text;
        }
    }
    return found;
}

} // namespace testing
