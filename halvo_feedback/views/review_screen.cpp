/*
 * Shows the kept screenshots for a last look, takes comments on them and sends the report through
 * the session. The session's changed signal runs sync, which passes the PNG bytes to the pager,
 * adds missing comment inputs and ends in setCurrentIndex, where pager, dots, label and comment
 * field move together. Swipes, dot clicks and arrow keys lead to that same function, which ignores
 * an index out of range. Typed text is written to the session at each edit. Submitting is a
 * coroutine that may outlast both the screen and the session, so it holds guarded pointers to
 * them.
 */
#include "halvo_feedback/views/review_screen.h"

#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/views/annotation_canvas.h"
#include "halvo_feedback/views/feedback_style.h"
#include "halvo_feedback/views/screenshot_capture.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace halvo_feedback {

using halvo_pluggable_ui::MaterialIcon;

// The kept screenshots, one page at a time, fitted whole with rounded
// corners; a horizontal drag (or the arrow keys) turns the page.
class ReviewPager final : public QWidget
{
public:
    // The pager does not turn its own page: it reports the wanted index, and the owner calls
    // setIndex if that page exists.
    ReviewPager(std::function<void(int)> onPageChanged, QWidget *parent)
        : QWidget(parent)
        , m_onPageChanged(std::move(onPageChanged))
    {
        setObjectName(u"reviewPager"_qs);
        setMinimumHeight(120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // The pictures are decoded on a worker; a page shows blank until its
    // picture has arrived.
    void setImages(const QList<QByteArray> &pngs)
    {
        // Only pictures beyond those already held are decoded: with 2 held and 3 given, just index
        // 2 starts, and the same list again starts nothing. The blank entry goes in first, because
        // decode drops a result whose index lies past the end of the list.
        for (qsizetype i = m_images.size(); i < pngs.size(); ++i) {
            m_images.append(QImage());
            decode(int(i), pngs[i]);
        }
        while (m_images.size() > pngs.size()) {
            m_images.removeLast();
            m_decodes.cancel();
        }
        update();
    }
    bool isDecoded() const
    {
        // An empty list counts as decoded, since there is no null picture in it.
        return std::none_of(m_images.cbegin(), m_images.cend(), [](const QImage &image) { return image.isNull(); });
    }
    void setIndex(int index)
    {
        m_index = index;
        update();
    }
    // Counts pages whether decoded or not, so it is right as soon as setImages returns;
    // setCurrentIndex checks its range against it.
    int count() const { return int(m_images.size()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // With no screenshots the index stays 0 while the list is empty, so the upper bound
        // matters here too.
        if (m_index < 0 || m_index >= m_images.size())
            return;
        const QImage &image = m_images[m_index];
        // Leaves 16 pixels at the sides and 8 above and below: a pager of 400 by 300 gives the
        // picture 368 by 284. The placement is relative to this area, hence the added top left
        // corner below.
        const QRectF area = QRectF(rect()).adjusted(16, 8, -16, -8);
        const ImagePlacement placement = placeImage(QSizeF(image.size()), area.size());
        if (placement.size.isEmpty())
            return;
        const QRectF shown(area.topLeft() + placement.offset, placement.size);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(shown, 12, 12);
        painter.setClipPath(clip);
        painter.drawImage(shown, image);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressX = event->position().x();
        // The base class ignores the press, so it travels on to ReviewScreen, which takes the
        // focus out of a text field; the arrow keys turn pages again after a click on the picture.
        QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const qreal moved = event->position().x() - m_pressX;
        // A movement of 40 pixels or less counts as a click and does nothing. Pressed at 200 and
        // released at 150 gives -50, the next page; a drag to the right asks for the previous one.
        // On the first page that is -1, which setCurrentIndex refuses.
        if (std::abs(moved) > 40)
            m_onPageChanged(m_index + (moved < 0 ? 1 : -1));
    }

private:
    // The bytes are taken by value, so the coroutine keeps them itself; the caller's list is local
    // to sync and gone before the picture arrives.
    QCoro::Task<void> decode(int index, QByteArray png)
    {
        // Taken before the wait and tested first after it, ahead of any member, because the pager
        // may be destroyed while the worker runs.
        const halvo_pluggable_ui::LoadTicket decoding = m_decodes.follow(this);
        QImage image = co_await ScreenshotCapture::decodeOnWorker(std::move(png));
        // The list shrank meanwhile: the picture may no longer be wanted there.
        if (!decoding || index >= m_images.size())
            co_return;
        m_images[index] = std::move(image);
        update();
    }

    std::function<void(int)> m_onPageChanged;
    // Decodes under way; a shrinking list drops them all.
    halvo_pluggable_ui::LatestLoad m_decodes;
    QList<QImage> m_images;
    int m_index = 0;
    qreal m_pressX = 0;
};

namespace {

// The row of page dots: the current page's in the accent colour.
class ReviewPageDots final : public QWidget
{
public:
    ReviewPageDots(std::function<void(int)> onPicked, QWidget *parent)
        : QWidget(parent)
        , m_onPicked(std::move(onPicked))
    {
        setObjectName(u"reviewPageDots"_qs);
        setFixedHeight(16);
    }
    void set(int count, int current)
    {
        m_count = count;
        m_current = current;
        // The class is local to this file; as properties the two numbers can be read through a
        // plain QWidget.
        setProperty("count", count);
        setProperty("current", current);
        update();
    }

protected:
    static constexpr qreal kStep = 14;
    // Centres the row: 3 dots in a width of 100 start at (100 - 42) / 2 = 29, with their middles
    // at 36, 50 and 64.
    qreal left() const { return (width() - m_count * kStep) / 2; }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < m_count; ++i) {
            painter.setBrush(i == m_current ? kFeedbackAccent : QColor(255, 255, 255, 77));
            painter.drawEllipse(QPointF(left() + i * kStep + kStep / 2, height() / 2.0), 4, 4);
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The whole 14 pixel step around a dot reacts, at any height, not just the circle. In the
        // row that starts at 29, a click at 52 gives 23 / 14, cut to index 1.
        const int index = int((event->position().x() - left()) / kStep);
        if (index >= 0 && index < m_count)
            m_onPicked(index);
    }

private:
    std::function<void(int)> m_onPicked;
    int m_count = 0;
    int m_current = 0;
};

QLabel *whiteLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"color: rgba(255, 255, 255, 200);"_qs);
    return label;
}

QPlainTextEdit *darkInput(const QString &name, int lines, QWidget *parent)
{
    auto *input = new QPlainTextEdit(parent);
    input->setObjectName(name);
    // Tab moves on to the next field; by default the editor would insert a tab character.
    input->setTabChangesFocus(true);
    // Opaque: the page under the overlay must not show through the field.
    input->setStyleSheet(u"QPlainTextEdit { background: #262626; color: white;"
                         " border: 1px solid rgba(255, 255, 255, 90); border-radius: 6px; padding: 2px; }"
                         " QPlainTextEdit:focus { border-color: %1; }"_qs.arg(kFeedbackAccent.name()));
    // Room for the given number of lines plus 16 pixels for frame and padding: 2 lines at a
    // spacing of 17 make 50.
    input->setFixedHeight(input->fontMetrics().lineSpacing() * lines + 16);
    return input;
}

} // namespace

ReviewScreen::ReviewScreen(FeedbackSession &session, std::function<void()> onSubmitted,
                           std::function<void()> onDiscarded, HalvoFeedbackConfig config, ViewportSize viewportSize,
                           QWidget *parent)
    : QWidget(parent)
    , m_session(&session)
    , m_onSubmitted(std::move(onSubmitted))
    , m_onDiscarded(std::move(onDiscarded))
    , m_config(std::move(config))
    , m_viewportSize(std::move(viewportSize))
{
    setObjectName(u"reviewScreen"_qs);
    // A click gives the screen the keyboard focus, while Tab passes over it and goes from field to
    // field.
    setFocusPolicy(Qt::ClickFocus);
    // Its words are English, and so is what the kit asks over it.
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    halvo_pluggable_ui::setPageTitle(this, u"Review Feedback"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *close = halvo_pluggable_ui::makeIconButton(u"reviewClose"_qs, MaterialIcon("close"), u"Close"_qs,
                                                     Qt::white, 24, this);
    close->setStyleSheet(u"QToolButton { border: none; padding: 4px; }"_qs);
    // The close drops the kept screenshots, their comments and the general
    // feedback only when the user says so.
    halvo_pluggable_ui::setHoldsUserWork(this, [session = QPointer(m_session)] {
        // Asked later, when the session may be gone; then there is nothing left to lose.
        return session && session->hasScreenshots();
    });
    connect(close, &QToolButton::clicked, this, [this] {
        // The guarded pointer covers an answer that comes after the screen has been destroyed.
        halvo_pluggable_ui::closeAfterAskingAboutWork(this, [self = QPointer(this)] {
            if (self && self->m_onDiscarded)
                self->m_onDiscarded();
        });
    });
    header->addWidget(close);
    m_title = new QLabel(this);
    m_title->setObjectName(u"reviewTitle"_qs);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setStyleSheet(u"color: white;"_qs);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    m_pager = new ReviewPager([this](int index) { setCurrentIndex(index); }, this);
    column->addWidget(m_pager, 1);
    m_dots = new ReviewPageDots([this](int index) { setCurrentIndex(index); }, this);
    column->addWidget(m_dots);

    // The fields and buttons keep a readable width on a wide window; the
    // screenshots above take the whole.
    auto *form = new QVBoxLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    m_commentLabel = whiteLabel(QString(), this);
    m_commentLabel->setObjectName(u"reviewCommentLabel"_qs);
    form->addWidget(m_commentLabel);
    m_comments = new QStackedWidget(this);
    m_comments->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The same sum as in darkInput for two lines, so that an input fills the stack exactly when
    // the fonts agree.
    m_comments->setFixedHeight(fontMetrics().lineSpacing() * 2 + 16);
    form->addWidget(m_comments);
    // Must run before the first sync, which makes an empty input for each screenshot that has
    // none: the comments already kept in the session would not be shown.
    for (const CapturedScreenshot &shot : session.screenshots())
        makeCommentInput(shot.comment);

    form->addWidget(whiteLabel(u"General feedback"_qs, this));
    m_general = darkInput(u"reviewGeneralInput"_qs, 3, this);
    m_general->setAccessibleName(u"General feedback"_qs);
    m_general->setPlainText(session.globalComment());
    // The session keeps it as it is typed: a review built anew (a new
    // theme) shows it again, still the user's.
    halvo_pluggable_ui::markAsKeptOutside(m_general);
    if (!session.globalComment().isEmpty())
        halvo_pluggable_ui::markAsTyped(m_general);
    // Connected after the text is filled in, so that building the screen does not write back to
    // the session.
    connect(m_general, &QPlainTextEdit::textChanged, this, [this] {
        if (m_session)
            m_session->setGlobalComment(m_general->toPlainText());
    });
    form->addWidget(m_general);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_discard = new QPushButton(u"Discard"_qs, this);
    m_discard->setObjectName(u"reviewDiscard"_qs);
    m_discard->setFixedHeight(40);
    m_discard->setStyleSheet(u"QPushButton { background: transparent; color: white; border: 1px solid"
                             " rgba(255, 255, 255, 150); border-radius: 20px; padding: 6px 18px; }"
                             " QPushButton:disabled { color: rgba(255, 255, 255, 90);"
                             " border-color: rgba(255, 255, 255, 60); }"_qs);
    // "Discard" says what it does: the comments go without a second question.
    connect(m_discard, &QPushButton::clicked, this, [this] {
        halvo_pluggable_ui::markAsDropped(this);
        if (m_onDiscarded)
            m_onDiscarded();
    });
    buttons->addWidget(m_discard, 1);
    m_submit = new QPushButton(u"Submit Feedback"_qs, this);
    m_submit->setObjectName(u"reviewSubmit"_qs);
    m_submit->setFixedHeight(40);
    styleAccentButton(m_submit);
    // A child of the button but in no layout; updateButtons places it.
    auto *spinner = new halvo_pluggable_ui::ProgressRing(18, 2, m_submit);
    spinner->setColor(Qt::white);
    spinner->setValue(std::nullopt);
    spinner->hide();
    m_spinner = spinner;
    connect(m_submit, &QPushButton::clicked, this, &ReviewScreen::submit);
    buttons->addWidget(m_submit, 1);
    form->addLayout(buttons);
    column->addWidget(halvo_pluggable_ui::readableMeasure(form, this));

    // The first sync needs the pager, the dots, the label and the inputs made above. Later ones
    // come from the signal, which Qt disconnects when either side is destroyed.
    connect(&session, &FeedbackSession::changed, this, &ReviewScreen::sync);
    sync();
}

QPlainTextEdit *ReviewScreen::makeCommentInput(const QString &text)
{
    // The number is the input's place in the list, read before it is appended: after two inputs
    // the next is number 2 and writes to comment 2 of the session.
    const int index = int(m_commentInputs.size());
    auto *input = darkInput(u"reviewCommentInput%1"_qs.arg(index), 2, m_comments);
    input->setPlainText(text);
    // The session keeps it as it is typed.
    halvo_pluggable_ui::markAsKeptOutside(input);
    connect(input, &QPlainTextEdit::textChanged, this, [this, input, index] {
        if (m_session)
            m_session->updateComment(index, input->toPlainText());
    });
    m_comments->addWidget(input);
    m_commentInputs.append(input);
    return input;
}

QPlainTextEdit *ReviewScreen::commentInput(int index) const
{
    // Null is an ordinary answer: setCurrentIndex asks for index 0 even when there are no
    // screenshots.
    return index >= 0 && index < m_commentInputs.size() ? m_commentInputs[index] : nullptr;
}

// Brings the screen in line with the session's list. The text of existing inputs is left alone, so
// a change of the session does not disturb what is being typed.
void ReviewScreen::sync()
{
    if (!m_session)
        return;
    const QList<CapturedScreenshot> shots = m_session->screenshots();
    const int count = int(shots.size());
    m_title->setText(u"Review Feedback (%1)"_qs.arg(count));
    QList<QByteArray> pngs;
    for (const CapturedScreenshot &shot : shots)
        pngs.append(shot.png);
    m_pager->setImages(pngs);
    // A screenshot that joins while the review is open gets an empty input.
    while (m_commentInputs.size() < count)
        makeCommentInput(QString());
    // Keeps the page valid when the list shrinks: on index 2 with 2 screenshots left it becomes 1,
    // and with none left 0.
    if (m_index >= count)
        m_index = qMax(0, count - 1);
    // Called even for an unchanged index, because the count shown by the dots may differ. It has
    // to follow setImages, whose count limits the index.
    setCurrentIndex(m_index);
}

bool ReviewScreen::picturesDecoded() const
{
    return m_pager->isDecoded();
}

void ReviewScreen::setCurrentIndex(int index)
{
    const int count = m_pager->count();
    // With 3 pages, -1 and 3 are ignored, so paging stops at the ends instead of wrapping. With no
    // pages index 0 must pass, or the comment field and its label would not be hidden.
    if (index < 0 || (count > 0 && index >= count))
        return;
    m_index = index;
    m_pager->setIndex(index);
    // The member is a plain QWidget because the dots' class is unknown to the header; the
    // constructor stores nothing else in it.
    static_cast<ReviewPageDots *>(m_dots)->set(count, index);
    m_dots->setVisible(count > 1);
    m_commentLabel->setText(u"Comment for screenshot %1"_qs.arg(index + 1));
    if (QPlainTextEdit *input = commentInput(index))
        m_comments->setCurrentWidget(input);
    m_comments->setVisible(count > 0);
    m_commentLabel->setVisible(count > 0);
}

void ReviewScreen::updateButtons()
{
    m_discard->setEnabled(!m_submitting);
    m_submit->setEnabled(!m_submitting);
    m_submit->setText(m_submitting ? QString() : u"Submit Feedback"_qs);
    // Centred by hand from the present sizes: a ring 18 wide in a button 200 wide goes to x = 91.
    // The button's text is emptied above to make room.
    m_spinner->move((m_submit->width() - m_spinner->width()) / 2, (m_submit->height() - m_spinner->height()) / 2);
    m_spinner->setVisible(m_submitting);
}

void ReviewScreen::submit()
{
    // Also needed with the button disabled, since submit is public and can be called directly.
    if (m_submitting || !m_session)
        return;
    runSubmit();
}

QCoro::Task<void> ReviewScreen::runSubmit()
{
    QPointer self(this);
    QPointer session = m_session;
    // Set before the wait, so that a second call of submit returns at once while the first is
    // under way.
    m_submitting = true;
    updateButtons();
    session->setGlobalComment(m_general->toPlainText());
    const QSizeF viewport = m_viewportSize ? m_viewportSize() : QSizeF(window()->size());
    const bool ok = co_await session->submit(int(std::round(viewport.width())), int(std::round(viewport.height())));
    // The screen may have been closed during the wait; no member may be touched before this test.
    if (!self)
        co_return;
    // Reset before the callback, which may destroy the screen; nothing of it is used afterwards.
    m_submitting = false;
    updateButtons();
    if (ok) {
        if (m_onSubmitted)
            m_onSubmitted();
        co_return;
    }
    // The general message stands in when the session is gone or gives no reason.
    const std::optional<QString> error = session ? session->error() : std::nullopt;
    showFeedbackError(this, error.value_or(u"Failed to submit feedback"_qs));
}

void ReviewScreen::paintEvent(QPaintEvent *)
{
    // Opaque, so that nothing of the page shows through the review.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x12, 0x12, 0x12));
}

void ReviewScreen::mousePressEvent(QMouseEvent *event)
{
    // Ends typing in whichever field had the focus, so that the arrow keys reach keyPressEvent.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    setFocus();
    QWidget::mousePressEvent(event);
}

void ReviewScreen::keyPressEvent(QKeyEvent *event)
{
    // Receives keys pressed while the screen itself has the focus, or that a focused child has
    // ignored; a text field uses the arrows for its cursor.
    if (event->key() == Qt::Key_Left)
        setCurrentIndex(m_index - 1);
    else if (event->key() == Qt::Key_Right)
        setCurrentIndex(m_index + 1);
    else
        QWidget::keyPressEvent(event);
}

} // namespace halvo_feedback
