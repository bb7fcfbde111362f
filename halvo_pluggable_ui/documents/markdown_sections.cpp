#include "halvo_pluggable_ui/documents/markdown_sections.h"

#include "halvo_pluggable_ui/documents/document_view_state.h"

#include <QHash>
#include <QRegularExpression>

namespace halvo_pluggable_ui {
namespace {

constexpr qsizetype kExcerptMax = 200;

bool isFenceLine(QStringView line)
{
    return line.startsWith(u"```") || line.startsWith(u"~~~");
}

// Calls `visit(line)` for each line of `text` (split at line feeds) until
// it answers false.
template<typename Visit>
void forEachLine(QStringView text, Visit visit)
{
    qsizetype start = 0;
    while (true) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (!visit(text.mid(start, end - start), start))
            return;
        if (end == text.size())
            return;
        start = end + 1;
    }
}

QString firstTextLine(QStringView body)
{
    QString found;
    bool first = true;
    forEachLine(body, [&](QStringView line, qsizetype) {
        if (first) {
            first = false;
            return true;
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || isFenceLine(trimmed))
            return true;
        found = trimmed.toString();
        return false;
    });
    return found;
}

} // namespace

QString sectionExcerpt(const QString &title, const QString &body)
{
    const QString line = firstTextLine(body);
    QString excerpt;
    if (!title.isEmpty() && !line.isEmpty())
        excerpt = title + u" — "_qs + line;
    else
        excerpt = title.isEmpty() ? line : title;
    if (excerpt.size() > kExcerptMax)
        excerpt = excerpt.left(kExcerptMax - 3) + u'…';
    return excerpt;
}

MarkdownOutline splitMarkdownSections(const QString &markdown)
{
    static const QRegularExpression heading(QStringLiteral(R"(^(#{1,6})\s+(.+?)\s*#*\s*$)"));

    struct Raw
    {
        int level;
        QString title;
        qsizetype start;
        qsizetype end;
    };
    QList<Raw> raws;
    int level = 0;
    QString title;
    qsizetype bufferStart = 0;
    qsizetype bufferLines = 0;
    bool inFence = false;
    QChar fenceChar;

    auto flush = [&](qsizetype end) {
        if (bufferLines == 0 && raws.isEmpty())
            return;
        raws.append(Raw{level, title, bufferStart, end});
    };

    forEachLine(markdown, [&](QStringView line, qsizetype start) {
        if (isFenceLine(line)) {
            if (!inFence) {
                inFence = true;
                fenceChar = line.front();
            } else if (line.front() == fenceChar) {
                inFence = false;
            }
        } else if (!inFence && line.startsWith(u'#')) {
            const QRegularExpressionMatch match = heading.match(line.toString());
            if (match.hasMatch()) {
                flush(start - 1);
                bufferStart = start;
                bufferLines = 0;
                level = int(match.capturedLength(1));
                title = match.captured(2).trimmed();
            }
        }
        ++bufferLines;
        return true;
    });
    flush(markdown.size());
    if (raws.isEmpty())
        raws.append(Raw{0, {}, 0, markdown.size()});

    MarkdownOutline outline;
    outline.sections.reserve(raws.size());
    QHash<QString, int> seen;
    for (const Raw &raw : raws) {
        MdSection section;
        section.level = raw.level;
        section.title = raw.title;
        section.body = markdown.mid(raw.start, raw.end - raw.start);
        const QString base = raw.level == 0 ? QStringLiteral("preamble") : slugifyHeading(raw.title);
        const int count = ++seen[base];
        section.anchor = count == 1 ? base : base + u':' + QString::number(count);
        section.excerpt = sectionExcerpt(section.title, section.body);
        if (section.level > 0)
            outline.toc.append(TocEntry{int(outline.sections.size()), section.level, section.title});
        outline.sections.append(std::move(section));
    }
    return outline;
}

QList<MdSegment> splitCodeBlocks(const QString &body)
{
    QList<MdSegment> segments;
    QString markdown;
    auto flushMarkdown = [&] {
        if (!markdown.trimmed().isEmpty())
            segments.append(MdSegment{MdSegment::Kind::Markdown, markdown, {}});
        markdown.clear();
    };

    // The fence being read: its character, length, indent, language and
    // the lines so far.
    bool inFence = false;
    bool named = false;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    qsizetype fenceIndent = 0;
    QString language;
    QString fenceLines;
    QString code;

    forEachLine(body, [&](QStringView line, qsizetype) {
        qsizetype indent = 0;
        while (indent < line.size() && indent < 4 && line[indent] == u' ')
            ++indent;
        const QStringView rest = line.mid(indent);
        qsizetype run = 0;
        const QChar c = rest.isEmpty() ? QChar() : rest.front();
        if (indent < 4 && (c == u'`' || c == u'~')) {
            while (run < rest.size() && rest[run] == c)
                ++run;
        }
        if (!inFence) {
            const QStringView info = rest.mid(run).trimmed();
            if (run >= 3 && !(c == u'`' && info.contains(u'`'))) {
                inFence = true;
                fenceChar = c;
                fenceLength = run;
                fenceIndent = indent;
                language = info.isEmpty() ? QString() : info.split(u' ').front().toString();
                named = !language.isEmpty();
                fenceLines = line.toString() + u'\n';
                code.clear();
                if (named)
                    flushMarkdown();
                return true;
            }
            markdown += line;
            markdown += u'\n';
            return true;
        }
        if (c == fenceChar && run >= fenceLength && rest.mid(run).trimmed().isEmpty()) {
            inFence = false;
            if (named) {
                if (code.endsWith(u'\n'))
                    code.chop(1);
                segments.append(MdSegment{MdSegment::Kind::Code, code, language});
            } else {
                markdown += fenceLines;
                markdown += line;
                markdown += u'\n';
            }
            return true;
        }
        fenceLines += line;
        fenceLines += u'\n';
        qsizetype strip = 0;
        while (strip < fenceIndent && strip < line.size() && line[strip] == u' ')
            ++strip;
        // Lines of a document written with CR LF end in CR.
        QStringView codeLine = line.mid(strip);
        if (codeLine.endsWith(u'\r'))
            codeLine.chop(1);
        code += codeLine;
        code += u'\n';
        return true;
    });
    if (inFence) {
        if (named) {
            // Open to the end: the blank lines at the end are no code.
            while (code.endsWith(u'\n'))
                code.chop(1);
            segments.append(MdSegment{MdSegment::Kind::Code, code, language});
        } else {
            markdown += fenceLines;
        }
    }
    if (markdown.endsWith(u'\n'))
        markdown.chop(1);
    flushMarkdown();
    return segments;
}

} // namespace halvo_pluggable_ui
