// The markdown renderer proper, over the markdown library. The program keeps
// it in a module of its own, loaded when the first text is rendered, so that
// the window's start waits for neither it nor the library; tests and tools
// link it directly. See markdown_html.cpp for how it is found.
#include "halvo_pluggable_ui/core/markdown_html.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QList>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>

namespace halvo_pluggable_ui {
namespace {


struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterDeleter
{
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

bool hasScheme(const char *url, std::initializer_list<QStringView> schemes)
{
    const QString scheme = QUrl(QString::fromUtf8(url ? url : "")).scheme().toLower();
    return std::any_of(schemes.begin(), schemes.end(), [&](QStringView s) { return scheme == s; });
}

// Moves the children of `node` in front of it and removes it.
void unwrap(cmark_node *node)
{
    while (cmark_node *child = cmark_node_first_child(node))
        cmark_node_insert_before(node, child);
    cmark_node_free(node);
}

// Whether `node` lies more than `limit` levels below the root.
bool deeperThan(cmark_node *node, int limit)
{
    int depth = 0;
    for (cmark_node *up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
        if (++depth > limit)
            return true;
    }
    return false;
}

// Replaces every image by a link to its address and keeps links only with a
// scheme that opens safely. False when the tree nests deeper than
// `maxNesting` (unless it is negative); then nothing is changed.
bool sanitizeLinks(cmark_node *root, int maxNesting)
{
    QList<cmark_node *> images;
    QList<cmark_node *> links;
    {
        std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            if (event != CMARK_EVENT_ENTER)
                continue;
            cmark_node *node = cmark_iter_get_node(iter.get());
            if (maxNesting >= 0 && !cmark_node_first_child(node) && deeperThan(node, maxNesting))
                return false;
            const cmark_node_type type = cmark_node_get_type(node);
            if (type == CMARK_NODE_IMAGE)
                images.append(node);
            else if (type == CMARK_NODE_LINK)
                links.append(node);
        }
    }
    for (cmark_node *link : links) {
        if (!hasScheme(cmark_node_get_url(link), {u"http", u"https", u"mailto"}))
            unwrap(link);
    }
    for (cmark_node *image : images) {
        if (!hasScheme(cmark_node_get_url(image), {u"http", u"https"})) {
            unwrap(image);
            continue;
        }
        cmark_node *link = cmark_node_new(CMARK_NODE_LINK);
        cmark_node_set_url(link, cmark_node_get_url(image));
        cmark_node_set_title(link, cmark_node_get_title(image));
        while (cmark_node *child = cmark_node_first_child(image))
            cmark_node_append_child(link, child);
        cmark_node_insert_before(image, link);
        cmark_node_free(image);
    }
    return true;
}

std::optional<QString> renderWithLibrary(const QByteArray &source, bool tables, int maxNesting)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    const int options = CMARK_OPT_DEFAULT;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (!tables && qstrcmp(name, "table") == 0)
            continue;
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    cmark_parser_feed(parser.get(), source.constData(), size_t(source.size()));
    std::unique_ptr<cmark_node, NodeDeleter> root(cmark_parser_finish(parser.get()));
    if (!sanitizeLinks(root.get(), maxNesting))
        return std::nullopt;
    char *html = cmark_render_html(root.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
    QString result = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    return result;
}

} // namespace
} // namespace halvo_pluggable_ui

// Renders `source` into `html`; false when the text must be shown plain (it
// nests deeper than `maxNesting`, when that is not -1).
extern "C" Q_DECL_EXPORT bool halvo_markdown_render(const QByteArray &source, bool tables, int maxNesting,
                                                    QString *html)
{
    std::optional<QString> result = halvo_pluggable_ui::renderWithLibrary(source, tables, maxNesting);
    if (!result)
        return false;
    *html = std::move(*result);
    return true;
}
