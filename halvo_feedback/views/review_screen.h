#pragma once

#include "halvo_feedback/models/halvo_feedback_config.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace halvo_feedback {

class FeedbackSession;
class ReviewPager;

// The last step of a piece of feedback, over the whole application: the kept
// screenshots one page at a time with their comments, the general comment,
// and the submission with the application window's size.
class ReviewScreen final : public QWidget
{
    Q_OBJECT
public:
    // The application window's logical size; fractions are rounded to whole
    // numbers, halves away from zero, when the report is submitted.
    using ViewportSize = std::function<QSizeF()>;

    ReviewScreen(FeedbackSession &session, std::function<void()> onSubmitted, std::function<void()> onDiscarded,
                 HalvoFeedbackConfig config, ViewportSize viewportSize, QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    bool isSubmitting() const { return m_submitting; }
    QPlainTextEdit *commentInput(int index) const;
    QPlainTextEdit *generalInput() const { return m_general; }
    // Whether every screenshot's picture has arrived from its decode on a
    // worker; until then its page shows blank.
    bool picturesDecoded() const;

    void submit();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> runSubmit();
    void sync();
    void updateButtons();
    QPlainTextEdit *makeCommentInput(const QString &text);

    QPointer<FeedbackSession> m_session;
    std::function<void()> m_onSubmitted;
    std::function<void()> m_onDiscarded;
    HalvoFeedbackConfig m_config;
    ViewportSize m_viewportSize;
    int m_index = 0;
    bool m_submitting = false;

    QLabel *m_title = nullptr;
    ReviewPager *m_pager = nullptr;
    QWidget *m_dots = nullptr;
    QLabel *m_commentLabel = nullptr;
    QStackedWidget *m_comments = nullptr;
    QList<QPlainTextEdit *> m_commentInputs;
    QPlainTextEdit *m_general = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_submit = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace halvo_feedback
