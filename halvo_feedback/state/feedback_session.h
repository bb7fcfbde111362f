#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pluggable_ui/core/submission_register.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <set>

namespace halvo_feedback {

class FeedbackUploader;

enum class SessionState { idle, active, reviewing, submitting, submitted, error };

// One kept screenshot: its PNG (after annotation, if any), its comment and
// the sequence index it was uploaded with.
struct CapturedScreenshot
{
    QByteArray png;
    QString comment;
    int sequenceIndex = 0;
};

// The piece of feedback in progress: one draft report on the service, its
// screenshots as they were uploaded, the general comment and the submission.
class FeedbackSession final : public QObject
{
    Q_OBJECT
public:
    explicit FeedbackSession(std::shared_ptr<FeedbackUploader> client, QObject *parent = nullptr);

    SessionState state() const { return m_state; }
    const std::optional<QString> &reportId() const { return m_reportId; }
    // A copy: the session's own list changes only through its operations.
    QList<CapturedScreenshot> screenshots() const { return m_screenshots; }
    bool hasScreenshots() const { return !m_screenshots.isEmpty(); }
    qsizetype screenshotCount() const { return m_screenshots.size(); }
    const QString &globalComment() const { return m_globalComment; }
    void setGlobalComment(QString comment) { m_globalComment = std::move(comment); }
    const std::optional<QString> &error() const { return m_error; }
    // The last failed create (the draft, a screenshot) may have been taken
    // all the same; the error says so.
    bool mayHaveArrived() const { return m_mayHaveArrived; }
    // The session's creates, each while underway and with its outcome: a
    // draft or the same screenshot on its way is not sent again.
    const halvo_pluggable_ui::SubmissionRegister &submissions() const { return *m_submissions; }

    // A new draft report; false (state error) when the service gives no id,
    // and false without sending while a draft is on its way.
    QCoro::Task<bool> start();
    // Uploads and, on success, keeps the screenshot. The sequence index is
    // one more than the highest index kept or still uploading for this
    // report (0 when none): overlapping uploads carry distinct indices, and
    // a failed upload's index is used again by the next one, unless it may
    // have arrived.
    QCoro::Task<bool> addScreenshot(QByteArray png, QString comment);
    void startReview();
    // Changes the session's copy only; sends nothing.
    void updateComment(qsizetype index, const QString &comment);
    // Submits the report with the general comment (left out when empty).
    QCoro::Task<bool> submit(int viewportWidth, int viewportHeight);
    // Forgets the report; nothing is sent, the draft stays on the service.
    void discard();
    // Takes up a draft report collected in an earlier session of the same
    // user (its screenshots were uploaded then); only while nothing is
    // collected here.
    void restore(QString reportId, QList<CapturedScreenshot> screenshots, QString globalComment);

signals:
    void changed();

private:
    int nextSequenceIndex() const;

    std::shared_ptr<FeedbackUploader> m_client;
    SessionState m_state = SessionState::idle;
    std::optional<QString> m_reportId;
    QList<CapturedScreenshot> m_screenshots;
    QString m_globalComment;
    std::optional<QString> m_error;
    // One load per report this session has held, so that an upload that ends
    // after its report was left does not join the next one.
    halvo_pluggable_ui::LatestLoad m_reports;
    std::multiset<int> m_uploading;
    std::set<int> m_unanswered; // indices of uploads that may have arrived
    bool m_mayHaveArrived = false;
    halvo_pluggable_ui::SubmissionRegister *m_submissions;
};

} // namespace halvo_feedback
