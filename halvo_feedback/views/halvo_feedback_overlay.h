#pragma once

#include "halvo_feedback/models/halvo_feedback_config.h"
#include "halvo_feedback/views/review_screen.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace halvo_pluggable_ui {
class NavigatorKey;
}

namespace halvo_feedback {

class FeedbackButton;
class FeedbackUploader;
class FeedbackSession;
class OtpAuth;
class TriggerDot;

// What the overlay keeps for as long as the application runs: the capture
// client, the sign-in, the session, the three flags and where the user has
// dragged the controls. Made once from the first configuration; an overlay
// built again (a new theme, new font preferences) takes it over unchanged.
class FeedbackOverlayState final : public QObject
{
    Q_OBJECT
public:
    explicit FeedbackOverlayState(HalvoFeedbackConfig config, QObject *parent = nullptr);
    ~FeedbackOverlayState() override;

    const HalvoFeedbackConfig &config() const { return m_config; }
    FeedbackUploader &client() const { return *m_client; }
    OtpAuth &auth() const { return *m_auth; }
    FeedbackSession &session() const { return *m_session; }

    bool feedbackMode = false;
    bool dialogOpen = false;
    bool reviewShown = false;
    // Sign-in or capture steps running between a trigger and its dialog; a
    // trigger meanwhile is not queued.
    int busy = 0;
    QPointF dotOffset;
    QPoint buttonPosition{16, 100};
    // Until the user drags them, the dot and the buttons stay off the
    // page's controls; a dragged one stays where the user put it.
    bool dotDragged = false;
    bool buttonDragged = false;

    // After any change of the flags.
    void notify() { emit changed(); }

signals:
    void changed();

private:
    HalvoFeedbackConfig m_config;
    std::shared_ptr<FeedbackUploader> m_client;
    OtpAuth *m_auth = nullptr;
    FeedbackSession *m_session = nullptr;
};

// Wraps the whole application and lets the user send screenshot feedback
// from every screen: Control+Shift+F, the trigger dot or, in feedback mode,
// the floating feedback button start a capture; sign-in to the feedback
// service, the screenshot with comment and annotation, and the review that
// submits the report follow.
class HalvoFeedbackOverlay final : public QWidget
{
    Q_OBJECT
public:
    HalvoFeedbackOverlay(HalvoFeedbackConfig config, QWidget *child,
                         std::shared_ptr<halvo_pluggable_ui::NavigatorKey> navigatorKey, QWidget *parent = nullptr,
                         std::shared_ptr<FeedbackOverlayState> state = nullptr);
    ~HalvoFeedbackOverlay() override;

    FeedbackOverlayState &state() const { return *m_state; }
    std::shared_ptr<FeedbackOverlayState> sharedState() const { return m_state; }
    // The area that screenshots show: the child, without the overlay's controls.
    QWidget *captureBoundary() const { return m_boundary; }
    // The size sent with the report; the window's by default.
    void setViewportSize(ReviewScreen::ViewportSize viewportSize) { m_viewportSize = std::move(viewportSize); }

    // The one trigger of the shortcut, the dot and the feedback button.
    void onFeedbackTrigger();
    void openReview();

    QWidget *triggerDot() const;
    QWidget *feedbackButton() const;
    QWidget *reviewButton() const;
    ReviewScreen *reviewScreen() const { return m_review; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> signInThenCapture();
    QCoro::Task<void> captureAndComment();
    QCoro::Task<void> upload(QByteArray png, QString comment, bool thenReview);
    void showAuthDialog();
    void showCommentDialog(QByteArray png);
    void onSubmitted();
    void onDiscarded();
    void sync();
    // Keeps the register's item of the screenshots collected for review.
    void registerCollected(int count);
    void place();
    // Places the controls again once the current event is done: the page
    // under them changed.
    void placeSoon();
    QWidget *dialogParent();
    void log(const QString &event, const QString &message, const halvo_base::Json &extra = {});

    std::shared_ptr<FeedbackOverlayState> m_state;
    std::shared_ptr<halvo_pluggable_ui::NavigatorKey> m_navigatorKey;
    ReviewScreen::ViewportSize m_viewportSize;
    QWidget *m_boundary = nullptr;
    TriggerDot *m_dot = nullptr;
    FeedbackButton *m_button = nullptr;
    QWidget *m_reviewButton = nullptr;
    QPointer<ReviewScreen> m_review;
    bool m_placePending = false;
};

} // namespace halvo_feedback
