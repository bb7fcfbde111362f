#include "halvo_pluggable_ui/views/kit/markdown_view.h"

#include "halvo_pluggable_ui/core/markdown_html.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"

#include <QCache>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace halvo_pluggable_ui {
namespace {

// A pool of its own, so slow renderings never hold up other background work.
QThreadPool &renderPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

struct CachedRendering
{
    std::optional<QString> html;
};

// Recent renderings by their source, so rebuilt views show markup at once.
// Used on the UI thread only.
QCache<QString, CachedRendering> &renderCache()
{
    static QCache<QString, CachedRendering> cache(4 * 1024 * 1024);
    return cache;
}

qsizetype cacheCost(const QString &markdown, const std::optional<QString> &html)
{
    return std::max<qsizetype>(1, (markdown.size() + (html ? html->size() : 0)) * 2);
}

} // namespace

MarkdownView::MarkdownView(const QString &markdown, QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(true);
    setOpenExternalLinks(false);
    setSelectable(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(this, &QLabel::linkActivated, this, [this](const QString &link) { emit linkClicked(QUrl(link)); });
    m_markdown = markdown;
    startRendering();
}

MarkdownView::~MarkdownView()
{
    if (m_cancelled)
        *m_cancelled = true;
}

void MarkdownView::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown && (m_rendered || m_watcher))
        return;
    m_markdown = markdown;
    startRendering();
}

void MarkdownView::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                       : Qt::LinksAccessibleByMouse);
}

void MarkdownView::setColors(const QColor &text, const QColor &codeBackground)
{
    m_text = text;
    m_codeBackground = codeBackground;
    if (m_text.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, m_text);
        setPalette(p);
    }
    if (m_html)
        display();
}

void MarkdownView::startRendering()
{
    if (m_cancelled)
        *m_cancelled = true;
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    m_html.reset();
    m_rendered = false;

    if (m_markdown.trimmed().isEmpty()) {
        m_html = QString();
        m_rendered = true;
        display();
        return;
    }
    if (const CachedRendering *cached = renderCache().object(m_markdown)) {
        m_html = cached->html;
        m_rendered = true;
        display();
        return;
    }
    if (m_markdown.size() <= MarkdownLimits::inlineSourceBytes) {
        // Short texts (most chat messages) show their markup at once, without
        // a flash of the raw text and without changing height later.
        m_html = boundedMarkdownToHtml(m_markdown);
        m_rendered = true;
        display();
        return;
    }
    display();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelled = cancelled;
    m_watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(m_watcher, &QFutureWatcherBase::finished, this, [this, watcher = m_watcher] {
        if (watcher != m_watcher)
            return;
        m_watcher = nullptr;
        watcher->deleteLater();
        finishRendering(watcher->result());
    });
    m_watcher->setFuture(QtConcurrent::run(&renderPool(), [markdown = m_markdown, cancelled]() -> std::optional<QString> {
        if (*cancelled)
            return std::nullopt;
        return boundedMarkdownToHtml(markdown);
    }));
}

void MarkdownView::finishRendering(std::optional<QString> html)
{
    renderCache().insert(m_markdown, new CachedRendering{html}, cacheCost(m_markdown, html));
    m_html = std::move(html);
    m_rendered = true;
    display();
    emit rendered();
}

void MarkdownView::display()
{
    if (!m_html) {
        setTextFormat(Qt::PlainText);
        setText(m_markdown);
        return;
    }
    QString style = u"p, ul, ol, pre, table, blockquote, h1, h2, h3, h4, h5, h6 { margin-top: 0px; margin-bottom: 4px; }"
                    " code, pre { font-family: monospace; }"_qs;
    if (m_codeBackground.isValid())
        style += u" code { background-color: %1; }"_qs.arg(cssColor(m_codeBackground));
    setTextFormat(Qt::RichText);
    setText(u"<html><head><style>"_qs + style + u"</style></head><body>"_qs + *m_html + u"</body></html>"_qs);
}

} // namespace halvo_pluggable_ui
