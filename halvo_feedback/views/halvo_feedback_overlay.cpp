#include "halvo_feedback/views/halvo_feedback_overlay.h"

#include "halvo_feedback/services/feedback_uploader.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/state/otp_auth.h"
#include "halvo_feedback/views/feedback_comment_dialog.h"
#include "halvo_feedback/views/feedback_login_dialog.h"
#include "halvo_feedback/views/feedback_style.h"
#include "halvo_pluggable_ui/views/kit/floating_place.h"
#include "halvo_feedback/views/screenshot_capture.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/overlay_slot.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"

#include <QApplication>
#include <QVariant>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo_feedback {

using halvo_pluggable_ui::MaterialIcon;

namespace {

constexpr int kDotArea = 44;
constexpr int kDotDiameter = 28;
constexpr int kDotTop = 50;
constexpr int kReviewButtonMargin = 24;
constexpr int kSlotSpacing = 8;
constexpr int kLongPressMs = 500;

// A press that becomes a tap, a drag (each movement's delta) or, where
// asked for, a long press.
class PressTracker
{
public:
    std::function<void()> onTap;
    std::function<void(QPointF)> onDrag;
    std::function<void()> onLongPress;

    void press(QObject *owner, QPointF globalPosition)
    {
        m_last = m_start = globalPosition;
        m_dragging = false;
        m_longPressed = false;
        if (onLongPress) {
            if (!m_timer) {
                m_timer = new QTimer(owner);
                m_timer->setSingleShot(true);
                QObject::connect(m_timer, &QTimer::timeout, owner, [this] {
                    m_longPressed = true;
                    onLongPress();
                });
            }
            m_timer->start(kLongPressMs);
        }
    }
    void move(QPointF globalPosition)
    {
        if (!m_dragging && (globalPosition - m_start).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            if (m_timer)
                m_timer->stop();
        }
        if (m_dragging && onDrag)
            onDrag(globalPosition - m_last);
        if (m_dragging)
            m_last = globalPosition;
    }
    void release()
    {
        if (m_timer)
            m_timer->stop();
        if (!m_dragging && !m_longPressed && onTap)
            onTap();
        m_dragging = false;
    }

private:
    QPointF m_start;
    QPointF m_last;
    bool m_dragging = false;
    bool m_longPressed = false;
    QTimer *m_timer = nullptr;
};

// The review button's text and padding; the compact form (the count only)
// fits the collapsed rail.
void setReviewButtonForm(QPushButton *review, const QString &text, bool compact)
{
    const QVariant wasCompact = review->property("compact");
    if (!wasCompact.isValid() || wasCompact.toBool() != compact) {
        review->setProperty("compact", compact);
        review->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 16px;"
                              " padding: 8px %2px; font-weight: 600; }"_qs.arg(kFeedbackAccent.name())
                                  .arg(compact ? 10 : 18));
    }
    if (review->text() != text || !wasCompact.isValid() || wasCompact.toBool() != compact) {
        review->setText(text);
        review->adjustSize();
    }
}

// Counts a running step of the capture flow for as long as it lives.
class BusyStep
{
public:
    explicit BusyStep(std::shared_ptr<FeedbackOverlayState> state)
        : m_state(std::move(state))
    {
        ++m_state->busy;
    }
    ~BusyStep() { --m_state->busy; }
    BusyStep(const BusyStep &) = delete;
    BusyStep &operator=(const BusyStep &) = delete;

private:
    std::shared_ptr<FeedbackOverlayState> m_state;
};

} // namespace

// The small round trigger at rest: accent at 35 % with a report icon, over
// a disc of the window's ground, so that it reads the same on every page
// (a page bar in the accent's own colour included).
class TriggerDot final : public QWidget
{
public:
    explicit TriggerDot(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"feedbackTriggerDot"_qs);
        setAccessibleName(u"Feedback"_qs);
        setToolTip(halvo_pluggable_ui::inScreenLanguage(this, u"Feedback senden (Strg+Umschalt+F)"_qs,
                                                        u"Send feedback (Ctrl+Shift+F)"_qs));
        setFixedSize(kDotArea, kDotArea);
        setCursor(Qt::PointingHandCursor);
    }
    PressTracker tracker;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = kFeedbackAccent;
        fill.setAlphaF(0.35);
        QColor border = kFeedbackAccent;
        border.setAlphaF(0.5);
        painter.setPen(QPen(border, 1.5));
        painter.setBrush(fill);
        const QRectF circle((kDotArea - kDotDiameter) / 2.0, (kDotArea - kDotDiameter) / 2.0, kDotDiameter,
                            kDotDiameter);
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QGuiApplication::palette().color(QPalette::Window));
        painter.drawEllipse(circle);
        painter.restore();
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        painter.setFont(halvo_pluggable_ui::materialIconFont(16));
        painter.setPen(kFeedbackAccent.darker(140));
        painter.drawText(circle, Qt::AlignCenter, halvo_pluggable_ui::materialIconText(MaterialIcon("report")));
    }
    void mousePressEvent(QMouseEvent *event) override { tracker.press(this, event->globalPosition()); }
    void mouseMoveEvent(QMouseEvent *event) override { tracker.move(event->globalPosition()); }
    void mouseReleaseEvent(QMouseEvent *) override { tracker.release(); }
};

// The floating feedback button of feedback mode, with the count of kept
// screenshots as a badge.
class FeedbackButton final : public QWidget
{
public:
    explicit FeedbackButton(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"halvo_feedback_button"_qs);
        setAccessibleName(u"Feedback"_qs);
        setToolTip(u"Capture another screenshot (hold to leave feedback mode)"_qs);
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
    }
    PressTracker tracker;

    void setCount(int count)
    {
        if (count == m_count)
            return;
        m_count = count;
        setProperty("count", count);
        update();
    }
    int count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF button(4, 8, 40, 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(button.translated(0, 1.5), 12, 12);
        painter.setBrush(kFeedbackAccent);
        painter.drawRoundedRect(button, 12, 12);
        painter.setFont(halvo_pluggable_ui::materialIconFont(22));
        painter.setPen(Qt::white);
        painter.drawText(button, Qt::AlignCenter, halvo_pluggable_ui::materialIconText(MaterialIcon("report")));
        if (m_count > 0) {
            const QRectF badge(28, 0, 20, 18);
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(kFeedbackErrorRed);
            painter.drawRoundedRect(badge, 9, 9);
            QFont font = this->font();
            font.setPixelSize(11);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(badge, Qt::AlignCenter, QString::number(m_count));
        }
    }
    void mousePressEvent(QMouseEvent *event) override { tracker.press(this, event->globalPosition()); }
    void mouseMoveEvent(QMouseEvent *event) override { tracker.move(event->globalPosition()); }
    void mouseReleaseEvent(QMouseEvent *) override { tracker.release(); }

private:
    int m_count = 0;
};

FeedbackOverlayState::FeedbackOverlayState(HalvoFeedbackConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_client(std::make_shared<FeedbackUploader>(m_config.serviceUrl, m_config.appId))
    , m_auth(new OtpAuth(m_client, this))
    , m_session(new FeedbackSession(m_client, this))
{
    connect(m_session, &FeedbackSession::changed, this, &FeedbackOverlayState::changed);
}

FeedbackOverlayState::~FeedbackOverlayState() = default;

HalvoFeedbackOverlay::HalvoFeedbackOverlay(HalvoFeedbackConfig config, QWidget *child,
                                           std::shared_ptr<halvo_pluggable_ui::NavigatorKey> navigatorKey,
                                           QWidget *parent, std::shared_ptr<FeedbackOverlayState> state)
    : QWidget(parent)
    , m_state(state ? std::move(state) : std::make_shared<FeedbackOverlayState>(std::move(config)))
    , m_navigatorKey(std::move(navigatorKey))
{
    setObjectName(u"halvoFeedbackOverlay"_qs);
    m_boundary = new QWidget(this);
    m_boundary->setObjectName(u"feedbackCaptureBoundary"_qs);
    auto *column = new QVBoxLayout(m_boundary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (child)
        column->addWidget(child);

    QPointer<HalvoFeedbackOverlay> self(this);
    m_dot = new TriggerDot(this);
    m_dot->tracker.onTap = [self] {
        if (self)
            self->onFeedbackTrigger();
    };
    m_dot->tracker.onDrag = [self](QPointF delta) {
        if (!self)
            return;
        if (!self->m_state->dotDragged) {
            // The drag starts from where the dot is shown.
            const QPointF start(self->width() / 2.0 - kDotArea / 2.0, kDotTop);
            self->m_state->dotOffset = QPointF(self->m_dot->pos()) - start;
            self->m_state->dotDragged = true;
        }
        self->m_state->dotOffset += delta;
        self->place();
    };

    m_button = new FeedbackButton(this);
    m_button->tracker.onTap = m_dot->tracker.onTap;
    m_button->tracker.onDrag = [self](QPointF delta) {
        if (!self)
            return;
        if (!self->m_state->buttonDragged) {
            self->m_state->buttonPosition = self->m_button->pos() + QPoint(4, 8);
            self->m_state->buttonDragged = true;
        }
        self->m_state->buttonPosition += delta.toPoint();
        self->place();
    };
    m_button->tracker.onLongPress = [self] {
        if (!self)
            return;
        self->m_state->feedbackMode = false;
        self->m_state->notify();
    };

    auto *review = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("send"), Qt::white, 18), QString(), this);
    review->setObjectName(u"feedbackReviewButton"_qs);
    review->setCursor(Qt::PointingHandCursor);
    setReviewButtonForm(review, u"Review (0)"_qs, false);
    connect(review, &QPushButton::clicked, this, &HalvoFeedbackOverlay::openReview);
    m_reviewButton = review;

    connect(m_state.get(), &FeedbackOverlayState::changed, this, &HalvoFeedbackOverlay::sync);
    qApp->installEventFilter(this);
    sync();
}

HalvoFeedbackOverlay::~HalvoFeedbackOverlay()
{
    qApp->removeEventFilter(this);
}

QWidget *HalvoFeedbackOverlay::triggerDot() const
{
    return m_dot;
}

QWidget *HalvoFeedbackOverlay::feedbackButton() const
{
    return m_button;
}

QWidget *HalvoFeedbackOverlay::reviewButton() const
{
    return m_reviewButton;
}

void HalvoFeedbackOverlay::log(const QString &event, const QString &message, const halvo_base::Json &extra)
{
    if (m_state->config().log)
        m_state->config().log(u"halvo_feedback.auth"_qs, event, message, extra);
}

bool HalvoFeedbackOverlay::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize
        || type == QEvent::ChildRemoved) {
        // A control of the page came, went or moved: the floating ones may
        // now cover it.
        const auto *widget = watched->isWidgetType() ? static_cast<QWidget *>(watched) : nullptr;
        if (!m_placePending && widget && (widget == m_boundary || m_boundary->isAncestorOf(widget)))
            placeSoon();
        return QWidget::eventFilter(watched, event);
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    // Control on either side; the Super (Meta) key never stands for it.
    if (key->key() != Qt::Key_F || !(modifiers & Qt::ControlModifier) || !(modifiers & Qt::ShiftModifier)
        || !isVisible() || !m_state->config().enableShortcut)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Ours: no shortcut of the application sees it, the key press follows.
        key->accept();
        return true;
    }
    if (!key->isAutoRepeat())
        QTimer::singleShot(0, this, &HalvoFeedbackOverlay::onFeedbackTrigger);
    return true;
}

void HalvoFeedbackOverlay::onFeedbackTrigger()
{
    FeedbackOverlayState &state = *m_state;
    if (state.dialogOpen || state.busy > 0)
        return;
    if (state.config().serviceUrl.trimmed().isEmpty()) {
        showFeedbackError(this, u"The feedback service is not configured."_qs);
        return;
    }
    if (!state.feedbackMode) {
        state.feedbackMode = true;
        state.notify();
    }
    if (state.auth().isAuthenticated()) {
        captureAndComment();
        return;
    }
    signInThenCapture();
}

QCoro::Task<void> HalvoFeedbackOverlay::signInThenCapture()
{
    QPointer self(this);
    const BusyStep step(m_state);
    const auto &provider = m_state->config().halvoAuthTokenProvider;
    const std::optional<QString> token = provider ? provider() : std::nullopt;
    if (!token || token->isEmpty()) {
        log(u"no_halvo_auth_token"_qs, u"halvoAuthTokenProvider returned null/empty — OTP dialog shown"_qs);
        showAuthDialog();
        co_return;
    }
    // The token itself is never logged, only its length.
    log(u"try_halvo_auth_start"_qs, u"attempting halvo-auth → feedback session exchange"_qs,
        halvo_base::Json{{"token_len", token->size()}});
    auto state = m_state;
    const bool ok = co_await state->auth().tryHalvoAuth(*token);
    if (!self)
        co_return;
    if (ok)
        log(u"try_halvo_auth_ok"_qs, u"exchange produced a valid feedback session"_qs);
    else
        log(u"try_halvo_auth_failed"_qs, u"exchange failed — falling back to OTP dialog"_qs);
    if (ok)
        captureAndComment();
    else
        showAuthDialog();
}

QCoro::Task<void> HalvoFeedbackOverlay::captureAndComment()
{
    QPointer self(this);
    auto state = m_state;
    const BusyStep step(state);
    FeedbackSession &session = state->session();
    const SessionState current = session.state();
    if (current == SessionState::idle || current == SessionState::submitted || current == SessionState::error) {
        const bool started = co_await session.start();
        if (!self)
            co_return;
        if (!started) {
            // Refused while a draft is on its way: that start goes on.
            if (session.state() != SessionState::error)
                co_return;
            if (session.mayHaveArrived()) {
                showFeedbackError(this, session.error().value_or(u"Failed to create feedback session"_qs));
                co_return;
            }
            if (state->auth().isAuthenticated()) {
                // The feedback token is no longer accepted: sign in again.
                state->auth().reset();
                showAuthDialog();
            } else {
                showFeedbackError(this, u"Failed to create feedback session"_qs);
            }
            co_return;
        }
    }
    const std::optional<QByteArray> png = co_await ScreenshotCapture::capture(m_boundary);
    if (!self)
        co_return;
    if (!png) {
        showFeedbackError(this, u"Failed to capture screenshot"_qs);
        co_return;
    }
    showCommentDialog(*png);
}

QWidget *HalvoFeedbackOverlay::dialogParent()
{
    if (m_navigatorKey) {
        if (halvo_pluggable_ui::RootNavigator *navigator = m_navigatorKey->navigator())
            return navigator->dialogParent();
    }
    return window();
}

HALVO_DIALOG_WAY({"feedbackLoginDialog", "anywhere", ""});
void HalvoFeedbackOverlay::showAuthDialog()
{
    auto state = m_state;
    state->dialogOpen = true;
    state->notify();
    auto *dialog = new FeedbackLoginDialog(state->auth(), dialogParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FeedbackOverlayState> weakState(state.get());
    connect(dialog, &QDialog::finished, state.get(), [weakState] {
        if (!weakState)
            return;
        weakState->dialogOpen = false;
        weakState->notify();
    });
    QPointer self(this);
    connect(dialog, &FeedbackLoginDialog::authenticated, this, [self] {
        QTimer::singleShot(300, self, [self] {
            if (self)
                self->captureAndComment();
        });
    });
    dialog->open();
}

HALVO_DIALOG_WAY({"feedbackCommentDialog", "anywhere", ""});
void HalvoFeedbackOverlay::showCommentDialog(QByteArray png)
{
    auto state = m_state;
    state->dialogOpen = true;
    state->notify();
    auto *dialog = new FeedbackCommentDialog(std::move(png), dialogParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FeedbackOverlayState> weakState(state.get());
    QPointer self(this);
    connect(dialog, &FeedbackCommentDialog::chosen, this,
            [self, weakState](FeedbackCommentDialog::Choice choice, QByteArray bytes, QString comment) {
                if (weakState) {
                    weakState->dialogOpen = false;
                    weakState->notify();
                }
                if (!self || choice == FeedbackCommentDialog::Choice::discard)
                    return;
                self->upload(std::move(bytes), std::move(comment), choice == FeedbackCommentDialog::Choice::send);
            });
    dialog->open();
}

QCoro::Task<void> HalvoFeedbackOverlay::upload(QByteArray png, QString comment, bool thenReview)
{
    QPointer self(this);
    auto state = m_state;
    const bool ok = co_await state->session().addScreenshot(std::move(png), std::move(comment));
    if (!self)
        co_return;
    if (!ok) {
        showFeedbackError(this, state->session().error().value_or(u"Failed to upload screenshot"_qs));
        co_return;
    }
    if (thenReview)
        openReview();
}

void HalvoFeedbackOverlay::openReview()
{
    m_state->session().startReview();
    m_state->reviewShown = true;
    m_state->notify();
}

void HalvoFeedbackOverlay::onSubmitted()
{
    m_state->session().discard();
    m_state->reviewShown = false;
    m_state->feedbackMode = false;
    m_state->notify();
    showFeedbackSuccess(this, u"Feedback submitted! Thank you."_qs);
}

void HalvoFeedbackOverlay::onDiscarded()
{
    m_state->reviewShown = false;
    m_state->session().discard();
    m_state->notify();
}

void HalvoFeedbackOverlay::sync()
{
    const FeedbackOverlayState &state = *m_state;
    const int count = int(state.session().screenshotCount());
    m_dot->setVisible(!state.dialogOpen && !state.reviewShown && !state.feedbackMode
                      && state.config().enableTriggerDot);
    m_button->setVisible(state.feedbackMode && !state.dialogOpen);
    m_button->setCount(count);
    m_reviewButton->setVisible(state.feedbackMode && !state.dialogOpen && count > 0 && !state.reviewShown);
    if (state.reviewShown && !m_review) {
        QPointer self(this);
        m_review = new ReviewScreen(
            state.session(),
            [self] {
                if (self)
                    self->onSubmitted();
            },
            [self] {
                if (self)
                    self->onDiscarded();
            },
            state.config(), m_viewportSize, this);
        m_review->show();
    } else if (!state.reviewShown && m_review) {
        m_review->hide();
        m_review->deleteLater();
        m_review = nullptr;
    }
    registerCollected(count);
    place();
}

void HalvoFeedbackOverlay::registerCollected(int count)
{
    // Screenshots collected and not yet sent are the user's work until they
    // submit or discard them, wherever the review is.
    halvo_pluggable_ui::UnsavedWork *work = halvo_pluggable_ui::UnsavedWork::of(this);
    if (!work)
        return;
    const QString key = u"feedback:review"_qs;
    if (count == 0) {
        work->drop(key);
        return;
    }
    halvo_pluggable_ui::UnsavedItem item;
    item.key = key;
    item.pageName = u"reviewScreen"_qs;
    item.pageTitle = u"Review Feedback (%1)"_qs.arg(count);
    item.language = halvo_pluggable_ui::PageLanguage::english;
    item.shownIn = m_review.data();
    item.bringTo = [self = QPointer(this)] {
        if (self)
            self->openReview();
    };
    item.discard = [state = std::weak_ptr<FeedbackOverlayState>(m_state)] {
        if (const auto held = state.lock()) {
            held->reviewShown = false;
            held->session().discard();
            held->notify();
        }
    };
    // The draft report's id, its screenshots with their comments and the
    // general comment, for a session that ends unasked.
    item.keep = [state = std::weak_ptr<FeedbackOverlayState>(m_state)]() -> QVariant {
        const auto held = state.lock();
        if (!held || !held->session().reportId())
            return {};
        QVariantList shots;
        for (const CapturedScreenshot &shot : held->session().screenshots())
            shots.append(QVariantMap{{u"png"_qs, shot.png},
                                     {u"comment"_qs, shot.comment},
                                     {u"sequenceIndex"_qs, shot.sequenceIndex}});
        return QVariantMap{{u"reportId"_qs, *held->session().reportId()},
                           {u"comment"_qs, held->session().globalComment()},
                           {u"screenshots"_qs, shots}};
    };
    work->put(std::move(item));
}

void HalvoFeedbackOverlay::placeSoon()
{
    if (m_placePending)
        return;
    m_placePending = true;
    QTimer::singleShot(0, this, [this] { place(); });
}

void HalvoFeedbackOverlay::place()
{
    m_placePending = false;
    m_boundary->setGeometry(rect());
    using halvo_pluggable_ui::OverlaySlot;
    OverlaySlot *shown = OverlaySlot::shownUnder(m_boundary);
    // The review button, in full, or where its slot is narrower than that
    // (the collapsed rail) as the send icon with the count.
    const bool reviewShown = m_reviewButton->isVisibleTo(this);
    auto *review = static_cast<QPushButton *>(m_reviewButton);
    const int count = int(m_state->session().screenshotCount());
    const QString fullText = u"Review (%1)"_qs.arg(count);
    review->setToolTip(fullText);
    review->setAccessibleName(fullText);
    setReviewButtonForm(review, fullText, false);
    if (shown && shown->orientation() == Qt::Vertical && review->width() > shown->availableWidth() - kSlotSpacing)
        setReviewButtonForm(review, QString::number(count), true);
    // The room the controls need: the trigger (the dot or, in feedback mode,
    // the button), with the review button beside or above it.
    const QSize trigger = OverlaySlot::kDefaultSize;
    const auto roomOf = [&](const OverlaySlot *slot) {
        if (!reviewShown)
            return trigger;
        if (slot->orientation() == Qt::Horizontal)
            return QSize(trigger.width() + kSlotSpacing + review->width(), trigger.height());
        return QSize(std::max(trigger.width(), review->width()), trigger.height() + kSlotSpacing + review->height());
    };
    for (OverlaySlot *slot : OverlaySlot::under(m_boundary)) {
        const QSize room = roomOf(slot);
        if (slot->minimumSize() != room || slot->maximumSize() != room)
            slot->setFixedSize(room);
    }
    // The controls stand on the slot shown, the same on every page; a
    // control the user dragged stays where it was put. Without a slot (a
    // page with a bar of its own making) each goes to its place of old
    // unless that covers a control, then to the nearest free place.
    if (shown) {
        const QRect at(shown->mapTo(this, QPoint(0, 0)), roomOf(shown));
        const bool beside = shown->orientation() == Qt::Horizontal;
        const QRect triggerAt = beside ? QRect(QPoint(at.right() + 1 - trigger.width(), at.top()), trigger)
                                       : QRect(QPoint(at.left() + (at.width() - trigger.width()) / 2,
                                                      at.bottom() + 1 - trigger.height()),
                                               trigger);
        const auto centredIn = [](const QRect &area, QSize size) {
            return QPoint(area.left() + (area.width() - size.width()) / 2,
                          area.top() + (area.height() - size.height()) / 2);
        };
        if (beside)
            review->move(triggerAt.left() - kSlotSpacing - review->width(),
                         at.top() + (at.height() - review->height()) / 2);
        else
            review->move(at.left() + (at.width() - review->width()) / 2, at.top());
        if (m_state->buttonDragged)
            m_button->move(m_state->buttonPosition - QPoint(4, 8));
        else
            m_button->move(centredIn(triggerAt, m_button->size()));
        if (m_state->dotDragged)
            m_dot->move((QPointF(width() / 2.0 - kDotArea / 2.0, kDotTop) + m_state->dotOffset).toPoint());
        else
            m_dot->move(centredIn(triggerAt, m_dot->size()));
    } else {
        QList<QRect> taken = halvo_pluggable_ui::controlRectsUnder(m_boundary);
        const auto placeNear = [&](QWidget *control, QPoint preferred, bool keep) {
            const QRect place = keep ? QRect(preferred, control->size())
                                     : halvo_pluggable_ui::freePlaceNear(QRect(preferred, control->size()), rect(), taken);
            control->move(place.topLeft());
            if (control->isVisibleTo(this))
                taken.append(place);
        };
        placeNear(m_reviewButton,
                  QPoint(width() - kReviewButtonMargin - m_reviewButton->width(),
                         height() - kReviewButtonMargin - m_reviewButton->height()),
                  false);
        // The feedback button's visible circle starts at its position.
        placeNear(m_button, m_state->buttonPosition - QPoint(4, 8), m_state->buttonDragged);
        const QPointF dot(width() / 2.0 - kDotArea / 2.0, kDotTop);
        placeNear(m_dot, (dot + m_state->dotOffset).toPoint(), m_state->dotDragged);
    }
    m_dot->raise();
    m_button->raise();
    m_reviewButton->raise();
    if (m_review) {
        m_review->setGeometry(rect());
        m_review->raise();
    }
}

void HalvoFeedbackOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace halvo_feedback
