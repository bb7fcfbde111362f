/*
 * Shows an image fetched by key through the feedback API client, with a progress ring while it
 * loads and a message if that fails. The constructor builds three stacked pages and starts a load;
 * setting a different key starts another. Each load runs as a detached coroutine that records its
 * outcome in the loading flag, the error and the image, and showState() picks the page from those.
 * The painted view keeps no image of its own but reads the owner's at each paint.
 */
#include "feedback_admin/views/authenticated_image.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/services/feedback_api_exception.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/zoomable_image.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace feedback_admin {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// A centred box: the stacked layout's pages fill the widget. Content that
// wraps its words takes the page's width (centred in itself), so that its
// lines are laid out at the width they are drawn at.
QWidget *centredPage(QWidget *parent, QWidget *content, Qt::Alignment alignment = Qt::AlignHCenter)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    // Equal stretches above and below share the spare height, which centres the content
    // vertically.
    column->addStretch(1);
    column->addWidget(content, 0, alignment);
    column->addStretch(1);
    return page;
}

// The image painted to fit inside the widget, keeping its aspect ratio.
class FittedImageView : public QWidget
{
public:
    explicit FittedImageView(const AuthenticatedImage *owner, QWidget *parent)
        : QWidget(parent)
        , m_owner(owner)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QImage &image = m_owner->image();
        if (image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is scaled up as well as down: 400x200 in a 300x300 widget becomes 300x150,
        // drawn at (0, 75).
        const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, image);
    }

private:
    // Not owned. The owner is also passed as the parent widget, so it deletes this view.
    const AuthenticatedImage *m_owner;
};

} // namespace

AuthenticatedImage::AuthenticatedImage(std::shared_ptr<const FeedbackApiClient> client, QString key, Options options,
                                       QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_key(std::move(key))
    , m_options(options)
{
    setObjectName(u"authenticatedImage"_qs);
    if (m_options.width)
        setFixedWidth(*m_options.width);
    if (m_options.height)
        setFixedHeight(*m_options.height);
    m_stack = new QStackedLayout(this);
    m_loadingView = centredPage(this, new halvo_pluggable_ui::ProgressRing(28, 2.5, this));
    m_stack->addWidget(m_loadingView);

    const halvo_pluggable_ui::ColorScheme &scheme = halvo_pluggable_ui::bubbleScheme();
    auto *failure = new QWidget(this);
    auto *failureColumn = new QVBoxLayout(failure);
    failureColumn->setSpacing(6);
    failureColumn->addWidget(halvo_pluggable_ui::makeIconLabel(MaterialIcon("broken_image"), scheme.outline, 32, failure),
                             0, Qt::AlignHCenter);
    m_errorText = new QLabel(failure);
    m_errorText->setObjectName(u"imageError"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_errorText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    QFont small = m_errorText->font();
    small.setPixelSize(12);
    m_errorText->setFont(small);
    halvo_pluggable_ui::setTextColor(m_errorText, scheme.outline);
    failureColumn->addWidget(m_errorText);
    m_errorView = centredPage(this, failure, {});
    m_stack->addWidget(m_errorView);
    m_imageView = new FittedImageView(this, this);
    m_stack->addWidget(m_imageView);
    // Must come last: the coroutine starts running at once and calls showState(), which needs the
    // stack and its pages.
    halvo_log::runDetached(load());
}

// With no fixed side, a decoded image suggests its own size, each side capped separately: 2000x500
// gives 1600x500. Otherwise an unset side falls back to 320 or 240.
QSize AuthenticatedImage::sizeHint() const
{
    if (!m_image.isNull() && !m_options.width && !m_options.height)
        return m_image.size().boundedTo(QSize(1600, 1000));
    return QSize(m_options.width.value_or(320), m_options.height.value_or(240));
}

void AuthenticatedImage::setKey(const QString &key)
{
    // The same key does not fetch again, even if its last load failed.
    if (key == m_key)
        return;
    m_key = key;
    halvo_log::runDetached(load());
}

QCoro::Task<void> AuthenticatedImage::load()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    showState();
    std::optional<QByteArray> bytes;
    std::optional<QString> failure;
    try {
        bytes = co_await m_client->getAsset(m_key);
    } catch (...) {
        // The exception becomes display text here, so a failed fetch ends on the error page
        // instead of escaping the detached task.
        failure = feedbackErrorText(std::current_exception());
    }
    // Gone, or a later key asked meanwhile: this answer is not wanted.
    if (!ticket)
        co_return;
    // Cleared only after the ticket check, so an outdated answer cannot hide the progress ring of
    // a newer load.
    m_loading = false;
    if (bytes) {
        m_image = QImage::fromData(*bytes);
        // Bytes that arrive but do not decode count as a failure too.
        if (m_image.isNull())
            m_error = u"The image could not be decoded"_qs;
    } else {
        m_error = failure;
    }
    showState();
    // Emitted after failures as well as successes, but not for a superseded load.
    emit loaded();
}

// Loading takes precedence over an error, and an error over the image.
void AuthenticatedImage::showState()
{
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (m_error) {
        m_errorText->setText(*m_error);
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    if (m_options.zoomable) {
        // ZoomableImage is given the image when it is built, so each successful load replaces the
        // previous view with a new one.
        auto *zoomable = new halvo_pluggable_ui::ZoomableImage(
            m_image, {1.0, 8.0, 8, 200, halvo_pluggable_ui::bubbleScheme().surfaceContainerLowest}, this);
        zoomable->setObjectName(u"zoomableImage"_qs);
        m_stack->removeWidget(m_imageView);
        // removeWidget() only takes the view out of the layout; the widget itself still has to be
        // deleted.
        m_imageView->deleteLater();
        m_imageView = zoomable;
        m_stack->addWidget(m_imageView);
    }
    m_stack->setCurrentWidget(m_imageView);
    m_imageView->update();
    // sizeHint() may depend on the new image, so the parent layout has to ask again.
    updateGeometry();
}

void AuthenticatedImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing the button outside the widget does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace feedback_admin
