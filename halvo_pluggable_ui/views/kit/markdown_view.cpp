#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"

#include "halvo_pluggable_ui/core/markdown_html.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"

#include <QAction>
#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QLocale>
#include <QTextBrowser>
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

// The link under a shortened plain text that opens the whole of it.
const QString kWholeTextLink = u"#halvo-whole-text"_qs;

std::optional<QString> renderOnWorker(const QString &markdown, const std::shared_ptr<std::atomic_bool> &cancelled)
{
    if (*cancelled || markdown.isEmpty())
        return std::nullopt;
    return boundedMarkdownToHtml(markdown);
}

QString documentStyle(const QColor &codeBackground)
{
    QString style = u"p, ul, ol, pre, table, blockquote, h1, h2, h3, h4, h5, h6 { margin-top: 0px; margin-bottom: 4px; }"
                    " code, pre { font-family: monospace; }"_qs;
    if (codeBackground.isValid())
        style += u" code { background-color: %1; }"_qs.arg(cssColor(codeBackground));
    return style;
}

// The whole of a long text in a window of its own. A text browser lays out
// only what is in view, so texts of any length open at once; the text shows
// plain until its rendering (within the renderer's bounds) arrives. The window
// belongs to the top-level window, so it outlives the view that opened it, but
// not the application the view is part of.
void showWholeText(QWidget *from, const QString &markdown, const QColor &codeBackground)
{
    auto *viewer = new QTextBrowser(from->window());
    belongToOverlayOwner(viewer, from);
    viewer->setWindowFlag(Qt::Window);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(u"Ganzer Text"_qs);
    viewer->setOpenLinks(false);
    viewer->setPlainText(markdown);
    resizeOnScreen(viewer, {640, 480});
    viewer->show();
    auto *watcher = new QFutureWatcher<std::optional<QString>>(viewer);
    QObject::connect(watcher, &QFutureWatcherBase::finished, viewer, [viewer, watcher, codeBackground] {
        watcher->deleteLater();
        if (const std::optional<QString> html = watcher->result()) {
            viewer->document()->setDefaultStyleSheet(documentStyle(codeBackground));
            viewer->setHtml(*html);
        }
    });
    watcher->setFuture(QtConcurrent::run(&renderPool(), renderOnWorker, markdown,
                                         std::make_shared<std::atomic_bool>(false)));
}

constexpr QChar kBreakHint(0x200B);

bool isRunBreak(QChar c)
{
    return c.isSpace();
}

// Whether a break may stand before `c`: not inside a surrogate pair, not
// before a combining mark.
bool breakableBefore(QChar c)
{
    return !c.isLowSurrogate() && !c.isMark();
}

// The positions of a run that get a hint are known only at its end, so runs
// are collected and written whole.
QString breakRuns(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        const QStringView run = text.mid(start, end - start);
        qsizetype letters = 0;
        for (const QChar c : run)
            letters += breakableBefore(c) ? 1 : 0;
        if (letters <= kBreakableRun) {
            out += run;
            return;
        }
        for (qsizetype i = 0; i < run.size(); ++i) {
            if (i > 0 && breakableBefore(run[i]))
                out += kBreakHint;
            out += run[i];
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isRunBreak(text[i])) {
            flush(i);
            out += text[i];
            start = i + 1;
        }
    }
    flush(text.size());
    return out;
}

} // namespace

QString breakableText(const QString &text)
{
    return breakRuns(withoutBreakHints(text));
}

QString breakableHtml(const QString &html)
{
    // Text nodes between tags get the hints; an entity (&amp;) stays whole
    // and counts as the characters around it do, which the hint then
    // cannot split. Preformatted text does not wrap at all and stays.
    QString out;
    out.reserve(html.size() + html.size() / 8);
    qsizetype i = 0;
    int preDepth = 0;
    while (i < html.size()) {
        if (html[i] == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            const qsizetype stop = end < 0 ? html.size() : end + 1;
            const QStringView tag = QStringView(html).mid(i, stop - i);
            if (tag.startsWith(u"<pre", Qt::CaseInsensitive))
                ++preDepth;
            else if (tag.startsWith(u"</pre", Qt::CaseInsensitive) && preDepth > 0)
                --preDepth;
            out += tag;
            i = stop;
            continue;
        }
        qsizetype next = html.indexOf(u'<', i);
        if (next < 0)
            next = html.size();
        const QStringView text = QStringView(html).mid(i, next - i);
        if (preDepth > 0 || !text.contains(u'&')) {
            out += preDepth > 0 ? text.toString() : breakRuns(text);
        } else {
            // Entities become one private character each for the split and
            // are put back after it.
            QString masked;
            QStringList entities;
            for (qsizetype k = 0; k < text.size(); ++k) {
                const qsizetype semicolon = text[k] == u'&' ? text.indexOf(u';', k) : -1;
                if (semicolon > k && semicolon - k <= 10) {
                    entities.append(text.mid(k, semicolon - k + 1).toString());
                    masked += QChar(0xE000);
                    k = semicolon;
                } else {
                    masked += text[k];
                }
            }
            const QString broken = breakRuns(masked);
            qsizetype entity = 0;
            for (const QChar c : broken) {
                if (c == QChar(0xE000) && entity < entities.size())
                    out += entities[entity++];
                else
                    out += c;
            }
        }
        i = next;
    }
    return out;
}

QString withoutBreakHints(QString text)
{
    text.remove(kBreakHint);
    return text;
}

MarkdownView::MarkdownView(const QString &markdown, QWidget *parent)
    : QLabel(parent)
{
    markAsMarkupView(this);
    setWordWrap(true);
    setOpenExternalLinks(false);
    setSelectable(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(this, &QLabel::linkActivated, this, [this](const QString &link) {
        if (link == kWholeTextLink)
            showWholeText(this, m_markdown, m_codeBackground);
        else
            emit linkClicked(QUrl(link));
    });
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

QSize MarkdownView::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {std::min(metrics.averageCharWidth() * 8, QLabel::sizeHint().width()) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

int MarkdownView::heightForWidth(int width) const
{
    for (const KnownHeight &known : m_knownHeights) {
        if (known.width == width)
            return known.height;
    }
    const int height = QLabel::heightForWidth(width);
    m_knownHeights[m_nextKnownHeight] = {width, height};
    m_nextKnownHeight = (m_nextKnownHeight + 1) % m_knownHeights.size();
    return height;
}

void MarkdownView::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        m_knownHeights.fill({});
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

void MarkdownView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void MarkdownView::contextMenuEvent(QContextMenuEvent *event)
{
    const QList<QMenu *> before = findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    QLabel::contextMenuEvent(event);
    // The label's own menu copies the text as laid out; its copy is
    // pointed at the copy without break hints.
    for (QMenu *menu : findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
        if (before.contains(menu))
            continue;
        for (QAction *action : menu->actions()) {
            if (action->objectName() != u"edit-copy")
                continue;
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, &MarkdownView::copySelection);
        }
    }
}

QString MarkdownView::selectionAsItReads() const
{
    // As the label's own copy gives it (QTextDocument::toPlainText): the
    // selection holds paragraph and line separators, frame marks and
    // no-break spaces where the text has line breaks and spaces.
    QString text = withoutBreakHints(selectedText());
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0xFDD0: // the start of a frame
        case 0xFDD1: // the end of a frame
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return text;
}

void MarkdownView::copySelection()
{
    if (hasSelectedText())
        QApplication::clipboard()->setText(selectionAsItReads());
}

void MarkdownView::offerSelection()
{
    // The label has offered the selection as laid out, break hints and all.
    QClipboard *clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection() && hasSelectedText())
        clipboard->setText(selectionAsItReads(), QClipboard::Selection);
}

void MarkdownView::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    offerSelection();
}

void MarkdownView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLabel::mouseDoubleClickEvent(event);
    offerSelection();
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
    m_shown = shownLength(m_markdown);
    // Only the head that is shown is rendered; text beyond the renderer's
    // bounds stays plain as a whole.
    const QString source = m_markdown.size() > MarkdownLimits::maxSourceBytes ? QString() : m_markdown.left(m_shown);

    if (m_markdown.trimmed().isEmpty()) {
        m_html = QString();
        m_rendered = true;
        display();
        return;
    }
    if (const CachedRendering *cached = source.isEmpty() ? nullptr : renderCache().object(source)) {
        m_html = cached->html;
        m_rendered = true;
        display();
        return;
    }
    if (!source.isEmpty() && source.size() <= MarkdownLimits::inlineSourceBytes) {
        // Short texts (most chat messages) show their markup at once, without
        // a flash of the raw text and without changing height later.
        m_html = boundedMarkdownToHtml(source);
        m_rendered = true;
        display();
        return;
    }
    display();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelled = cancelled;
    m_watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(m_watcher, &QFutureWatcherBase::finished, this, [this, source, watcher = m_watcher] {
        if (watcher != m_watcher)
            return;
        m_watcher = nullptr;
        watcher->deleteLater();
        finishRendering(source, watcher->result());
    });
    // Text beyond the bounds goes the same way, so every view reports its
    // rendering in one manner.
    m_watcher->setFuture(QtConcurrent::run(&renderPool(), renderOnWorker, source, cancelled));
}

void MarkdownView::finishRendering(const QString &source, std::optional<QString> html)
{
    if (!source.isEmpty())
        renderCache().insert(source, new CachedRendering{html}, cacheCost(source, html));
    m_html = std::move(html);
    m_rendered = true;
    display();
    emit rendered();
}

void MarkdownView::display()
{
    m_knownHeights.fill({});
    const bool whole = m_shown == m_markdown.size();
    if (!m_html && whole) {
        setTextFormat(Qt::PlainText);
        setText(breakableText(m_markdown));
        return;
    }
    QString body;
    if (m_html)
        body = breakableHtml(*m_html);
    else
        body = u"<p style=\"white-space: pre-wrap;\">"_qs + breakableText(m_markdown.left(m_shown)).toHtmlEscaped()
               + u"</p>"_qs;
    if (!whole) {
        // A link to the whole under the head.
        body += u"<p>… %1 weitere Zeichen. <a href=\"%2\">Ganzen Text anzeigen</a></p>"_qs.arg(
            QLocale(QLocale::German).toString(m_markdown.size() - m_shown), kWholeTextLink);
    }
    setTextFormat(Qt::RichText);
    setText(u"<html><head><style>"_qs + documentStyle(m_codeBackground) + u"</style></head><body>"_qs + body
            + u"</body></html>"_qs);
}

} // namespace halvo_pluggable_ui
