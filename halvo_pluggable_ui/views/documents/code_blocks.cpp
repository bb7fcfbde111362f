/*
 * Turns fenced blocks of a document into widgets: plain code goes into a box that scrolls
 * sideways, mermaid source into a block that fetches a picture of the diagram.
 * CodeBlockBuilder::build picks between the two. MermaidBlock asks the DiagramRenderer for an
 * image URL, fetches the bytes in a coroutine and ends on its image or its failure page; two
 * buttons open a full-screen page and a sheet with the source. Both coroutines hold a QPointer to
 * their widget and test it after the wait, because the widget may be gone by the time the bytes
 * arrive.
 */
#include "halvo_pluggable_ui/views/documents/code_blocks.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_pluggable_ui/documents/diagram_renderer.h"
#include "halvo_pluggable_ui/documents/markdown_sections.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/pixel_font.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/kit/zoomable_image.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/interfaces/clipboard.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace halvo_pluggable_ui {
namespace {

// Colours the text through the palette's WindowText role, the one a label draws with. MermaidBlock
// creates its labels with empty text and lets showTexts fill them, so the language is decided in
// one place.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A round button with an 18-point icon on the highest surface container
// colour at 85 % opacity.
QToolButton *roundButton(const QString &name, MaterialIcon icon, const QString &tip, QWidget *parent)
{
    const ColorScheme &s = shellScheme();
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(materialQIcon(icon, s.onSurface, 18));
    button->setIconSize(QSize(18, 18));
    // The 16-pixel corner radius in the style sheet is half of this size, which makes the button a
    // circle; a new size needs a new radius.
    button->setFixedSize(32, 32);
    // A scheme without a valid container colour falls back to the plain surface. The opacity is
    // set after the choice, so it applies to either colour.
    QColor fill = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
    fill.setAlphaF(0.85);
    button->setStyleSheet(u"QToolButton { background-color: %1; border: none; border-radius: 16px; }"_qs.arg(
        cssColor(fill)));
    return button;
}

// A horizontally scrolling area as high as its content (and the scroll bar
// when one is needed).
class CodeScroll final : public QScrollArea
{
public:
    explicit CodeScroll(QWidget *parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The label keeps its own size and the area scrolls over it, so long lines of code stay
        // unwrapped.
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(u"QScrollArea { background: transparent; }"_qs);
    }

    bool hasHeightForWidth() const override { return true; }
    // Adds the scroll bar's height when the content is wider than the offered width; without it
    // the bar would take its room from the last line of code. For content of 900 by 80 and a bar
    // 15 high, a width of 600 gives 95 and a width of 1000 gives 80.
    int heightForWidth(int width) const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        const int bar = content.width() > width ? horizontalScrollBar()->sizeHint().height() : 0;
        return content.height() + bar;
    }
    // Caps the preferred width at 600 and asks for the height at that same width, so the hint
    // already has room for the bar when the cap makes one necessary.
    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {qMin(content.width(), 600), heightForWidth(qMin(content.width(), 600))};
    }
    // Goes by the present width, so a layout that respects the minimum leaves room for the code
    // and its bar; the width itself may shrink to 40.
    QSize minimumSizeHint() const override { return {40, heightForWidth(width())}; }
};

// Nests an outer widget with space above and below, the coloured box with its padding, and the
// scroll area with the label. The code is escaped because the label shows rich text, where a name
// in angle brackets would be read as a tag and vanish. Colour and code go in through one arg call
// with two values, which fills both places in a single pass, so a %1 inside the code stays as
// written.
QWidget *codeBox(const QString &code, const CodeBlockBuilder &colors, QWidget *parent)
{
    auto *outer = new QWidget(parent);
    outer->setObjectName(u"codeBlock"_qs);
    auto *column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 8, 0, 8);
    auto *box = new QFrame(outer);
    box->setObjectName(u"codeBox"_qs);
    // The rule names the box by its object name. QLabel and QScrollArea are QFrame subclasses, so
    // a plain QFrame rule would give the widgets inside the box the same background and corners.
    box->setStyleSheet(u"QFrame#codeBox { background-color: %1; border-radius: 6px; }"_qs.arg(
        cssColor(colors.background)));
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(12, 12, 12, 12);
    auto *text = new QLabel(box);
    text->setObjectName(u"codeText"_qs);
    text->setTextFormat(Qt::RichText);
    halvo_pluggable_ui::markAsMarkupView(text);
    text->setFont(codeFont());
    // Escaped into markup of its own, only for the line height.
    text->setText(u"<pre style=\"margin:0; line-height:135%; color:%1\">%2</pre>"_qs.arg(
        cssColor(colors.text), code.toHtmlEscaped()));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setCursor(Qt::IBeamCursor);
    auto *scroll = new CodeScroll(box);
    // setWidget turns background filling on for the label, so the call that turns it off has to
    // come after this one.
    scroll->setWidget(text);
    // The scroll area fills its widget's background; the box shows through.
    text->setAutoFillBackground(false);
    // The area does not resize its widget, so the label takes the size of its text here.
    text->adjustSize();
    inner->addWidget(scroll);
    column->addWidget(box);
    return outer;
}

// That a diagram could not be drawn, in `language`.
QString diagramFailedText(platform::Language language)
{
    // Any language but English gets the German text. The block and the full-screen page both take
    // the message from here.
    return language == platform::Language::english ? u"Diagram render failed."_qs
                                                   : u"Das Diagramm konnte nicht dargestellt werden."_qs;
}

// The full-screen page of one diagram image, in the language of the page it
// was opened from.
class DiagramPage final : public QWidget
{
public:
    // Puts the progress ring on the stack first and calls load last. A QCoro task runs at once up
    // to its first real wait, and without a renderer there is no wait at all, so load may already
    // use m_stack before this constructor returns.
    DiagramPage(QUrl url, DiagramRenderer *diagrams, platform::Language language, QWidget *parent)
        : QWidget(parent)
        , m_diagrams(diagrams)
        , m_language(language)
    {
        setObjectName(u"diagramFullscreen"_qs);
        const bool english = language == platform::Language::english;
        setPageLanguage(this, english ? PageLanguage::english : PageLanguage::german);
        setWindowTitle(english ? u"Diagram"_qs : u"Diagramm"_qs);
        const ColorScheme &s = shellScheme();
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, s.surface);
        setPalette(palette);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(8, 8, 16, 8);
        auto *close = makeIconButton(u"closeDiagram"_qs, MaterialIcon("close"), english ? u"Close"_qs : u"Schließen"_qs,
                                     s.onSurface, 24, this);
        connect(close, &QToolButton::clicked, this, &DiagramPage::dismiss);
        bar->addWidget(close);
        bar->addSpacing(8);
        auto *title = new QLabel(windowTitle(), this);
        title->setFont(pixelFont(16, QFont::Medium));
        bar->addWidget(title, 1);
        column->addLayout(bar);
        auto *body = new QWidget(this);
        m_stack = new QStackedLayout(body);
        auto *ring = new ProgressRing(32, 2.0, body);
        ring->setColor(s.primary);
        auto *loading = new QWidget(body);
        auto *centre = new QVBoxLayout(loading);
        centre->addWidget(ring, 0, Qt::AlignCenter);
        m_stack->addWidget(loading);
        column->addWidget(body, 1);
        load(std::move(url));
    }

    // Leaves the page the way it was opened. Under a RootNavigator it pops, but not unless it is
    // the current page, since pop does not say which page is meant. With no navigator among its
    // parents the page is a window of its own and is closed, which also deletes it, as
    // openDiagramFullscreen sets WA_DeleteOnClose in that case.
    void dismiss()
    {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *navigator = qobject_cast<RootNavigator *>(w)) {
                if (navigator->currentWidget() == this)
                    navigator->pop();
                return;
            }
        }
        close();
    }

private:
    // Takes the URL by value, so the coroutine owns it across the wait. A missing renderer, an
    // empty result and bytes that do not decode all end as a null image and share the failure
    // label.
    QCoro::Task<void> load(QUrl url)
    {
        QPointer<DiagramPage> self(this);
        const QPointer<DiagramRenderer> diagrams = m_diagrams;
        std::optional<QByteArray> bytes;
        if (diagrams)
            bytes = co_await diagrams->fetch(url);
        // Below this test the code uses m_stack and m_language, which no longer exist if the page
        // was destroyed during the fetch.
        if (!self)
            co_return;
        const QImage image = bytes ? QImage::fromData(*bytes) : QImage();
        if (image.isNull()) {
            // Said in place of the spinner, which would otherwise turn on.
            auto *failed = new QLabel(diagramFailedText(m_language), m_stack->parentWidget());
            failed->setObjectName(u"diagramFullscreenFailed"_qs);
            failed->setAlignment(Qt::AlignCenter);
            failed->setWordWrap(true);
            markAsFailureDisplay(failed);
            m_stack->addWidget(failed);
            m_stack->setCurrentWidget(failed);
            co_return;
        }
        ZoomableImage::Options options{0.5, 20.0, 16, 80, shellScheme().surface};
        auto *view = new ZoomableImage(image, options, m_stack->parentWidget());
        m_stack->addWidget(view);
        m_stack->setCurrentWidget(view);
    }

    // Does not keep the renderer alive; if it is gone when load starts, the page shows the failure
    // text.
    QPointer<DiagramRenderer> m_diagrams;
    // Kept because the failure text is chosen after the fetch, not in the constructor.
    platform::Language m_language;
    QStackedLayout *m_stack = nullptr;
};

} // namespace

// Starts from the application font and replaces its families, which are tried in the order given;
// the style hint helps when none of them is installed. The size is set in pixels, which overrides
// the application font's point size.
QFont codeFont()
{
    QFont font = QApplication::font();
    font.setFamilies({u"Menlo"_qs, u"Consolas"_qs, u"Courier New"_qs, u"DejaVu Sans Mono"_qs, u"monospace"_qs});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    return font;
}

// The fallback to surface gives the code box a background even when the scheme has no valid
// container colour. The sections of a markdown document take the same colour from here for their
// text views.
CodeBlockBuilder CodeBlockBuilder::fromTheme(const ColorScheme &scheme)
{
    CodeBlockBuilder builder;
    builder.background = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
    builder.text = scheme.onSurface;
    return builder;
}

// The match is exact, so a fence marked Mermaid with a capital letter becomes a code box. The
// builder's colours serve that box; the diagram block reads shellScheme itself.
QWidget *CodeBlockBuilder::build(const MdSegment &segment, const CodeBlockServices &services, QWidget *parent) const
{
    if (segment.language == u"mermaid")
        return new MermaidBlock(segment.text, services, parent);
    return codeBox(segment.text, *this, parent);
}

// Builds the frame, the stack, the progress page and both buttons before it acts on the URL,
// because showFailed and load rely on them. An empty URL leads straight to the failure page.
// settled is then emitted during construction, before a creator can connect to it, so shows() is
// the way to learn of that state.
MermaidBlock::MermaidBlock(QString source, const CodeBlockServices &services, QWidget *parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_services(services)
    , m_diagrams(services.diagrams)
{
    setObjectName(u"mermaidBlock"_qs);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const ColorScheme &s = shellScheme();
    // A missing renderer gives an empty URL. A URL that is not empty therefore means that the
    // renderer was there, which load relies on when it calls fetch without a test of its own.
    m_url = m_diagrams ? m_diagrams->imageUrl(m_source) : QUrl();

    m_frame = new QFrame(this);
    m_frame->setObjectName(u"mermaidFrame"_qs);
    m_frame->setStyleSheet(u"QFrame#mermaidFrame { border: 1px solid %1; border-radius: 8px; background-color: %2; }"_qs
                               .arg(cssColor(s.outlineVariant), cssColor(s.surface)));
    auto *area = new QWidget(m_frame);
    area->setObjectName(u"mermaidArea"_qs);
    auto *frameLayout = new QVBoxLayout(m_frame);
    // Keeps the content off the one-pixel border; the 2 in areaHeight and in heightForWidth stands
    // for these margins.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(area);
    m_stack = new QStackedLayout(area);

    auto *loading = new QWidget(area);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto *ring = new ProgressRing(24, 2.0, loading);
    ring->setColor(s.primary);
    loadingColumn->addWidget(ring, 0, Qt::AlignHCenter);
    loadingColumn->addSpacing(8);
    m_rendering = textLabel({}, pixelFont(11), s.outline, loading);
    m_rendering->setObjectName(u"diagramLoading"_qs);
    loadingColumn->addWidget(m_rendering);
    loadingColumn->addStretch(1);
    m_stack->addWidget(loading);

    // Both buttons are children of the frame, not of the stacked area, so they stay available over
    // the progress, image and failure pages alike. No layout holds them; resizeEvent places them.
    m_fullscreen = roundButton(u"diagramFullscreenButton"_qs, MaterialIcon("fullscreen"), u"Vollbild"_qs, m_frame);
    m_code = roundButton(u"diagramSourceButton"_qs, MaterialIcon("code"), u"Quelltext"_qs, m_frame);
    connect(m_fullscreen, &QToolButton::clicked, this, &MermaidBlock::openFullscreen);
    connect(m_code, &QToolButton::clicked, this, &MermaidBlock::showSource);
    showTexts();

    if (m_url.isEmpty())
        showFailed();
    else
        load();
}

// Scales the image down to the width left after 2 for the border and 16 more, but never up. An
// image of 1000 by 600 at a width of 518 has 500 left, so the scale is 0.5 and the height 300 + 16
// = 316. The result stays between 220 and 640. Without an image, or with an empty size that would
// divide by zero, it is the minimum.
int MermaidBlock::areaHeight(int width) const
{
    if (m_shows != Shows::Image || m_imageSize.isEmpty())
        return kMinHeight;
    const qreal inner = qMax(1, width - 2 - 16);
    const qreal scale = qMin<qreal>(1.0, inner / m_imageSize.width());
    return qBound(kMinHeight, int(m_imageSize.height() * scale) + 16, 640);
}

// Adds the gaps above and below and the two border pixels. An area of 316 makes 12 + 316 + 2 + 12
// = 342; while loading it is 12 + 220 + 2 + 12 = 246.
int MermaidBlock::heightForWidth(int width) const
{
    return kGap + areaHeight(width) + 2 + kGap;
}

QSize MermaidBlock::sizeHint() const
{
    return {400, heightForWidth(400)};
}

// Sets the frame by hand, as the block itself has no layout: a height of 342 leaves 318 for the
// frame. The buttons are placed by the frame's new size, so it has to be set first. In a frame 500
// wide the full-screen button lands at x = 500 - 32 - 4 = 464.
void MermaidBlock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frame->setGeometry(0, kGap, width(), qMax(0, height() - 2 * kGap));
    m_fullscreen->move(m_frame->width() - m_fullscreen->width() - 4, 4);
    m_code->move(m_frame->width() - m_code->width() - 4, m_frame->height() - m_code->height() - 4);
    m_fullscreen->raise();
    m_code->raise();
}

// An empty result and bytes that do not decode both become a null image and go to showFailed, so
// the block leaves its progress page either way.
QCoro::Task<void> MermaidBlock::load()
{
    QPointer<MermaidBlock> self(this);
    const QPointer<DiagramRenderer> diagrams = m_diagrams;
    const auto bytes = co_await diagrams->fetch(m_url);
    if (!self)
        co_return;
    const QImage image = bytes ? QImage::fromData(*bytes) : QImage();
    if (image.isNull())
        showFailed();
    else
        showImage(image);
}

void MermaidBlock::showImage(const QImage &image)
{
    ZoomableImage::Options options{0.5, 12.0, 8, 0, shellScheme().surface};
    auto *view = new ZoomableImage(image, options, m_stack->parentWidget());
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    // areaHeight needs both the size and Shows::Image, so they are set before updateGeometry makes
    // the layout ask for the height again. Otherwise the block would stay at its minimum height.
    m_imageSize = image.size();
    m_shows = Shows::Image;
    updateGeometry();
    m_fullscreen->raise();
    m_code->raise();
    emit settled();
}

// Needs no updateGeometry, because areaHeight gives the same minimum for the failure page as for
// the progress page.
void MermaidBlock::showFailed()
{
    const ColorScheme &s = shellScheme();
    auto *page = new QWidget(m_stack->parentWidget());
    page->setObjectName(u"diagramFailed"_qs);
    markAsFailureDisplay(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addStretch(1);
    auto *icon = new QLabel(materialIconText(MaterialIcon("error")), page);
    icon->setFont(materialIconFont(32));
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, s.error);
    icon->setPalette(palette);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(8);
    m_failedTitle = textLabel({}, pixelFont(12), s.error, page);
    column->addWidget(m_failedTitle);
    column->addSpacing(4);
    m_failedHint = textLabel({}, pixelFont(11), s.outline, page);
    column->addWidget(m_failedHint);
    // Has to wait until both labels exist: showTexts tests m_failedTitle alone and then writes to
    // m_failedHint as well.
    showTexts();
    column->addStretch(1);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    m_shows = Shows::Failed;
    m_fullscreen->raise();
    m_code->raise();
    emit settled();
}

void MermaidBlock::showTexts()
{
    m_rendering->setText(inScreenLanguage(this, u"Diagramm wird gezeichnet …"_qs, u"rendering diagram…"_qs));
    for (const auto &[button, german, english] :
         {std::tuple{m_fullscreen, u"Vollbild"_qs, u"Full screen"_qs}, std::tuple{m_code, u"Quelltext"_qs, u"Source"_qs}}) {
        const QString tip = inScreenLanguage(this, german, english);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
    if (!m_failedTitle)
        return;
    m_failedTitle->setText(diagramFailedText(screenLanguage(this)));
    m_failedHint->setText(inScreenLanguage(this, u"Für den Quelltext auf das Code-Symbol tippen."_qs,
                                           u"Tap code-icon to view source."_qs));
}

void MermaidBlock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page it is on may have been set (or given its language) since.
    showTexts();
}

void MermaidBlock::openFullscreen()
{
    openDiagramFullscreen(this, m_url, m_diagrams);
}

void MermaidBlock::showSource()
{
    showDiagramSource(this, m_source, m_services.clipboard);
}

// Looks upwards from context for a PluggableApp and pushes the page on its navigator. Without one
// the page becomes a window as large as the one it came from and deletes itself on close. The
// language is read from context here, because the new page has no parent at this point.
void openDiagramFullscreen(QWidget *context, const QUrl &url, DiagramRenderer *diagrams)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *app = qobject_cast<PluggableApp *>(w)) {
            app->rootNavigator().pushPage(new DiagramPage(url, diagrams, screenLanguage(context), nullptr));
            return;
        }
    }
    auto *page = new DiagramPage(url, diagrams, screenLanguage(context), nullptr);
    page->setAttribute(Qt::WA_DeleteOnClose);
    if (QWidget *window = context ? context->window() : nullptr)
        page->resize(window->size());
    page->show();
}

HALVO_DIALOG_WAY({"diagramSourceSheet", "page:projectFileDetail", "diagramSourceButton"});
void showDiagramSource(QWidget *context, const QString &source, platform::Clipboard *clipboard)
{
    const ColorScheme &s = shellScheme();
    auto *content = new QWidget;
    content->setObjectName(u"diagramSourceSheet"_qs);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(inScreenLanguage(context, u"Mermaid-Quelltext"_qs, u"Mermaid source"_qs), content);
    QFont titleFont = QApplication::font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    auto *copy = makeIconButton(u"copySource"_qs, MaterialIcon("content_copy"),
                                inScreenLanguage(context, u"Kopieren"_qs, u"Copy"_qs), s.onSurface, 18, content);
    header->addWidget(copy);
    column->addLayout(header);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_qs.arg(cssColor(s.outlineVariant)));
    column->addWidget(divider);
    auto *text = new QPlainTextEdit(content);
    text->setObjectName(u"sourceText"_qs);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(codeFont());
    text->setPlainText(source);
    column->addWidget(text, 1);
    // Looked up now and copied into the click handler with the source, so a click needs nothing
    // from context, which may be gone by then. The clipboard is held as a plain pointer and has to
    // outlive the sheet; null means Qt's own clipboard.
    const QString copied = inScreenLanguage(context, u"Kopiert"_qs, u"Copied"_qs);
    QObject::connect(copy, &QToolButton::clicked, content, [source, clipboard, content, copied] {
        if (clipboard)
            clipboard->setText(source);
        else
            QApplication::clipboard()->setText(source);
        MessageBar::show(content, copied);
    });
    BottomSheet::open(context, content, BottomSheet::Size{0.6, 0.3, 0.95, false, true});
}

} // namespace halvo_pluggable_ui
