#include "testing/shown_text.h"

#include <QRegularExpression>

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

} // namespace testing
