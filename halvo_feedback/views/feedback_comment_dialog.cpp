/*
 * Holds a PNG and a typed comment until the user decides what happens to them, then emits the
 * choice together with both and closes. The bytes start as the screenshot and are replaced
 * whenever an annotation ends with a result, so a further annotation builds on the one before.
 * Each replacement starts a new preview decode, and a ticket per decode keeps a late older one
 * from overwriting a newer picture. The buttons and reject() all lead to choose(), which lets only
 * the first choice through.
 */
#include "halvo_feedback/views/feedback_comment_dialog.h"

#include "halvo_feedback/views/annotation_canvas.h"
#include "halvo_feedback/views/feedback_style.h"
#include "halvo_feedback/views/screenshot_capture.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_feedback {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// Shared by the preview and the input so that their edges line up; with the 24 pixel side margins
// the dialog needs at least 528.
constexpr int kCommentDialogWidth = 480;
constexpr int kPreviewHeight = 200;

// The comment input: up to four lines; Return takes the focus away, as the
// done key of a phone keyboard would (Shift+Return starts a new line).
class CommentInput final : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Key_Enter is the key on the number pad. Returning without passing the event on keeps the
        // line break out of the text and the key away from the dialog.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(event->modifiers() & Qt::ShiftModifier)) {
            clearFocus();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

} // namespace

FeedbackCommentDialog::FeedbackCommentDialog(QByteArray png, QWidget *parent)
    : QDialog(parent)
    , m_png(std::move(png))
{
    setObjectName(u"feedbackCommentDialog"_qs);
    setWindowTitle(u"Add Comment"_qs);
    setModal(true);
    // The screenshot the user took is their work as much as the comment:
    // Escape and the window's close ask before either goes, in the
    // dialog's words.
    halvo_pluggable_ui::setHoldsUserWork(this, [this] { return !m_png.isEmpty(); });
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(makeDialogTitle(u"Add Comment"_qs, this));

    // The preview with the "Annotate" chip at its lower right corner.
    m_preview = new QLabel(this);
    m_preview->setObjectName(u"feedbackCommentPreview"_qs);
    m_preview->setFixedSize(kCommentDialogWidth, kPreviewHeight);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(u"QLabel#feedbackCommentPreview { background: #F2F2F2; border: 1px solid #DDDDDD;"
                             " border-radius: 8px; }"_qs);
    // A child of the preview label and in no layout, so it floats over the picture and has to be
    // sized and placed by hand.
    auto *annotate = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("edit"), Qt::white, 16), u"Annotate"_qs, m_preview);
    annotate->setObjectName(u"feedbackAnnotate"_qs);
    annotate->setAutoDefault(false);
    annotate->setCursor(Qt::PointingHandCursor);
    annotate->setStyleSheet(u"QPushButton { background: #F44336; color: white; border: none; border-radius: 12px;"
                            " padding: 4px 12px; min-height: 16px; font-weight: 600; }"_qs);
    // Must come before the move, which needs the final size: a chip of 100x24 goes to (372, 168),
    // 8 pixels from both edges.
    annotate->adjustSize();
    annotate->move(kCommentDialogWidth - annotate->width() - 8, kPreviewHeight - annotate->height() - 8);
    connect(annotate, &QPushButton::clicked, this, &FeedbackCommentDialog::openAnnotation);
    column->addWidget(m_preview);
    // Returns at the first wait; the picture arrives later, while the rest of the dialog is
    // already in place.
    showPreview();

    m_comment = new CommentInput(this);
    m_comment->setObjectName(u"feedbackCommentInput"_qs);
    m_comment->setAccessibleName(u"Comment"_qs);
    m_comment->setPlaceholderText(u"Describe the issue..."_qs);
    // Tab would otherwise be typed into the text and keyboard users could not reach the buttons
    // with it.
    m_comment->setTabChangesFocus(true);
    const int line = m_comment->fontMetrics().lineSpacing();
    // A line spacing of 16 gives a height of 78; longer comments scroll.
    m_comment->setFixedHeight(line * 4 + 14);
    m_comment->setFixedWidth(kCommentDialogWidth);
    column->addWidget(m_comment);

    auto *buttons = new QDialogButtonBox(this);
    // The outer lambda may capture by reference because it is called only inside the constructor.
    // The inner one lives as long as its button and so copies the choice.
    auto addAction = [&](const QString &name, const QString &text, Choice choice) {
        // Buttons with ActionRole set off neither accepted() nor rejected() of the box, so
        // choose() alone decides how the dialog closes.
        QPushButton *button = buttons->addButton(text, QDialogButtonBox::ActionRole);
        button->setObjectName(name);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, choice] { choose(choice); });
        return button;
    };
    addAction(u"feedbackDiscard"_qs, u"Discard"_qs, Choice::discard);
    // The doubled ampersand shows as one; a single one would mark a shortcut letter.
    addAction(u"feedbackSaveMore"_qs, u"Save && Capture More"_qs, Choice::saveAndCaptureMore);
    QPushButton *send = addAction(u"feedbackSend"_qs, u"Send"_qs, Choice::send);
    styleAccentButton(send);
    // In the order given, at the right.
    buttons->setCenterButtons(false);
    column->addWidget(buttons);
    m_comment->setFocus();
}

QString FeedbackCommentDialog::comment() const
{
    // A comment of nothing but spaces or line breaks counts as empty.
    return m_comment->toPlainText().trimmed();
}

QCoro::Task<void> FeedbackCommentDialog::showPreview()
{
    // Taken before the wait, so that each call has a ticket of its own to test when its decode is
    // back.
    const halvo_pluggable_ui::LoadTicket shown = m_previews.start(this);
    const QImage image = co_await ScreenshotCapture::decodeOnWorker(m_png);
    // A newer picture (after an annotation) may have been asked for meanwhile.
    if (!shown)
        co_return;
    const QPixmap pixmap = QPixmap::fromImage(image);
    // Bytes that could not be decoded clear the preview, so no earlier picture is left standing
    // for them.
    if (pixmap.isNull()) {
        m_preview->setPixmap(QPixmap());
        co_return;
    }
    const qreal ratio = devicePixelRatioF();
    // The 2 pixels taken off are the 1 pixel border on each side. At a ratio of 2 the room is
    // 956x396 device pixels: a 1600x900 screenshot becomes 704x396 and shows at 352x198.
    QPixmap fitted = pixmap.scaled((QSizeF(kCommentDialogWidth - 2, kPreviewHeight - 2) * ratio).toSize(),
                                   Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    m_preview->setPixmap(fitted);
}

HALVO_DIALOG_WAY({"annotationCanvas", "page:feedbackCommentDialog", "feedbackAnnotate"});
void FeedbackCommentDialog::openAnnotation()
{
    // One annotation page at a time. The QPointer turns null by itself when the page is deleted,
    // which allows the next one.
    if (m_annotation)
        return;
    m_annotation = new AnnotationCanvas(m_png, this);
    connect(m_annotation, &AnnotationCanvas::closedWith, this, [this](std::optional<QByteArray> bytes) {
        // No bytes means the annotation was cancelled; the picture stays as it is.
        if (bytes) {
            m_png = *bytes;
            showPreview();
        }
        if (m_annotation)
            m_annotation->deleteLater();
    });
    // open() returns at once, so the outcome arrives only through the closedWith handler above.
    // That handler uses deleteLater() because the signal comes from inside the page's closeWith(),
    // which still has to close the page.
    m_annotation->open();
}

void FeedbackCommentDialog::choose(Choice choice)
{
    if (m_chosen)
        return;
    // Set before the signal, so that a handler that closes the dialog cannot cause a second
    // choice.
    m_chosen = true;
    emit chosen(choice, m_png, comment());
    // The base class is named because this class's reject() leads back to choose(), which would
    // return early and leave the dialog open.
    if (choice == Choice::discard)
        QDialog::reject();
    else
        QDialog::accept();
}

void FeedbackCommentDialog::reject()
{
    choose(Choice::discard);
}

void FeedbackCommentDialog::mousePressEvent(QMouseEvent *event)
{
    // A click on the content beside the controls takes the focus away.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    QDialog::mousePressEvent(event);
}

} // namespace halvo_feedback
