#include "halvo_pluggable_ui/core/markdown_html.h"

#include "platform/linux/module_loader.h"

#include <QByteArrayView>

#include <algorithm>

// The renderer (markdown_engine.cpp): linked into tests and tools, where this
// reference finds it; the program has it in its markdown module instead.
extern "C" bool halvo_markdown_render(const QByteArray &source, bool tables, int maxNesting, QString *html)
    __attribute__((weak));

namespace halvo_pluggable_ui {
namespace {

using Renderer = bool (*)(const QByteArray &source, bool tables, int maxNesting, QString *html);

Renderer renderer()
{
    static const Renderer found = []() -> Renderer {
        if (halvo_markdown_render)
            return &halvo_markdown_render;
        return reinterpret_cast<Renderer>(
            platform::resolveModuleSymbol(QString::fromLatin1(platform::kMarkdownModule), "halvo_markdown_render"));
    }();
    return found;
}

// Whether the pipes of the text could form tables small enough to lay out.
bool tablesWithinLimits(QByteArrayView source)
{
    qsizetype rows = 0;
    qsizetype widest = 0;
    qsizetype pipes = 0;
    for (qsizetype i = 0; i <= source.size(); ++i) {
        const char c = i < source.size() ? source[i] : '\n';
        if (c == '|' && (i == 0 || source[i - 1] != '\\')) {
            ++pipes;
        } else if (c == '\n') {
            if (pipes > 0) {
                ++rows;
                widest = std::max(widest, pipes + 1);
            }
            pipes = 0;
        }
    }
    return widest <= MarkdownLimits::maxTableColumns && widest * rows <= MarkdownLimits::maxTableCells;
}

std::optional<QString> render(const QByteArray &source, bool tables, int maxNesting)
{
    const Renderer render = renderer();
    QString html;
    if (!render) {
        // Without the renderer the text is shown as it was written.
        html = u"<p style=\"white-space: pre-wrap\">"_qs + QString::fromUtf8(source).toHtmlEscaped() + u"</p>"_qs;
        return html;
    }
    if (!render(source, tables, maxNesting, &html))
        return std::nullopt;
    return html;
}

} // namespace

QString markdownToHtml(const QString &markdown)
{
    return *render(markdown.toUtf8(), true, -1);
}

std::optional<QString> boundedMarkdownToHtml(const QString &markdown)
{
    const QByteArray source = markdown.toUtf8();
    if (source.size() > MarkdownLimits::maxSourceBytes)
        return std::nullopt;
    return render(source, tablesWithinLimits(source), MarkdownLimits::maxNesting);
}

qsizetype shownLength(const QString &text)
{
    qsizetype cut = std::min(text.size(), MarkdownLimits::maxShownChars);
    qsizetype lines = 0;
    for (qsizetype i = 0; i < cut; ++i) {
        if (text[i] == u'\n' && ++lines == MarkdownLimits::maxShownLines)
            return i;
    }
    if (cut == text.size() || text[cut] == u'\n')
        return cut;
    // Prefer the end of a line when one is close to the cut.
    const qsizetype lineEnd = text.lastIndexOf(u'\n', cut - 1);
    if (lineEnd > 0 && lineEnd >= cut - cut / 4)
        return lineEnd;
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return cut;
}

} // namespace halvo_pluggable_ui
