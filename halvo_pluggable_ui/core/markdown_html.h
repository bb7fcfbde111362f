#pragma once

#include <QString>

#include <optional>

namespace halvo_pluggable_ui {

// Bounds that keep one rendering cheap. The markdown library has inputs whose
// cost grows much faster than their length (long runs of nested quotes,
// brackets, autolink candidates, tables with very many cells), so text beyond
// these bounds is shown as plain text instead, and tables beyond theirs stay
// as the text they were written as.
struct MarkdownLimits
{
    static constexpr qsizetype maxSourceBytes = 32 * 1024;
    static constexpr int maxNesting = 32;
    static constexpr qsizetype maxTableColumns = 64;
    static constexpr qsizetype maxTableCells = 5000;
    // Up to this size a text renders within a few milliseconds even in the
    // library's worst cases, so it is rendered where it is shown.
    static constexpr qsizetype inlineSourceBytes = 1024;
    // Laying out text costs the window time in proportion to its length, so
    // a view shows at most this much of a text in place and offers the whole
    // in a window of its own that lays out only what is in view.
    static constexpr qsizetype maxShownChars = 2 * 1024;
    static constexpr qsizetype maxShownLines = 60;
};

// Where a text is cut for showing in place: its length when it fits in the
// bounds above, else a cut at a line end near the bounds (never inside a
// surrogate pair).
qsizetype shownLength(const QString &text);

// Renders GitHub-flavoured markdown (tables, strike-through, autolinks, task
// lists) to HTML for Qt's rich text. Raw HTML in the source is left out; a
// link keeps its address only when it is http, https or mailto, an image
// becomes a link to its http or https address (or its bare text), so the
// result never makes anything fetch.
QString markdownToHtml(const QString &markdown);

// The same within MarkdownLimits: nothing when the text must be shown plain.
// Safe to call from a worker thread.
std::optional<QString> boundedMarkdownToHtml(const QString &markdown);

} // namespace halvo_pluggable_ui
