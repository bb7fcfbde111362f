#pragma once

#include <QList>
#include <QString>

namespace halvo_pluggable_ui {

// One cut of a markdown document: the text before the first heading (level
// 0, the preamble) or a heading with everything up to the next heading.
struct MdSection
{
    int level = 0;   // 1 to 6 for a heading, 0 for the preamble
    QString title;   // the heading's text, trimmed; empty for the preamble
    QString body;    // the section's lines, heading line included
    QString anchor;  // stable key of the section: selections and comments hang on it
    QString excerpt; // at most 200 characters: title and first line of text

    bool operator==(const MdSection &) const = default;
};

// A heading in the table of contents and the index of its section.
struct TocEntry
{
    int index = 0;
    int level = 1;
    QString title;

    bool operator==(const TocEntry &) const = default;
};

struct MarkdownOutline
{
    QList<MdSection> sections; // never empty: an empty text is one empty preamble
    QList<TocEntry> toc;       // one entry per heading section
};

// Cuts a document at its ATX headings ("#" to "######" at the very start of
// a line, followed by white space and text). Lines inside a fenced block
// (a line beginning with three backticks or tildes opens it, a line
// beginning with the same three closes it) are never headings; an unclosed
// fence runs to the end. Anchors are the heading's slug, "preamble" for the
// text before the first heading; the n-th repetition of an anchor gets ":n".
MarkdownOutline splitMarkdownSections(const QString &markdown);

// Title and first line of text, " — " between them, cut to 197 characters
// and "…" when longer than 200.
QString sectionExcerpt(const QString &title, const QString &body);

// A piece of a section for rendering: markdown, or a fenced block with a
// language, which is shown by a block of its own.
struct MdSegment
{
    enum class Kind { Markdown, Code };
    Kind kind = Kind::Markdown;
    QString text;     // the markdown, or the code without its fences
    QString language; // for code: the first word of the fence's info

    bool operator==(const MdSegment &) const = default;
};

// Splits a section's text at its top-level fenced blocks that name a
// language; blocks without a language stay in the markdown around them.
QList<MdSegment> splitCodeBlocks(const QString &body);

} // namespace halvo_pluggable_ui
