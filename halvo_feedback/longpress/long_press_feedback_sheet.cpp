/*
 * Builds the sheet in which a user comments on a screen they long-pressed, and sends that comment
 * with its screenshots through the callbacks in the sender. showFeedbackBottomSheet() wraps a
 * FeedbackSheet in a bottom sheet and waits until it closes. On tablets the screenshot can be
 * drawn on: mouse events go into the annotation controller, whose change signal repaints the area
 * and refreshes the tools. Sending uploads the images first, because the addresses that come back
 * go into the message. The sheet can disappear during any of these waits, so the sending coroutine
 * works on copies and checks a guarded pointer before it touches members.
 */
#include "halvo_feedback/longpress/long_press_feedback_sheet.h"

#include "halvo_feedback/views/screenshot_capture.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "platform/interfaces/clipboard.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace halvo_feedback {

using halvo_pluggable_ui::DeviceClass;

// The list is built once and the same reference is returned on each call. The ids go into chip
// object names and into the sent data, while the labels are only shown. An entry with id "ux" has
// to stay, because the sheet starts with that category and checks the chip whose id matches.
const QList<FeedbackCategory> &feedbackCategories()
{
    using halvo_pluggable_ui::MaterialIcon;
    static const QList<FeedbackCategory> categories = {
        {u"bug"_qs, u"Bug"_qs, MaterialIcon("bug_report")},
        {u"ux"_qs, u"UX"_qs, MaterialIcon("gesture")},
        {u"feature"_qs, u"Feature"_qs, MaterialIcon("add_box")},
        {u"question"_qs, u"Frage"_qs, MaterialIcon("help_outline")},
        {u"praise"_qs, u"Lob"_qs, MaterialIcon("favorite_border")},
    };
    return categories;
}

QString feedbackTimestamp(const QDateTime &local)
{
    // QDateTime keeps milliseconds only, so the microsecond digits are
    // always zero and left out.
    return local.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_qs);
}

// Coordinates are cut toward zero, not rounded: a tap at (12.9, 340.2) reads "(12,340)". The
// entity line appears only when an entity was selected. The time is passed in, so each caller
// decides which moment the block carries.
QString feedbackContextBlock(const FeedbackSheetInput &input, const QDateTime &now)
{
    QStringList lines;
    lines << u"Feedback from halvo_ai_kavra_app"_qs;
    lines << u"Route:       "_qs + input.route;
    lines << u"Chat session: "_qs + input.sessionKey;
    lines << u"Tap pos:     (%1,%2)"_qs.arg(qint64(std::trunc(input.tapPosition.x())))
                 .arg(qint64(std::trunc(input.tapPosition.y())));
    if (const auto &entity = input.uiContext.selectedEntity)
        lines << u"Entity:      "_qs + entity->type + u" · "_qs + entity->id;
    lines << u"Timestamp:   "_qs + feedbackTimestamp(now);
    return lines.join(u'\n');
}

// An empty id counts as "ux". Ids without a case of their own fall through to the last line, so
// "praise" becomes "Praise". The result is the English heading of the message and differs from the
// chip's label, which is "Lob" for that id.
QString feedbackKindLabel(const QString &categoryId)
{
    if (categoryId.isEmpty() || categoryId == u"ux")
        return u"UX"_qs;
    if (categoryId == u"bug")
        return u"Bug"_qs;
    if (categoryId == u"feature")
        return u"Feature"_qs;
    return categoryId.left(1).toUpper() + categoryId.mid(1);
}

// ---------------------------------------------------------------------------

const QList<QColor> &ScreenshotAnnotationController::palette()
{
    // The first colour is also the pen's starting colour, so reordering the list changes the
    // default.
    static const QList<QColor> colors = {QColor::fromRgba(0xFFE53935), QColor::fromRgba(0xFF1E88E5),
                                         QColor::fromRgba(0xFF43A047)};
    return colors;
}

ScreenshotAnnotationController::ScreenshotAnnotationController(QObject *parent)
    : QObject(parent)
    , m_penColor(palette().first())
{
}

// Strokes already drawn keep their colour, since each one stores its own copy. The signal is
// needed here although no stroke changed: it moves the ring to the chosen colour button.
void ScreenshotAnnotationController::setPenColor(const QColor &color)
{
    m_penColor = color;
    emit changed();
}

// A press alone already makes a complete stroke of one point, so a tap leaves a dot and counts for
// undo and for hasStrokes().
void ScreenshotAnnotationController::startStroke(QPointF point)
{
    m_strokes.append({m_penColor, 4.0, {point}});
    emit changed();
}

void ScreenshotAnnotationController::appendPoint(QPointF point)
{
    // There may be no stroke to extend, for example when the strokes were cleared while a button
    // was still held; last() on an empty list is not allowed.
    if (m_strokes.isEmpty())
        return;
    m_strokes.last().points.append(point);
    emit changed();
}

// Takes back the whole last stroke, from press to release, not single points. With nothing drawn
// it returns without a signal.
void ScreenshotAnnotationController::undo()
{
    if (m_strokes.isEmpty())
        return;
    m_strokes.removeLast();
    emit changed();
}

void ScreenshotAnnotationController::clear()
{
    if (m_strokes.isEmpty())
        return;
    m_strokes.clear();
    emit changed();
}

std::optional<QByteArray> ScreenshotAnnotationController::exportPng() const
{
    // The boundary is a guarded pointer, so it reads as null once the drawing area is destroyed.
    // An area without size would give an image that cannot be painted on.
    if (!m_boundary || m_boundary->size().isEmpty())
        return std::nullopt;
    // Twice the pixels with a pixel ratio of 2 keeps the widget's own coordinates valid while
    // doubling the detail: an area of 400 x 220 gives a PNG of 800 x 440.
    QImage image(m_boundary->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    // A new QImage holds undefined pixels, so it must be cleared first. As the render flags leave
    // out the window background, the corners outside the rounded clip stay transparent.
    image.fill(Qt::transparent);
    m_boundary->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return encodeFeedbackPng(image);
}

std::optional<QByteArray> encodeFeedbackPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

namespace {

// The screenshot as a rounded preview in `preview`, decoded on a worker;
// the label stays empty until then.
QCoro::Task<void> showScreenshotPreview(QLabel *preview, QByteArray png)
{
    // The sheet and its label can be destroyed while the worker decodes. The guarded pointer shows
    // that after the wait; the raw argument would dangle.
    QPointer<QLabel> label(preview);
    const QImage image = co_await ScreenshotCapture::decodeOnWorker(std::move(png));
    if (!label || image.isNull())
        co_return;
    const qreal dpr = label->devicePixelRatioF();
    // The box of 600 x 140 logical pixels is enlarged by the screen's ratio so that the preview
    // stays sharp. At ratio 2, a screenshot of 1080 x 2340 is fitted into 1200 x 280 and becomes
    // 129 x 280 device pixels, shown 140 logical pixels high.
    QImage scaled = image.scaled(QSize(600, 140) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap rounded(scaled.size());
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rounded.rect()), 8 * dpr, 8 * dpr);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, scaled);
    painter.end();
    // The ratio is set only after painting. Everything above works in device pixels, which is why
    // the corner radius is multiplied by the ratio; set earlier, it would scale the drawing a
    // second time.
    rounded.setDevicePixelRatio(dpr);
    label->setPixmap(rounded);
}

// The screenshot scaled to fit, with the strokes over it; presses draw.
class AnnotationArea final : public QWidget
{
public:
    AnnotationArea(const QByteArray &png, ScreenshotAnnotationController *controller, int maxHeight, QWidget *parent)
        : QWidget(parent)
        , m_controller(controller)
    {
        // Decoded here at once, not on a worker. If decoding fails the image stays null, and
        // painting leaves it out but still draws the strokes.
        m_image.loadFromData(png, "PNG");
        setObjectName(u"annotationArea"_qs);
        setMaximumHeight(maxHeight);
        // Keeps the minimum from exceeding the maximum: a limit of 220 gives a minimum of 120, a
        // limit of 80 gives 80.
        setMinimumHeight(qMin(maxHeight, 120));
        setCursor(Qt::CrossCursor);
        connect(controller, &ScreenshotAnnotationController::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override { return {400, maximumHeight()}; }

protected:
    // This also produces the exported picture, since exportPng() renders this widget: whatever is
    // painted here ends up in the annotated PNG. Strokes are stored in widget coordinates, as the
    // mouse handlers deliver them, and are drawn without conversion.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(clip);
        if (!m_image.isNull()) {
            // Fits the image inside the area and centres it. In an area of 400 x 220, a screenshot
            // of 1080 x 2340 becomes about 101.5 x 220 and starts at x = 149.
            QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
            QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
            painter.drawImage(target, m_image);
        }
        for (const auto &stroke : m_controller->strokes()) {
            if (stroke.points.isEmpty())
                continue;
            QPen pen(stroke.color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(pen);
            // A path with only a starting point has no line to draw, so a tap is painted as a
            // point; the round cap makes it a dot as wide as the pen.
            if (stroke.points.size() == 1) {
                painter.drawPoint(stroke.points.first());
                continue;
            }
            QPainterPath path(stroke.points.first());
            for (qsizetype i = 1; i < stroke.points.size(); ++i)
                path.lineTo(stroke.points[i]);
            painter.drawPath(path);
        }
    }
    void mousePressEvent(QMouseEvent *event) override { m_controller->startStroke(event->position()); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Only a drag with a button held extends the stroke. Without this check, moves would
        // lengthen the last stroke if mouse tracking were ever turned on.
        if (event->buttons() != Qt::NoButton)
            m_controller->appendPoint(event->position());
    }

private:
    ScreenshotAnnotationController *m_controller;
    QImage m_image;
};

} // namespace

AnnotatableScreenshot::AnnotatableScreenshot(const QByteArray &png, ScreenshotAnnotationController *controller,
                                             int maxHeight, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_area = new AnnotationArea(png, controller, maxHeight, this);
    // Gives the controller the widget to render. Until this is set, exportPng() returns nothing.
    // Only the area is passed, so the tool row stays out of the picture.
    controller->setBoundary(m_area);
    column->addWidget(m_area);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(6);
    auto *pen = new QLabel(this);
    pen->setPixmap(halvo_pluggable_ui::materialQIcon(halvo_pluggable_ui::MaterialIcon("edit"), {}, 18).pixmap(18, 18));
    tools->addWidget(pen);
    for (const QColor &color : ScreenshotAnnotationController::palette()) {
        auto *dot = new QToolButton(this);
        dot->setFixedSize(22, 22);
        // refreshTools() reads this property back to learn which colour a button stands for.
        dot->setProperty("penColor", color);
        connect(dot, &QToolButton::clicked, controller, [controller, color] { controller->setPenColor(color); });
        m_colors.append(dot);
        tools->addWidget(dot);
    }
    tools->addStretch(1);
    m_undo = halvo_pluggable_ui::makeIconButton(u"annotationUndo"_qs, halvo_pluggable_ui::MaterialIcon("undo"),
                                                u"Rückgängig"_qs, {}, 20, this);
    connect(m_undo, &QToolButton::clicked, controller, &ScreenshotAnnotationController::undo);
    m_clear = halvo_pluggable_ui::makeIconButton(u"annotationClear"_qs, halvo_pluggable_ui::MaterialIcon("delete_outline"),
                                                 u"Löschen"_qs, {}, 20, this);
    connect(m_clear, &QToolButton::clicked, controller, &ScreenshotAnnotationController::clear);
    tools->addWidget(m_undo);
    tools->addWidget(m_clear);
    column->addLayout(tools);
    connect(controller, &ScreenshotAnnotationController::changed, this, &AnnotatableScreenshot::refreshTools);
    // The signal has not fired yet, so the first state is set by hand: the ring on the starting
    // colour, undo and clear disabled.
    refreshTools();
}

// Derives the whole tool row from the controller on each change, so the buttons keep no state of
// their own. The radius of 11 is half the button size of 22 and makes a circle; changing one means
// changing the other.
void AnnotatableScreenshot::refreshTools()
{
    const QColor ring = palette().color(QPalette::WindowText);
    for (QToolButton *dot : m_colors) {
        const QColor color = dot->property("penColor").value<QColor>();
        const bool current = color == m_controller->penColor();
        dot->setStyleSheet(u"QToolButton { background: %1; border-radius: 11px; border: %2; }"_qs.arg(
            color.name(), current ? u"2px solid %1"_qs.arg(ring.name()) : u"none"_qs));
    }
    m_undo->setEnabled(m_controller->hasStrokes());
    m_clear->setEnabled(m_controller->hasStrokes());
}

// ---------------------------------------------------------------------------

namespace {

// The comment field, with room at its right for the paste button.
class CommentEdit final : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    // setViewportMargins() is protected in Qt, and this subclass exists to reach it. The margin
    // keeps typed text from running under the button that lies on top of the field.
    void reserveRight(int width) { setViewportMargins(0, 0, width, 0); }
};

} // namespace

// The arguments are moved into members first, so the body must read m_env and m_input, not the
// parameters. The close callback may be empty and is tested before each use.
FeedbackSheet::FeedbackSheet(LongPressFeedbackEnv env, FeedbackSheetInput input, DeviceClass deviceClass,
                             std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_env(std::move(env))
    , m_input(std::move(input))
    , m_close(std::move(close))
{
    setObjectName(u"longPressFeedbackSheet"_qs);
    // Created on all devices, even where nothing can be drawn, so that submit() can ask it for
    // strokes without a null check.
    m_annotations = new ScreenshotAnnotationController(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    m_body = body;
    // The sheet is as high as the column; what changes its height later (the
    // screenshot's preview arrives decoded) reaches the sheet from here.
    body->installEventFilter(this);
    body->setAutoFillBackground(false);
    // The column keeps a readable measure across a wide window, centred in
    // the sheet that spans it.
    QWidget *measure = halvo_pluggable_ui::readableMeasure(body);
    measure->setAutoFillBackground(false);
    scroll->setWidget(measure);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 16);
    column->setSpacing(12);

    // Header.
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(body);
    icon->setPixmap(halvo_pluggable_ui::materialQIcon(halvo_pluggable_ui::MaterialIcon("feedback"),
                                                      palette().color(QPalette::Highlight), 22)
                        .pixmap(22, 22));
    auto *title = new QLabel(u"Feedback (longpress)"_qs, body);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *target = new QLabel(u"→ worker-halvo_ai_kavra_app"_qs, body);
    QFont mono(u"monospace"_qs);
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(8.5);
    target->setFont(mono);
    target->setStyleSheet(u"color: palette(mid);"_qs);
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(target);
    column->addLayout(header);

    // The screenshot.
    if (m_input.screenshot && !m_input.screenshot->isEmpty()) {
        // Only the two tablet classes get the drawing area. Other devices show a plain preview, so
        // m_annotatable stays null there.
        if (deviceClass == DeviceClass::tabletPortrait || deviceClass == DeviceClass::tabletLandscape) {
            m_annotatable = new AnnotatableScreenshot(*m_input.screenshot, m_annotations, 220, body);
            column->addWidget(m_annotatable);
        } else {
            auto *preview = new QLabel(body);
            preview->setObjectName(u"screenshotPreview"_qs);
            // The task is deliberately not awaited, as a constructor cannot wait. QCoro tasks
            // start at once and keep running when the returned object is dropped, so the label
            // fills in later.
            showScreenshotPreview(preview, *m_input.screenshot);
            preview->setAlignment(Qt::AlignCenter);
            preview->setMaximumHeight(140);
            column->addWidget(preview);
        }
    }

    // Categories.
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    for (const FeedbackCategory &category : feedbackCategories()) {
        auto *chip = new QPushButton(category.label, body);
        chip->setIcon(halvo_pluggable_ui::materialQIcon(category.icon, {}, 14));
        chip->setIconSize(QSize(14, 14));
        chip->setCheckable(true);
        // setCategory() finds its chip by this name, so the prefix must be the same in both
        // places.
        chip->setObjectName(u"category_"_qs + category.id);
        chip->setChecked(category.id == m_category);
        chip->setStyleSheet(u"QPushButton { border: 1px solid palette(mid); border-radius: 8px; padding: 4px 10px; }"
                            " QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
                            " border-color: palette(highlight); }"_qs);
        // Connected to clicked and not to toggled: setCategory() changes the checked state itself,
        // and toggled would call it again from within.
        connect(chip, &QPushButton::clicked, this, [this, id = category.id] { setCategory(id); });
        m_chips->addButton(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // The automatic context, collapsed.
    auto *contextToggle = new QToolButton(body);
    contextToggle->setObjectName(u"contextToggle"_qs);
    contextToggle->setText(u"Auto-Kontext ("_qs + m_input.route + u")"_qs);
    contextToggle->setCheckable(true);
    contextToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    contextToggle->setArrowType(Qt::RightArrow);
    contextToggle->setAutoRaise(true);
    column->addWidget(contextToggle);
    m_contextLabel = new QLabel(body);
    m_contextLabel->setObjectName(u"contextBlock"_qs);
    QFont small = mono;
    small.setPointSizeF(7.9); // 10.5 logical pixels
    m_contextLabel->setFont(small);
    m_contextLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_contextLabel->setStyleSheet(u"QLabel { background: palette(alternate-base); border-radius: 8px; padding: 8px; }"_qs);
    m_contextLabel->setVisible(false);
    column->addWidget(m_contextLabel);
    connect(contextToggle, &QToolButton::toggled, this, [this, contextToggle](bool open) {
        contextToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        // The text is built anew at each opening so that it shows the current time. The message
        // that is sent gets its own block with its own time.
        if (open)
            m_contextLabel->setText(feedbackContextBlock(m_input, QDateTime::currentDateTime()));
        m_contextLabel->setVisible(open);
    });

    // The comment with its paste button.
    auto *comment = new CommentEdit(body);
    m_comment = comment;
    m_comment->setObjectName(u"commentField"_qs);
    m_comment->setPlaceholderText(u"Was hat dich gestört / gefreut? Was fehlt?"_qs);
    m_comment->setTabChangesFocus(true);
    // Between three and four lines of text plus 16 pixels for the frame and margins. With a line
    // spacing of 17 the field is 67 to 84 pixels high; longer text scrolls inside it.
    const int lineHeight = m_comment->fontMetrics().lineSpacing();
    m_comment->setMinimumHeight(lineHeight * 3 + 16);
    m_comment->setMaximumHeight(lineHeight * 4 + 16);
    comment->reserveRight(32);
    auto *paste = halvo_pluggable_ui::makeIconButton(u"pasteButton"_qs, halvo_pluggable_ui::MaterialIcon("content_paste"),
                                                     u"Aus Zwischenablage einfügen"_qs, {}, 18, m_comment);
    // Must be set before the event filter below is installed, because the filter uses m_paste as
    // soon as the field is resized.
    m_paste = paste;
    m_comment->installEventFilter(this);
    connect(paste, &QToolButton::clicked, this, &FeedbackSheet::pasteFromClipboard);
    column->addWidget(m_comment);

    // Buttons.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(u"Abbrechen"_qs, body);
    m_cancel->setObjectName(u"cancelButton"_qs);
    m_send = new QPushButton(u"Senden"_qs, body);
    m_send->setIcon(halvo_pluggable_ui::materialQIcon(halvo_pluggable_ui::MaterialIcon("send"), {}, 18));
    m_send->setObjectName(u"sendButton"_qs);
    m_send->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_submitting && m_close)
            m_close();
    });
    connect(m_send, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    column->addLayout(buttons);
    column->addStretch(1);

    // Queued, because the sheet is still being constructed and is not yet in its window. With the
    // field as context object, the call is dropped if the field is gone by then.
    QMetaObject::invokeMethod(
        m_comment, [comment = m_comment] { comment->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

QSize FeedbackSheet::sizeHint() const
{
    // The whole column, so that the sheet opens tall enough for it.
    return m_body->sizeHint() + QSize(0, 4);
}

// Only watches and passes the events on. A layout request in the body makes the sheet's own size
// hint be asked for again. A resize of the field puts the paste button back at its right edge, as
// no layout manages it: with a field 360 wide and a button of 24, x is 330.
bool FeedbackSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    if (watched == m_comment && event->type() == QEvent::Resize)
        m_paste->move(m_comment->width() - m_paste->sizeHint().width() - 6, 4);
    return QWidget::eventFilter(watched, event);
}

void FeedbackSheet::setCategory(const QString &id)
{
    m_category = id;
    // Needed for calls from code, where no click has moved the check mark. In an exclusive group
    // Qt ignores unchecking the checked button; checking the new one is what releases the old.
    for (QAbstractButton *chip : m_chips->buttons())
        chip->setChecked(chip->objectName() == u"category_"_qs + id);
}

void FeedbackSheet::pasteFromClipboard()
{
    if (!m_env.clipboard)
        return;
    const QString text = m_env.clipboard->text();
    if (text.isEmpty())
        return;
    const QString old = m_comment->toPlainText();
    // Pasted text goes on a new line after what is there: "a" and then "b" gives "a", line break,
    // "b".
    m_comment->setPlainText(old.isEmpty() ? text : old + u'\n' + text);
    // What the user pasted is theirs, as if typed.
    halvo_pluggable_ui::markAsTyped(m_comment);
    // setPlainText() puts the cursor back to the start, so it is moved to the end for the user to
    // go on typing.
    QTextCursor cursor = m_comment->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_comment->setTextCursor(cursor);
}

// The flag is what submit() and the cancel button test; the disabled buttons only show it. Only a
// failed send calls this with false, since after a success the sheet closes.
void FeedbackSheet::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_send->setEnabled(!submitting);
    m_cancel->setEnabled(!submitting);
    // While sending, the icon gives way to a small busy mark.
    m_send->setIcon(halvo_pluggable_ui::materialQIcon(
        submitting ? halvo_pluggable_ui::MaterialIcon("hourglass_empty") : halvo_pluggable_ui::MaterialIcon("send"), {},
        18));
}

namespace {

struct ExchangeUpload
{
    std::optional<QString> path;
    std::optional<QString> url;
};

// The sender is taken by reference across a wait, so the caller must keep it alive; submit() holds
// it in a local copy. An answer without a path or a usable url is accepted and leaves that field
// empty. A path that is present but not a text throws, which submit() treats as a failed send.
QCoro::Task<ExchangeUpload> uploadFeedbackImage(const LongPressFeedbackSender &sender, QByteArray bytes,
                                                QString fileName)
{
    const Json answer = co_await sender.uploadExchangeFile(QString::fromLatin1(kFeedbackMachine), std::move(bytes),
                                                           std::move(fileName), u"feedback-screenshots"_qs);
    ExchangeUpload upload;
    if (answer.is_object() && answer.contains("path") && !answer["path"].is_null()) {
        if (!answer["path"].is_string())
            throw std::runtime_error("exchange upload answered a \"path\" that is not a text");
        upload.path = QString::fromStdString(answer["path"].get<std::string>());
    }
    if (answer.is_object() && answer.contains("url") && answer["url"].is_string()) {
        const QString url = QString::fromStdString(answer["url"].get<std::string>());
        if (!url.isEmpty())
            upload.url = sender.exchangeServeUrl(url);
    }
    co_return upload;
}

QString uploadFileName(const QString &suffix)
{
    // Colons are not allowed in file names on some systems, so a time of 14:07:09.250 is written
    // 14-07-09.250. The suffix tells the annotated picture from the plain one.
    return u"longpress-feedback-"_qs + feedbackTimestamp(QDateTime::currentDateTime()).replace(u':', u'-') + suffix;
}

} // namespace

// Runs in four steps: check the text, build the message or take over the one from a failed try,
// send it, then close or report. A call during a running send returns without emitting
// submitFinished; an empty comment does emit it.
QCoro::Task<void> FeedbackSheet::submit()
{
    if (m_submitting)
        co_return;
    const QString comment = m_comment->toPlainText().trimmed();
    if (comment.isEmpty()) {
        halvo_pluggable_ui::MessageBar::show(this, u"Bitte Feedback-Text eingeben (oder eine Kategorie reicht nicht)."_qs,
                                             std::chrono::seconds(4));
        emit submitFinished();
        co_return;
    }
    setSubmitting(true);
    // From here on the sheet may be destroyed at each wait. What the rest needs is copied into
    // locals, and members are read only after self has been tested.
    QPointer<FeedbackSheet> self(this);
    const LongPressFeedbackSender sender = m_env.sender;
    const FeedbackSheetInput input = m_input;
    const QString category = m_category;
    std::optional<halvo_log::CaughtError> failure;
    // After a failed send, the same comment and category reuse the stored message, including its
    // timestamp and uploaded files, so nothing is uploaded again. A changed comment or category
    // builds a new one.
    std::optional<Prepared> prepared =
        m_prepared && m_prepared->comment == comment && m_prepared->category == category ? m_prepared : std::nullopt;
    try {
        if (!prepared) {
            ExchangeUpload shot;
            if (input.screenshot && !input.screenshot->isEmpty())
                shot = co_await uploadFeedbackImage(sender, *input.screenshot, uploadFileName(u".png"_qs));
            ExchangeUpload annotation;
            // self must be tested first, because the upload above may have outlived the sheet and
            // m_annotations with it. In that case the send goes on without the drawing.
            if (self && m_annotations->hasStrokes()) {
                const std::optional<QByteArray> annotated = m_annotations->exportPng();
                if (annotated && !annotated->isEmpty())
                    annotation =
                        co_await uploadFeedbackImage(sender, *annotated, uploadFileName(u"-annotated.png"_qs));
            }

            QString message = u"# "_qs + feedbackKindLabel(category) + u" Feedback\n\n```\n"_qs
                              + feedbackContextBlock(input, QDateTime::currentDateTime())
                              + u"\n```\n\n## Operator\n\n"_qs + comment + u'\n';
            if (shot.path)
                message += u"\n## Screenshot\n`"_qs + *shot.path + u"`\n"_qs;

            Json extra = Json::object();
            extra["kind"] = "artifact_input";
            extra["artifact_slug"] = kFeedbackArtifactSlug;
            extra["feedback_category"] = category.toStdString();
            extra["route"] = input.route.toStdString();
            extra["session_key"] = input.sessionKey.toStdString();
            if (shot.path)
                extra["screenshot_path"] = shot.path->toStdString();
            if (shot.url)
                extra["screenshot_url"] = shot.url->toStdString();
            if (annotation.path)
                extra["annotation_path"] = annotation.path->toStdString();
            if (annotation.url)
                extra["annotation_url"] = annotation.url->toStdString();
            // The annotated picture comes before the plain one. With only one url the list has one
            // entry, and without any the key is left out altogether.
            if (shot.url || annotation.url) {
                Json attachments = Json::array();
                if (annotation.url)
                    attachments.push_back(annotation.url->toStdString());
                if (shot.url)
                    attachments.push_back(shot.url->toStdString());
                extra["attachments"] = std::move(attachments);
            }
            // Cut the same way as in the context block, so that text and data name the same
            // position.
            extra["tap_x"] = qint64(std::trunc(input.tapPosition.x()));
            extra["tap_y"] = qint64(std::trunc(input.tapPosition.y()));
            Json context = Json::object();
            context["extra"] = std::move(extra);
            prepared = Prepared{comment, category, message, context};
            // Stored before sending, so a failed send can reuse it. If an upload fails, this point
            // is not reached and the next try uploads again.
            if (self)
                m_prepared = prepared;
        }
        co_await sender.submitTranscript(QString::fromLatin1(kFeedbackMachine), QString::fromLatin1(kFeedbackTarget),
                                         prepared->message, prepared->context, u"text"_qs);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the error is only kept here and
        // shown further down.
        failure = halvo_log::CaughtError::current();
    }
    // With the sheet gone there is nothing left to update: neither outcome is shown and
    // submitFinished is not emitted.
    if (!self)
        co_return;
    if (failure) {
        // The buttons come back before the error is shown, and submitFinished is emitted before
        // waiting for that display, so neither depends on the user dismissing it. m_prepared is
        // kept for the next try.
        setSubmitting(false);
        Json extra = Json::object();
        extra["artifact_slug"] = kFeedbackArtifactSlug;
        extra["route"] = input.route.toStdString();
        extra["category"] = category.toStdString();
        emit submitFinished();
        co_await halvo_log_views::logAndShowError(this, m_env.clipboard, u"Feedback konnte nicht gesendet werden."_qs,
                                                  *failure, u"feedback.longpress.submit"_qs, std::nullopt, extra);
        co_return;
    }
    // The message has arrived, so the same text sent later must count as a new message.
    m_prepared.reset();
    // Fetched before closing, because the confirmation has to be shown on the window and not on
    // the closing sheet. The signal below still uses this object, so m_close must not delete it on
    // the spot.
    QWidget *anchor = window();
    if (m_close)
        m_close();
    halvo_pluggable_ui::MessageBar::show(anchor, u"✓ Feedback ("_qs + category + u") gesendet"_qs,
                                         std::chrono::seconds(2));
    emit submitFinished();
}

halvo_pluggable_ui::BottomSheet::Style feedbackSheetStyle()
{
    halvo_pluggable_ui::BottomSheet::Style style;
    style.cornerRadius = 20;
    style.scrim = QColor(0, 0, 0, 115); // black at 45 %
    style.slideIn = true;
    style.fullWidth = true;
    return style;
}

HALVO_DIALOG_WAY({"longPressFeedbackSheet", "anywhere", ""});
QCoro::Task<void> showFeedbackBottomSheet(LongPressFeedbackEnv env, FeedbackSheetInput input)
{
    halvo_pluggable_ui::RootNavigator *navigator = env.navigatorKey ? env.navigatorKey->navigator() : nullptr;
    if (!navigator) {
        qDebug().noquote() << "[feedback.nav] appNavigatorKey.currentState is null";
        co_return;
    }
    // Must be read before env is moved into the sheet below. Without a callback the device counts
    // as a desktop and gets the plain preview.
    const DeviceClass deviceClass = env.deviceClass ? env.deviceClass() : DeviceClass::desktop;
    // The content needs its close callback before the bottom sheet exists. Both share this holder,
    // which is filled after opening. Until then, and again once the sheet is destroyed, the
    // pointer is null and the callback does nothing.
    auto sheetHolder = std::make_shared<QPointer<halvo_pluggable_ui::BottomSheet>>();
    auto *content = new FeedbackSheet(std::move(env), std::move(input), deviceClass, [sheetHolder] {
        if (*sheetHolder)
            (*sheetHolder)->close();
    });
    halvo_pluggable_ui::BottomSheet::Size size;
    size.initial = 0.85;
    size.max = 0.85;
    size.fitContent = true;
    size.dragHandle = false;
    QPointer<halvo_pluggable_ui::BottomSheet> sheet =
        halvo_pluggable_ui::BottomSheet::open(navigator->dialogParent(), content, size, feedbackSheetStyle());
    *sheetHolder = sheet;
    // Waits only for a sheet that is still open; if none was created or it is already closing, the
    // task completes right away.
    if (sheet && !sheet->isClosing())
        co_await halvo_pluggable_ui::BottomSheetClosed{sheet.data()};
}

} // namespace halvo_feedback
