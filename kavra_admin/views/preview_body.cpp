/*
 * Shows one preview as a web view or as a native page filled from the host's raw content, and
 * provides a label that counts down to a preview's expiry. A new listener or a change signal ends
 * in rebuild(), which refetches into the view shown, swaps in another, or leaves it alone.
 * fetchInto() runs detached and can outlive both view and body, so it holds them through QPointer
 * and checks them after each await. A native view numbers its fetches in its fetchStarted
 * property, and an answer that is no longer the newest is dropped. Plain text is prepared on a
 * worker thread first.
 */
#include "kavra_admin/views/preview_body.h"

#include "halvo_base/time/timestamps.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/services/preview_host_client.h"
#include "kavra_admin/views/fleet_widgets.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QPlainTextDocumentLayout>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <QTextCursor>
#include <QVBoxLayout>

namespace kavra_admin {

using namespace halvo_pluggable_ui;

namespace {

// An image or SVG scaled to fit, centred; a broken-image mark when it
// could not be read. An SVG is drawn by the image reader's SVG plug-in at the
// size it is shown at (again after a resize), so it stays sharp.
class PreviewPicture final : public QWidget
{
public:
    explicit PreviewPicture(QWidget *parent)
        : QWidget(parent)
    {
    }

    // Only an SVG keeps its source bytes; m_image is then a cache that paintEvent fills at the
    // shown size. Clearing it matters: a new SVG shown at the same pixel size would otherwise
    // never replace the old picture.
    void setData(const QByteArray &bytes, bool svg)
    {
        m_image = {};
        m_svg = svg ? bytes : QByteArray();
        m_natural = {};
        if (svg) {
            // Only the size is read here; drawing waits for paintEvent. An SVG that yields no size
            // counts as broken, since nothing could be scaled from it.
            QBuffer buffer(&m_svg);
            QImageReader reader(&buffer, "svg");
            m_natural = reader.size();
            m_broken = !reader.canRead() || m_natural.isEmpty();
        } else {
            m_broken = !m_image.loadFromData(bytes);
            m_natural = m_image.size();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_broken) {
            painter.setPen(bubbleScheme().error);
            painter.setFont(materialIconFont(48));
            painter.drawText(rect(), Qt::AlignCenter, materialIconText(MaterialIcon("broken_image")));
            return;
        }
        // Before the first setData nothing is broken and nothing has a size, so the widget stays
        // blank.
        if (m_natural.isEmpty())
            return;
        // Shrinks to fit but never enlarges. In a 400 x 400 widget an 800 x 400 picture is drawn
        // at 400 x 200, starting 100 down from the top; a 100 x 100 one keeps its size and starts
        // at (150, 150).
        QSizeF size = m_natural;
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        if (!m_svg.isEmpty()) {
            // The SVG is rendered in device pixels: 400 x 200 at a ratio of 2 needs an 800 x 400
            // image. That image is reused until the size differs, so a plain repaint does not
            // parse the SVG again.
            const qreal dpr = devicePixelRatioF();
            const QSize pixels = (size * dpr).toSize();
            if (m_image.size() != pixels) {
                QBuffer buffer(&m_svg);
                QImageReader reader(&buffer, "svg");
                reader.setScaledSize(pixels);
                m_image = reader.read();
            }
        }
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
    // Empty for a raster image; paintEvent chooses its path by this.
    QByteArray m_svg;
    QSize m_natural;
    bool m_broken = false;
};

// Pages of a native view: 0 progress, 1 content, 2 error.
QStackedWidget *nativeView(PreviewRenderer renderer, QWidget *parent)
{
    auto *stack = new QStackedWidget(parent);
    auto *waiting = new QWidget(stack);
    auto *column = new QVBoxLayout(waiting);
    auto *ring = new ProgressRing(28, 3.0, waiting);
    ring->setColor(bubbleScheme().primary);
    column->addWidget(ring, 0, Qt::AlignCenter);
    // The first page added to a stacked widget becomes the current one, so the ring shows until
    // the first fetch ends.
    stack->addWidget(waiting);

    QWidget *content = nullptr;
    switch (renderer) {
    case PreviewRenderer::markdown: {
        auto *scroll = new QScrollArea(stack);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *page = new QWidget(scroll);
        auto *pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(16, 16, 16, 16);
        // Page 1 is the scroll area around this view, so fetchInto() keeps its shownText property
        // on the scroll area and finds the markdown view as a child.
        auto *markdown = new MarkdownView({}, page);
        markdown->setObjectName(u"previewMarkdown"_qs);
        markdown->setSelectable(true);
        pageColumn->addWidget(markdown);
        pageColumn->addStretch(1);
        scroll->setWidget(halvo_pluggable_ui::readableMeasure(page));
        content = scroll;
        break;
    }
    case PreviewRenderer::text: {
        auto *text = new QPlainTextEdit(stack);
        text->setObjectName(u"previewText"_qs);
        text->setReadOnly(true);
        text->setFrameShape(QFrame::NoFrame);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont font = fleetMonospaceFont(12);
        font.setPointSize(12);
        text->setFont(font);
        content = text;
        break;
    }
    // makeView() handles web before it gets here, so the picture serves SVGs and images.
    // fetchInto() casts page 1 to PreviewPicture for these two; a different widget here needs a
    // change there as well.
    case PreviewRenderer::svg:
    case PreviewRenderer::image:
    case PreviewRenderer::web: {
        auto *picture = new PreviewPicture(stack);
        picture->setObjectName(renderer == PreviewRenderer::svg ? u"previewSvg"_qs : u"previewImage"_qs);
        content = picture;
        break;
    }
    }
    stack->addWidget(content);
    return stack;
}

// The plain-text page, built off the UI thread: splitting a few MiB into
// blocks and giving each its line height would stall the window. Handed back
// to `home`, the thread of the view it goes into.
QTextDocument *buildPlainTextPage(const QString &text, const QFont &font, QThread *home)
{
    // Made without a parent, because moveToThread does not move an object that has one.
    auto *document = new QTextDocument;
    // QPlainTextEdit requires this kind of layout on its document. It is set before the text, so
    // the default layout never has to handle the content.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(font);
    document->setDocumentMargin(12);
    document->setPlainText(text);
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat lines;
    lines.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(lines);
    // This has to be the last step and has to run on the worker: an object can be pushed to
    // another thread only from the one it lives in, and afterwards the worker must not touch it.
    document->moveToThread(home);
    return document;
}

// Whether `text` is what the content shows already (a poll, a change
// elsewhere): then nothing is laid out anew.
bool showsText(QWidget *content, const QString &text)
{
    // The property does not exist until a text has been shown, so an empty first text still counts
    // as new.
    const QVariant shown = content->property("shownText");
    return shown.isValid() && shown.toString() == text;
}

// Puts a page made by buildPlainTextPage into the view, keeping its scroll
// position; the page it replaces goes.
void showPlainTextPage(QPlainTextEdit *edit, QTextDocument *document, const QString &text)
{
    const int scroll = edit->verticalScrollBar()->value();
    // The view's first page belongs to its text control, which deletes it
    // when it is replaced; later pages are the view's.
    QPointer<QTextDocument> previous = edit->document();
    // The edit owns the page from here on. The parent test below relies on this to tell such pages
    // from the view's first one.
    document->setParent(edit);
    edit->setDocument(document);
    // The guard is null here if setDocument has already deleted the old page, which keeps it from
    // being deleted twice.
    if (previous && previous->parent() == edit)
        previous->deleteLater();
    edit->setProperty("shownText", text);
    // Restored only after the swap, when the range is that of the new page; the scroll bar clamps
    // the value, so a shorter text ends at its last position.
    edit->verticalScrollBar()->setValue(scroll);
}

// A page that cannot be shown here: no web view module in this build.
QWidget *noWebView(const QString &hostname, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"previewNoWebView"_qs);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *text = new QLabel(u"This preview is a web page: open https://%1 in the browser."_qs.arg(hostname), page);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(text, bubbleScheme().outline);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

} // namespace

PreviewBody::PreviewBody(const PreviewScreenServices &services, PreviewPortListener listener, QString keyPrefix,
                         QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_listener(std::move(listener))
    , m_prefix(std::move(keyPrefix))
{
    setObjectName(u"previewBody"_qs);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (useNativeRenderer(m_listener.mime)) {
        m_events = new PreviewEventStream(*m_services.hosts, m_listener.hostname, this);
        connect(m_events, &PreviewEventStream::changed, this, &PreviewBody::onChange);
    }
    rebuild();
}

PreviewBody::~PreviewBody() = default;

// False throughout for a body that began with a web listener, since the constructor then creates
// no stream.
bool PreviewBody::hasEventStream() const
{
    return m_events && m_events->isOpen();
}

// The change counter is not raised here. With the same host and renderer the key stays equal, and
// rebuild() fetches only markdown and text again; an SVG or image stays as it is.
void PreviewBody::setListener(PreviewPortListener listener)
{
    m_listener = std::move(listener);
    rebuild();
}

void PreviewBody::onChange()
{
    // Several signals within one pass of the event loop rebuild once.
    ++m_counter;
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // With the body as context object, the queued call is dropped if the body is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before rebuild(), so that a signal arriving while it runs queues another pass.
        m_rebuildQueued = false;
        rebuild();
    }, Qt::QueuedConnection);
}

void PreviewBody::rebuild()
{
    const PreviewRenderer renderer = previewRendererFor(m_listener.mime);
    const QString key = previewViewKey(m_prefix, renderer, m_listener.hostname, m_counter);
    if (key == m_key && m_view) {
        // The same view: a web page stays, live text fetches again.
        if (renderer == PreviewRenderer::markdown || renderer == PreviewRenderer::text)
            fetchInto(m_view, renderer);
        return;
    }
    // The prefix never changes after construction, so with equal renderer and host only the
    // counter can have made the key differ. Web is left out because it has no stack of pages to
    // fetch into.
    if (m_view && renderer != PreviewRenderer::web && renderer == m_renderer && m_listener.hostname == m_viewHost) {
        // A change signal: the content is fetched anew into the view shown,
        // which keeps what it shows (and its scroll position) until then.
        m_key = key;
        m_view->setProperty("previewKey", key);
        fetchInto(m_view, renderer);
        return;
    }
    m_renderer = renderer;
    m_viewHost = m_listener.hostname;
    // Renderer or host differs, or there is no view yet. A fetch still running for the old view
    // finds its QPointer empty once the view is deleted, and ends.
    if (m_view) {
        m_stack->removeWidget(m_view);
        m_view->deleteLater();
    }
    m_key = key;
    m_view = makeView(renderer);
    m_view->setProperty("previewKey", key);
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_view);
}

QWidget *PreviewBody::makeView(PreviewRenderer renderer)
{
    if (renderer == PreviewRenderer::web) {
        // The factory may be unset or may return null; both cases lead to the notice page.
        QWidget *web = m_services.webView ? m_services.webView(m_listener.hostname, this) : nullptr;
        return web ? web : noWebView(m_listener.hostname, this);
    }
    QStackedWidget *view = nativeView(renderer, this);
    view->setObjectName(u"previewNative"_qs);
    fetchInto(view, renderer);
    return view;
}

void PreviewBody::fetchInto(QWidget *target, PreviewRenderer renderer)
{
    // The lambda captures nothing and takes all it needs by value. The lambda object dies when
    // fetchInto() returns, while the coroutine goes on, so captures would dangle; parameters are
    // copied into the coroutine's own frame.
    auto run = [](QPointer<PreviewBody> self, QPointer<QStackedWidget> view, int ticket, PreviewRenderer renderer,
                  std::shared_ptr<PreviewHostClient> hosts, QUrl url,
                  std::shared_ptr<platform::Clipboard> clipboard) -> QCoro::Task<void> {
        std::optional<halvo_log::CaughtError> failure;
        QString text;
        QByteArray bytes;
        try {
            if (renderer == PreviewRenderer::image || renderer == PreviewRenderer::svg)
                bytes = co_await hosts->fetchBytes(url);
            else
                text = co_await hosts->fetchText(url);
        } catch (...) {
            // Kept for later instead of shown at once, because the view may be gone or a newer
            // fetch may have started.
            failure = halvo_log::CaughtError::current();
        }
        if (!self || !view)
            co_return;
        QTextDocument *page = nullptr;
        // For a text that is already shown no page is built, and `page` stays null.
        if (!failure && renderer == PreviewRenderer::text && !showsText(view->widget(1), text)) {
            const QFont font = view->widget(1)->font();
            QThread *home = view->thread();
            page = co_await QtConcurrent::run(buildPlainTextPage, text, font, home);
            // Body, view and ticket can all have changed during the second wait. The page has no
            // parent yet, so it must be deleted here; the view is tested before its property is
            // read.
            if (!self || !view || ticket != view->property("fetchStarted").toInt()) {
                delete page;
                co_return;
            }
        }
        // Only the newest fetch of a view shows its outcome.
        if (ticket != view->property("fetchStarted").toInt())
            co_return;
        if (failure) {
            while (view->count() > 2)
                view->removeWidget(view->widget(2));
            auto *error = new halvo_log_views::InlineErrorView(
                {u"Could not load the live preview."_qs, *failure, u"previews.fetch"_qs,
                 halvo_base::Json{{"url", url.toString().toStdString()}}, {}, std::nullopt},
                clipboard, view);
            error->setObjectName(u"previewFetchError"_qs);
            view->addWidget(error);
            view->setCurrentWidget(error);
        } else {
            QWidget *content = view->widget(1);
            if (renderer == PreviewRenderer::image || renderer == PreviewRenderer::svg) {
                // A static cast, since PreviewPicture has no Q_OBJECT for qobject_cast to work
                // with. nativeView() guarantees the type for these two renderers.
                static_cast<PreviewPicture *>(content)->setData(bytes, renderer == PreviewRenderer::svg);
            } else if (renderer == PreviewRenderer::markdown) {
                // The markdown view renders on its own worker.
                if (!showsText(content, text)) {
                    content->setProperty("shownText", text);
                    content->findChild<MarkdownView *>()->setMarkdown(text);
                }
            } else if (page) {
                showPlainTextPage(static_cast<QPlainTextEdit *>(content), page, text);
            }
            view->setCurrentWidget(content);
        }
        // Reached after a result or an error, but not by a fetch that was dropped.
        emit self->contentShown();
    };
    auto *view = qobject_cast<QStackedWidget *>(target);
    if (!view)
        return;
    // A view without the property reads as 0, so its first fetch is number 1. If fetch 2 starts
    // while 1 is still under way, the property holds 2, and the late answer of 1, good or bad, is
    // ignored.
    const int ticket = view->property("fetchStarted").toInt() + 1;
    view->setProperty("fetchStarted", ticket);
    halvo_log::runDetached(run(this, view, ticket, renderer, m_services.hosts, PreviewHostClient::rawUrl(m_listener.hostname),
                               m_services.clipboard));
}

// The clock is held by reference and has to outlive the chip. The timer is only set up here;
// showEvent starts it.
PreviewExpiresChip::PreviewExpiresChip(const QString &expiresAt, const halvo_base::Clock &clock, QWidget *parent)
    : QLabel(parent)
    , m_clock(clock)
{
    setObjectName(u"expiresChip"_qs);
    setTextFormat(Qt::PlainText);
    QFont small = font();
    small.setPointSize(10);
    setFont(small);
    // A time without a zone is read as local time. One that cannot be parsed is replaced by the
    // current time, so the remaining time turns negative as soon as the clock moves on.
    m_expires = halvo_base::parseTimestamp(expiresAt, halvo_base::ZonelessAs::Local)
                    .value_or(m_clock.now())
                    .toUTC();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &PreviewExpiresChip::refresh);
    refresh();
}

void PreviewExpiresChip::refresh()
{
    // Worked out from the clock at each tick rather than counted down, so late or skipped ticks
    // add no drift. Exactly 0 ms left is not yet drawn in the error colour.
    const qint64 remaining = m_clock.now().toUTC().msecsTo(m_expires);
    setText(previewExpiryText(remaining));
    setTextColor(this, remaining < 0 ? bubbleScheme().error : bubbleScheme().outline);
}

void PreviewExpiresChip::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    // The text may be old after a time hidden, and the first tick comes only a second after the
    // start.
    refresh();
    m_timer.start();
}

void PreviewExpiresChip::hideEvent(QHideEvent *event)
{
    // A hidden chip needs no ticks; showEvent brings the text up to date again.
    m_timer.stop();
    QLabel::hideEvent(event);
}

} // namespace kavra_admin
