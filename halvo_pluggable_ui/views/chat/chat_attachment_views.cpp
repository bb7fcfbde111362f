/*
 * Shows chat attachments in four forms: removable thumbnails in a row, file chips, pictures inside
 * a bubble and a full screen view. Pictures take their bytes from the attachment or fetch them
 * through the loader, are decoded on a worker thread, and then replace a placeholder. The loading
 * methods are coroutines that may outlast their widget, so they check a guarded pointer to it
 * after waiting and before touching members. A picture that cannot be shown ends as a type tile, a
 * chip or a broken image mark, depending on the form. Tapping a loaded inline picture opens the
 * full screen view.
 */
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/views/kit/zoomable_image.h"

#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScreen>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace halvo_pluggable_ui {

// The six digit values give opaque colours, since this QColor constructor ignores the alpha byte.
// Types without a case of their own end at the neutral file icon below the switch.
AttachmentTypeMark attachmentTypeMark(const ChatAttachment &attachment)
{
    switch (attachment.type()) {
    case AttachmentType::Pdf: return {MaterialIcon("picture_as_pdf"), QColor(0xDC2626)};
    case AttachmentType::Video: return {MaterialIcon("videocam"), QColor(0x2563EB)};
    case AttachmentType::Word: return {MaterialIcon("description"), QColor(0x1D4ED8)};
    case AttachmentType::Sheet: return {MaterialIcon("table_chart"), QColor(0x15803D)};
    case AttachmentType::Generic: break;
    }
    return {MaterialIcon("insert_drive_file"), bubbleScheme().onSurfaceVariant};
}

// Both parameters are taken by value because the coroutine can outlive the caller's variables.
// Decoding and scaling run on a pool thread to keep the interface responsive, which is why the
// result is a QImage and not a QPixmap. Bytes that are no readable image give a null image.
QCoro::Task<QImage> decodeImage(QByteArray bytes, QSize bound)
{
    QFuture<QImage> future = QtConcurrent::run([bytes, bound] {
        QImage image = QImage::fromData(bytes);
        // Only ever shrinks: with a bound of 400 by 400, a 4000 by 3000 picture becomes 400 by 300
        // and a 50 by 50 one stays as it is. An invalid bound leaves the size alone.
        if (!image.isNull() && bound.isValid() && (image.width() > bound.width() || image.height() > bound.height()))
            image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    });
    QImage image = co_await future;
    co_return image;
}

// Bytes carried by the attachment win over its URL, so nothing is fetched for them. A null image
// stands for every failure alike: no source, no loader, a failed fetch or undecodable bytes.
// Callers that must tell these apart have to fetch for themselves, as InlineBubbleImage::load
// does.
QCoro::Task<QImage> loadAttachmentImage(ChatAttachment attachment, QPointer<ChatImageLoader> loader,
                                        bool withHeaders, QSize bound)
{
    std::optional<QByteArray> bytes = attachment.bytes;
    if (!bytes && loader && !attachment.urlText().isEmpty())
        bytes = co_await loader->fetch(QUrl(attachment.urlText()), withHeaders);
    if (!bytes)
        co_return QImage();
    QImage image = co_await decodeImage(*bytes, bound);
    co_return image;
}

namespace {

// Fills `size` with the image, cut to the box (scaled to cover).
QPixmap coverPixmap(const QImage &image, const QSize &size, qreal dpr)
{
    // Works in device pixels and cuts the overhang evenly from both sides. For a box of 98 by 98
    // at ratio 2 the target is 196 by 196; a 400 by 200 image is scaled to 392 by 196 and copied
    // from x = 98.
    const QSize device = size * dpr;
    const QImage scaled = image.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(scaled.copy((scaled.width() - device.width()) / 2,
                                                    (scaled.height() - device.height()) / 2, device.width(),
                                                    device.height()));
    // Without the ratio the pixmap would be drawn at its device size, twice too large on a screen
    // with ratio 2.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// Copies the pixmap through a rounded clip path. Size and ratio are taken from the source, so the
// radius counts in logical pixels and corners look the same on every screen.
QPixmap roundedPixmap(const QPixmap &source, qreal radius)
{
    QPixmap out(source.size());
    out.setDevicePixelRatio(source.devicePixelRatio());
    // A new pixmap has undefined content, and the corners outside the clip are never painted, so
    // they must be made transparent first.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), source.deviceIndependentSize()), radius, radius);
    painter.setClipPath(path);
    painter.drawPixmap(0, 0, source);
    return out;
}

QWidget *makeTypeTile(const ChatAttachment &attachment, int iconSize, int maxNameLines, QWidget *parent)
{
    auto *tile = new QWidget(parent);
    tile->setObjectName(u"typeTile"_qs);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    const AttachmentTypeMark mark = attachmentTypeMark(attachment);
    auto *icon = makeIconLabel(mark.icon, mark.color, iconSize, tile);
    icon->setObjectName(u"typeMark"_qs);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    // A file name is often one long word: cut to its lines, never wider
    // than the tile.
    auto *name = new ElidedLabel(attachment.name, maxNameLines, tile);
    name->setObjectName(u"attachmentName"_qs);
    name->setFont(labelFont());
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    return tile;
}

} // namespace

ChatAttachmentThumbnail::ChatAttachmentThumbnail(const ChatAttachment &attachment, int size,
                                                 std::function<void()> onTap, std::function<void()> onRemove,
                                                 ChatImageLoader *loader, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_size(size)
{
    // The widget is larger than its box by the part of the badge that sticks out. For size 100 it
    // measures 108 by 108, the box starts at y = 8, and the 24 pixel badge sits at x = 84,
    // reaching 8 pixels beyond the box at the top and the right.
    constexpr int badgeReach = 8;
    setObjectName(u"attachmentThumbnail"_qs);
    setAccessibleName(attachment.name);
    setFixedSize(size + badgeReach, size + badgeReach);
    const ColorScheme &scheme = bubbleScheme();

    auto *box = makeBubbleBox(scheme.surfaceContainerHighest, scheme.outlineVariant, 8, this);
    box->setGeometry(0, badgeReach, size, size);
    auto *stack = new QStackedLayout(box);
    // Leaves the one pixel border of the box free. The picture is therefore made two pixels
    // smaller than the box, with radius 7 inside the box's 8.
    stack->setContentsMargins(1, 1, 1, 1);
    m_typeTile = makeTypeTile(attachment, 36, 2, box);
    stack->addWidget(m_typeTile);
    m_image = new QLabel(box);
    m_image->setObjectName(u"thumbnailImage"_qs);
    stack->addWidget(m_image);
    stack->setCurrentWidget(m_typeTile);

    if (attachment.error) {
        auto *overlay = new QLabel(box);
        overlay->setObjectName(u"errorOverlay"_qs);
        // The overlay is a plain child of the box and not part of its stacked layout, so it needs
        // its geometry set by hand.
        overlay->setGeometry(0, 0, size, size);
        setIconLabel(overlay, MaterialIcon("error_outline"), scheme.onErrorContainer, 32);
        overlay->setAlignment(Qt::AlignCenter);
        overlay->setAutoFillBackground(true);
        QPalette p = overlay->palette();
        p.setColor(QPalette::Window, withAlpha(scheme.errorContainer, 0.7));
        overlay->setPalette(p);
        setPlainToolTip(overlay, *attachment.error);
        overlay->raise();
    }

    auto *badge = new QToolButton(this);
    badge->setObjectName(u"removeAttachment"_qs);
    badge->setAccessibleName(u"Entfernen"_qs);
    badge->setToolTip(u"Entfernen"_qs);
    badge->setGeometry(size + badgeReach - 24, 0, 24, 24);
    badge->setIcon(materialQIcon(MaterialIcon("close"), Qt::white, 16));
    badge->setStyleSheet(u"QToolButton#removeAttachment { background-color: #DC2626; border: none; border-radius: 12px; }"_qs);
    connect(badge, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });
    m_removeBadge = badge;

    // An image with neither bytes nor URL starts no load and keeps its type tile. The returned
    // task is not awaited; the load runs on by itself.
    if (attachment.isImage() && (attachment.bytes || !attachment.urlText().isEmpty()))
        loadImage(attachment, loader);
}

// The label gets its pixmap only after a successful load, so this is false during loading and
// after a failure.
bool ChatAttachmentThumbnail::showsImage() const
{
    return m_image->pixmap().isNull() == false;
}

QCoro::Task<void> ChatAttachmentThumbnail::loadImage(ChatAttachment attachment, QPointer<ChatImageLoader> loader)
{
    // The thumbnail may be removed while the picture loads; the guarded pointer then turns null
    // and the coroutine ends without touching members.
    QPointer<ChatAttachmentThumbnail> self(this);
    const qreal dpr = devicePixelRatioF();
    // Twice the tile size leaves enough pixels to cover the square after fitting. At size 100 and
    // ratio 1 the bound is 200 by 200: an 800 by 400 picture arrives as 200 by 100, whose short
    // side still covers the 98 pixel square.
    const QImage image = co_await loadAttachmentImage(attachment, loader, false, QSize(m_size, m_size) * dpr * 2);
    if (!self || image.isNull())
        co_return;
    m_image->setPixmap(roundedPixmap(coverPixmap(image, QSize(m_size - 2, m_size - 2), dpr), 7));
    // The label's parent is the box, whose layout is the stack set up in the constructor. This
    // cast depends on that structure.
    static_cast<QStackedLayout *>(m_image->parentWidget()->layout())->setCurrentWidget(m_image);
}

// Clicks on the remove badge are handled by the button itself and do not count as a tap on the
// thumbnail.
void ChatAttachmentThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

ChatAttachmentRow::ChatAttachmentRow(const QList<ChatAttachment> &attachments,
                                     std::function<void(const ChatAttachment &)> onRemove,
                                     std::function<void(const ChatAttachment &)> onTap, ChatImageLoader *loader,
                                     QWidget *parent)
    : QWidget(parent)
{
    constexpr int tileSize = 100;
    // Thumbnails of 108 pixels with 8 pixel margins need 124 of the 132 pixels the scroll area
    // gets, so nothing is cut although the vertical scroll bar is switched off.
    constexpr int stripHeight = 116;
    constexpr int margin = 8;
    constexpr int gap = 8;
    setObjectName(u"attachmentRow"_qs);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With no attachments the row collapses to zero height and builds no scroll area.
    if (attachments.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(stripHeight + 2 * margin);
    outer->addWidget(scroll);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(gap);
    for (const ChatAttachment &attachment : attachments) {
        // Each handler holds its own copy of the callback and the attachment, since the references
        // passed to the constructor end long before a click.
        row->addWidget(new ChatAttachmentThumbnail(
            attachment, tileSize,
            [onTap, attachment] {
                if (onTap)
                    onTap(attachment);
            },
            [onRemove, attachment] {
                if (onRemove)
                    onRemove(attachment);
            },
            loader, strip));
    }
    // Keeps a few thumbnails together at the left instead of spreading them over the strip.
    row->addStretch(1);
    scroll->setWidget(strip);
}

BubbleFileChip::BubbleFileChip(const ChatAttachment &attachment, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    // The fallback name is used for the visible label and for accessibility alike, so a nameless
    // file still has something to be called by.
    const QString name = attachment.name.isEmpty() ? u"Anhang"_qs : attachment.name;
    setObjectName(u"fileChip"_qs);
    setAccessibleName(name);
    // Without a tap handler the chip is plain display and keeps the normal cursor.
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    const ColorScheme &scheme = bubbleScheme();
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = makeBubbleBox(scheme.surfaceContainerHighest, scheme.outlineVariant, 8, this);
    // Mouse events pass by the box and the labels in it and arrive at the chip itself, which
    // handles the tap.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    outer->addWidget(box);
    outer->addStretch(1);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 10, 6);
    row->setSpacing(8);
    const AttachmentTypeMark mark = attachmentTypeMark(attachment);
    auto *icon = makeIconLabel(mark.icon, mark.color, 28, box);
    icon->setObjectName(u"typeMark"_qs);
    row->addWidget(icon);
    // A file name is often one long word: cut to two lines, so that the
    // chip never asks its bubble for more than the column has.
    auto *label = new ElidedLabel(name, 2, box);
    label->setObjectName(u"attachmentName"_qs);
    label->setFont(labelFont(QFont::Medium));
    row->addWidget(label, 1);
}

void BubbleFileChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

namespace {

// The largest picture in a bubble, in logical pixels.
constexpr QSize inlineImageBound(280, 200);

// A picture in a message: as large as its box where the column has room,
// narrower and as much lower with a narrow column (a chat beside a page on a
// small window), never wider than the column.
class FittedPicture final : public QWidget
{
public:
    FittedPicture(QPixmap pixmap, QSize box, QWidget *parent)
        : QWidget(parent)
        , m_pixmap(std::move(pixmap))
        , m_box(box)
    {
        // Maximum makes the size hint an upper limit while still allowing the picture to shrink.
        // Layouts ask for a matching height because the policy says that height depends on width.
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMaximumWidth(box.width());
    }

    QSize sizeHint() const override { return m_box; }
    // The tiny minimum lets a narrow column squeeze the picture instead of being widened by it.
    QSize minimumSizeHint() const override { return QSize(1, 1); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A box of 280 by 200 gives height 100 at width 140, and stays at 200 for a width of 400.
        // The box must be at least one pixel wide, as its width is the divisor; showImage sees to
        // that.
        return qMax(1, qMin(width, m_box.width()) * m_box.height() / m_box.width());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The pixmap is made once for the full box and scaled at painting when the column is
        // narrower. The proportions hold whatever size the layout assigns, with the picture at the
        // top left.
        painter.drawPixmap(QRect(QPoint(0, 0), m_box.scaled(size(), Qt::KeepAspectRatio)), m_pixmap);
    }

private:
    QPixmap m_pixmap;
    QSize m_box;
};

} // namespace

InlineBubbleImage::InlineBubbleImage(const ChatAttachment &attachment, ChatImageLoader *loader, QWidget *parent)
    : QWidget(parent)
    , m_attachment(attachment)
    , m_loader(loader)
{
    setObjectName(u"inlineImage"_qs);
    setAccessibleName(attachment.name);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // With nothing to load from, the chip appears at once. The shown signal then goes out during
    // construction, before a caller can connect to it.
    if (!attachment.bytes && attachment.urlText().isEmpty()) {
        showChip();
        return;
    }
    auto *loading = new QFrame(this);
    loading->setObjectName(u"imageLoading"_qs);
    // Its box while it loads, narrower with a narrow column.
    loading->setMinimumSize(1, 120);
    loading->setMaximumSize(180, 120);
    loading->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *centre = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(24, 2.0, loading);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    load();
}

QCoro::Task<void> InlineBubbleImage::load()
{
    QPointer<InlineBubbleImage> self(this);
    std::optional<QByteArray> bytes = m_attachment.bytes;
    // Remembers whether a download was really tried, because only a failed download gets the error
    // sentence under the chip. Bytes that arrive but cannot be decoded lead to the plain chip.
    const bool fetched = !bytes && m_loader && !m_attachment.urlText().isEmpty();
    if (fetched)
        bytes = co_await m_loader->fetch(QUrl(m_attachment.urlText()), true);
    // Checked after each wait, since the bubble may have been destroyed in the meantime and the
    // next lines use its members.
    if (!self)
        co_return;
    if (!bytes) {
        showChip(fetched);
        co_return;
    }
    // At ratio 1 the bound is 560 by 400, twice the largest display size, so a huge photo is not
    // kept in memory at full resolution.
    const QImage image = co_await decodeImage(*bytes, inlineImageBound * devicePixelRatioF() * 2);
    if (!self)
        co_return;
    if (image.isNull())
        showChip();
    else
        showImage(image);
}

void InlineBubbleImage::showImage(const QImage &image)
{
    // Fits the picture into the bound without enlarging it. A decoded 560 by 280 picture is shown
    // at 280 by 140; one of 40 by 30 would scale to 266 by 200 and is brought back to 40 by 30.
    const QSize fitted = image.size().scaled(inlineImageBound, Qt::KeepAspectRatio).boundedTo(image.size());
    // A very thin picture can round to a zero side, as 560 by 1 fits to 280 by 0. The one pixel
    // box keeps the later height calculation from dividing by zero.
    const QSize box = fitted.isEmpty() ? QSize(1, 1) : fitted;
    const qreal dpr = devicePixelRatioF();
    auto *picture = new FittedPicture(roundedPixmap(coverPixmap(image, box, dpr), 8), box, this);
    picture->setObjectName(u"bubbleImage"_qs);
    replaceContent(picture);
    setCursor(Qt::PointingHandCursor);
    // Set before the signal, so that listeners already find the new state. It also enables the tap
    // that opens the full screen view.
    m_shows = Shows::Image;
    emit shown();
}

void InlineBubbleImage::showChip(bool fetchFailed)
{
    // The chip has no tap handler, and in this state the surrounding widget ignores taps as well.
    auto *chip = new BubbleFileChip(m_attachment, {}, this);
    if (!fetchFailed) {
        replaceContent(chip);
        m_shows = Shows::FileChip;
        emit shown();
        return;
    }
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The chip moves under the new container, so chip and error sentence are shown, replaced and
    // deleted as one.
    chip->setParent(content);
    column->addWidget(chip, 0, Qt::AlignLeft);
    auto *said = new QLabel(inScreenLanguage(this, u"Das Bild konnte nicht geladen werden."_qs,
                                             u"The picture could not be loaded."_qs),
                            content);
    said->setObjectName(u"bubbleImageFailed"_qs);
    said->setTextFormat(Qt::PlainText);
    said->setWordWrap(true);
    said->setFont(smallBodyFont());
    setTextColor(said, bubbleScheme().error);
    markAsFailureDisplay(said);
    column->addWidget(said);
    replaceContent(content);
    m_shows = Shows::FileChip;
    emit shown();
}

void InlineBubbleImage::replaceContent(QWidget *content)
{
    // The loading box goes: its height would stand under a picture fitted
    // lower.
    while (m_stack->count() > 0) {
        // Removing a widget from the layout does not delete it; it would live on as a child of
        // this widget. Each pass takes one page out, so the loop ends with an empty stack.
        QWidget *old = m_stack->widget(0);
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

void InlineBubbleImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Taps do nothing while the picture loads or when a chip stands in for it. The opened view
    // loads the attachment again for itself, and its task is left to run on its own.
    if (event->button() == Qt::LeftButton && m_shows == Shows::Image)
        ChatAttachmentFullscreenView::open(this, m_attachment, m_loader);
    QWidget::mouseReleaseEvent(event);
}

ChatBubbleAttachments::ChatBubbleAttachments(const QList<ChatAttachment> &attachments, ChatImageLoader *loader,
                                             std::function<void(const QString &)> onOpenFile, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"bubbleAttachments"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const ChatAttachment &attachment : attachments) {
        // Attachments keep their order in one column: images are shown inline, everything else as
        // a chip.
        if (attachment.isImage()) {
            column->addWidget(new InlineBubbleImage(attachment, loader, this), 0, Qt::AlignLeft);
            continue;
        }
        std::function<void()> tap;
        // Without a callback the tap stays empty, so the chip shows no pointing hand. With one,
        // the URL is copied into the handler, and a file without a URL does nothing when tapped.
        if (onOpenFile) {
            tap = [onOpenFile, url = attachment.urlText()] {
                if (!url.isEmpty())
                    onOpenFile(url);
            };
        }
        column->addWidget(new BubbleFileChip(attachment, std::move(tap), this));
    }
}

namespace {

// Centres a large icon between two stretches, with the file name below it. An empty name leaves
// the label out, as for a broken image.
QWidget *centredMark(MaterialIcon icon, qreal alpha, const QString &name, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *mark = makeIconLabel(icon, withAlpha(Qt::white, alpha), 96, page);
    mark->setObjectName(u"fileMark"_qs);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    if (!name.isEmpty()) {
        column->addSpacing(16);
        // A long name takes a few lines, cut inside a word where it must,
        // and never widens the page.
        auto *label = new ElidedLabel(name, 3, page);
        label->setObjectName(u"fileName"_qs);
        QFont font = label->font();
        font.setPixelSize(16);
        label->setFont(font);
        label->setStyleSheet(u"color: white;"_qs);
        label->setAlignment(Qt::AlignCenter);
        // Read as a line of text: no wider than the readable measure.
        column->addWidget(readableMeasure(label, page));
    }
    column->addStretch(1);
    return page;
}

} // namespace

ChatAttachmentFullscreenView::ChatAttachmentFullscreenView(const ChatAttachment &attachment, ChatImageLoader *loader,
                                                           QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"attachmentFullscreen"_qs);
    setWindowTitle(attachment.name);
    // Closing deletes the view, so it must be created with new and not be used after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(u"QDialog#attachmentFullscreen { background-color: black; }"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    // Kept so that addBarAction can append widgets later. The title takes all spare width, which
    // puts them at the right end of the bar.
    m_bar = bar;
    bar->setContentsMargins(8, 8, 8, 8);
    auto *close = new QToolButton(this);
    close->setObjectName(u"closeFullscreen"_qs);
    close->setAccessibleName(u"Schliessen"_qs);
    close->setToolTip(u"Schliessen"_qs);
    close->setAutoRaise(true);
    close->setIcon(materialQIcon(MaterialIcon("close"), Qt::white, 24));
    close->setIconSize(QSize(24, 24));
    // The white mark on the black bar, also while it has the focus (the
    // style's light ground would hide it).
    close->setStyleSheet(u"QToolButton { background: transparent; border: 1px solid transparent; border-radius: 4px;"
                         " padding: 4px; }"
                         " QToolButton:focus, QToolButton:hover { border-color: rgba(255, 255, 255, 0.6); }"_qs);
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    bar->addWidget(close);
    // Cut with "…" to the bar's width, whole in its tooltip.
    auto *title = new ElidedLabel(attachment.name, this);
    title->setObjectName(u"fullscreenTitle"_qs);
    title->setStyleSheet(u"color: white;"_qs);
    bar->addWidget(title, 1);
    column->addLayout(bar);

    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    column->addWidget(body, 1);

    // Files other than images get a static mark with their name and start no load.
    if (!attachment.isImage()) {
        m_stack->addWidget(centredMark(attachment.isPdf() ? MaterialIcon("picture_as_pdf")
                                                          : MaterialIcon("insert_drive_file"),
                                       0.7, attachment.name, body));
        m_shows = Shows::FileMark;
        return;
    }
    if (!attachment.bytes && attachment.urlText().isEmpty()) {
        showBroken();
        return;
    }
    auto *ring = new ProgressRing(32, 2.0, body);
    ring->setColor(Qt::white);
    auto *loading = new QWidget(body);
    auto *centre = new QVBoxLayout(loading);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    load(attachment, loader);
}

QCoro::Task<void> ChatAttachmentFullscreenView::load(ChatAttachment attachment, QPointer<ChatImageLoader> loader)
{
    QPointer<ChatAttachmentFullscreenView> self(this);
    // Unlike the thumbnail and the inline picture, this call passes no size bound, as the picture
    // is meant to be zoomed into. The fetch is made with headers, as for the inline picture.
    const QImage image = co_await loadAttachmentImage(attachment, loader, true);
    if (!self)
        co_return;
    if (image.isNull())
        showBroken();
    else
        showImage(image);
}

// The loading page stays in the stack behind the picture and goes with the dialog. The zoom limits
// are read here, once.
void ChatAttachmentFullscreenView::showImage(const QImage &image)
{
    ZoomableImage::Options zoom;
    zoom.minZoom = m_minZoom;
    zoom.maxZoom = m_maxZoom;
    auto *view = new ZoomableImage(image, zoom, m_stack->parentWidget());
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    m_shows = Shows::Image;
    emit shown();
}

// The view takes ownership of the widget, and each further one goes to the right of those before
// it.
void ChatAttachmentFullscreenView::addBarAction(QWidget *widget)
{
    widget->setParent(this);
    m_bar->addWidget(widget);
}

// The function is called when the broken page is built, so it counts only if set before a load
// fails. It must return a widget, since the result goes straight into the stack.
void ChatAttachmentFullscreenView::setBrokenImageFallback(std::function<QWidget *(QWidget *parent)> fallback)
{
    m_brokenFallback = std::move(fallback);
}

// Has no effect on a picture that is already shown; set the limits before the load finishes.
void ChatAttachmentFullscreenView::setZoomLimits(qreal minZoom, qreal maxZoom)
{
    m_minZoom = minZoom;
    m_maxZoom = maxZoom;
}

void ChatAttachmentFullscreenView::showBroken()
{
    QWidget *page = m_brokenFallback ? m_brokenFallback(m_stack->parentWidget())
                                     : centredMark(MaterialIcon("broken_image"), 0.54, {}, m_stack->parentWidget());
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    m_shows = Shows::BrokenImage;
    emit shown();
}

HALVO_DIALOG_WAY({"attachmentFullscreen", "goals", "inlineImage", false, "chat shown in full"});
// Creates the view, shows it and completes when it is finished. A null context gives a view
// without a parent on the primary screen. The view itself is not handed out, so a caller that
// wants bar actions, zoom limits or a fallback has to construct one directly.
QCoro::Task<void> ChatAttachmentFullscreenView::open(QWidget *context, ChatAttachment attachment,
                                                     ChatImageLoader *loader)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *view = new ChatAttachmentFullscreenView(attachment, loader, window);
    // Blocks input to the window it belongs to, while unrelated windows of the application stay
    // usable.
    view->setWindowModality(Qt::WindowModal);
    // It covers its screen from the start: a dialog not placed yet would be
    // centred over its parent at its own size where no window manager
    // makes it full screen.
    if (QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen())
        view->setGeometry(screen->geometry());
    view->showFullScreen();
    // Also ends where the view goes with its window, unfinished.
    co_await DialogFinished{view};
}

} // namespace halvo_pluggable_ui
