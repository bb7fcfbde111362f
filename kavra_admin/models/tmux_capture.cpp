/*
 * Cuts a pane capture down to its useful part and builds the folder path for files uploaded from a
 * pane. The two jobs share no state.
 */
#include "kavra_admin/models/tmux_capture.h"

#include <QList>
#include <QStringTokenizer>

#include <algorithm>

namespace kavra_admin {

namespace {

bool isContentLine(QStringView line)
{
    return std::any_of(line.begin(), line.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    });
}

bool isRuleCharacter(char32_t c)
{
    switch (c) {
    case U'\t':
    case U' ':
    case U'-':
    case U'=':
    case U'_':
    case U'\u2014': // —
    case U'\u2500': // ─
    case U'\u2501': // ━
    case U'\u2550': // ═
        return true;
    default:
        return false;
    }
}

} // namespace

bool isHorizontalRule(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.size() < 10)
        return false;
    // Goes by code points, so a surrogate pair is tested as one character; the length check above
    // counts UTF-16 units.
    for (const char32_t c : trimmed.toUcs4()) {
        if (!isRuleCharacter(c))
            return false;
    }
    return true;
}

QString trimTrailingFiller(const QString &text)
{
    if (text.isEmpty())
        return text;
    QList<QStringView> lines;
    for (const QStringView line : QStringTokenizer(text, u'\n'))
        lines.append(line);
    const qsizetype total = lines.size();
    qsizetype n = total;
    auto dropFiller = [&] {
        while (n > 0 && !isContentLine(lines[n - 1]))
            --n;
    };
    dropFiller();
    // Lines "done", "", a rule, "> hi", a rule: the first pass drops the last rule (n = 4), the
    // scan finds the rule at index 2, and the second pass drops the empty line, which leaves
    // "done".
    for (qsizetype i = std::max<qsizetype>(0, n - 10); i < n; ++i) {
        if (isHorizontalRule(lines[i])) {
            n = i;
            dropFiller();
            break;
        }
    }
    if (n == total)
        return text;
    if (n == 0)
        return {};
    // The kept lines are a prefix of the text: cut it behind line n - 1.
    const QStringView last = lines[n - 1];
    return text.left(last.data() - text.constData() + last.size());
}

namespace {

QString exchangeFolderName(QString name)
{
    name.replace(u'/', u'_').replace(u'\\', u'_');
    if (name == u"." || name == u"..")
        return u"_"_qs;
    return name;
}

} // namespace

QString exchangeUploadSubPath(const QString &machine, const QString &session, const QString &window)
{
    // The three names go in with one arg() call, so a "%2" inside a name is not taken for a
    // placeholder.
    return u"tmux/%1/%2/%3"_qs.arg(exchangeFolderName(machine), exchangeFolderName(session), exchangeFolderName(window));
}

} // namespace kavra_admin
