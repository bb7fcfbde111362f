#include "halvo_feedback/state/feedback_session.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include "halvo_feedback/services/feedback_uploader.h"

#include <QCryptographicHash>
#include <QPointer>

#include <algorithm>

namespace halvo_feedback {

namespace {

using State = halvo_pluggable_ui::SubmissionRegister::State;

// Where the session's creates go, as its register names them.
const QString kReportsTarget = u"feedback reports"_qs;

QString screenshotsTarget(const QString &reportId)
{
    return u"feedback screenshots of "_qs + reportId;
}

State outcomeOf(const FeedbackCreate &created)
{
    if (created)
        return State::stored;
    return created.mayHaveArrived ? State::unknown : State::failed;
}

} // namespace

FeedbackSession::FeedbackSession(std::shared_ptr<FeedbackUploader> client, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_submissions(new halvo_pluggable_ui::SubmissionRegister(this))
{
}

HALVO_SUBMISSION_WAY("feedback report");
QCoro::Task<bool> FeedbackSession::start()
{
    // A draft on its way is not asked for again; the start that sent it
    // ends the session's wait.
    halvo_pluggable_ui::SubmissionRegister::Ticket ticket = m_submissions->begin(kReportsTarget, QString());
    if (!ticket)
        co_return false;
    auto client = m_client;
    const halvo_pluggable_ui::LoadTicket report = m_reports.start(this);
    m_uploading.clear();
    m_unanswered.clear();
    m_state = SessionState::active;
    m_reportId.reset();
    m_screenshots.clear();
    m_globalComment.clear();
    m_error.reset();
    m_mayHaveArrived = false;
    emit changed();
    const FeedbackCreate created = co_await client->createDraftReport();
    ticket.settle(outcomeOf(created));
    if (!report)
        co_return bool(created);
    if (created) {
        m_reportId = *created.id;
        co_return true;
    }
    m_state = SessionState::error;
    // The capture side lists no drafts, so one that may have been made
    // cannot be looked for: the next start makes another (a draft left
    // unsubmitted, as after discarding).
    m_mayHaveArrived = created.mayHaveArrived;
    m_error = created.mayHaveArrived
        ? u"Failed to create report: the service did not answer, so it may have been created all the same. "
          u"Trying again starts a new one."_qs
        : u"Failed to create report"_qs;
    emit changed();
    co_return false;
}

int FeedbackSession::nextSequenceIndex() const
{
    int next = 0;
    for (const CapturedScreenshot &kept : m_screenshots)
        next = std::max(next, kept.sequenceIndex + 1);
    if (!m_uploading.empty())
        next = std::max(next, *m_uploading.rbegin() + 1);
    // One that may have arrived keeps its place in the report.
    if (!m_unanswered.empty())
        next = std::max(next, *m_unanswered.rbegin() + 1);
    return next;
}

HALVO_SUBMISSION_WAY("feedback screenshot");
QCoro::Task<bool> FeedbackSession::addScreenshot(QByteArray png, QString comment)
{
    if (!m_reportId)
        co_return false;
    // The same picture with the same comment on its way to this report is
    // not sent a second time.
    const QString sent = QString::fromLatin1(
        QCryptographicHash::hash(comment.toUtf8() + '\0' + png, QCryptographicHash::Sha256).toHex());
    const QString target = screenshotsTarget(*m_reportId);
    // The same one whose upload got no answer may be in the report already:
    // the capture side lists no screenshots to look in, so it is not sent
    // again.
    if (m_submissions->lastUnknown(target, sent)) {
        m_mayHaveArrived = true;
        m_error = u"This screenshot may have arrived already: its upload got no answer. It was not sent again."_qs;
        emit changed();
        co_return false;
    }
    halvo_pluggable_ui::SubmissionRegister::Ticket ticket = m_submissions->begin(target, sent);
    if (!ticket) {
        m_error = u"This screenshot is being uploaded already; it was not sent again."_qs;
        emit changed();
        co_return false;
    }
    QPointer self(this);
    auto client = m_client;
    const halvo_pluggable_ui::LoadTicket report = m_reports.follow(this);
    const int index = nextSequenceIndex();
    m_uploading.insert(index);
    const FeedbackCreate created = co_await client->uploadScreenshot(comment, png, *m_reportId, index);
    ticket.settle(outcomeOf(created));
    if (!self)
        co_return bool(created);
    if (!report) {
        // The report was discarded or replaced meanwhile: the upload belongs
        // to the old one and joins nothing.
        co_return bool(created);
    }
    m_uploading.erase(m_uploading.find(index));
    if (!created) {
        m_mayHaveArrived = created.mayHaveArrived;
        if (created.mayHaveArrived)
            m_unanswered.insert(index);
        m_error = created.mayHaveArrived
            ? u"Failed to upload screenshot: the service did not answer, so it may have arrived all the same. "
              u"It is not listed here but may be part of the report; it was not sent again."_qs
            : u"Failed to upload screenshot"_qs;
        emit changed();
        co_return false;
    }
    m_screenshots.append({std::move(png), std::move(comment), index});
    emit changed();
    co_return true;
}

void FeedbackSession::startReview()
{
    m_state = SessionState::reviewing;
    emit changed();
}

void FeedbackSession::updateComment(qsizetype index, const QString &comment)
{
    if (index < 0 || index >= m_screenshots.size())
        return;
    m_screenshots[index].comment = comment;
}

QCoro::Task<bool> FeedbackSession::submit(int viewportWidth, int viewportHeight)
{
    if (!m_reportId)
        co_return false;
    auto client = m_client;
    const halvo_pluggable_ui::LoadTicket report = m_reports.follow(this);
    m_state = SessionState::submitting;
    m_error.reset();
    emit changed();
    std::optional<QString> globalComment;
    if (!m_globalComment.isEmpty())
        globalComment = m_globalComment;
    const bool ok = co_await client->submitReport(globalComment, *m_reportId, viewportWidth, viewportHeight);
    if (!report)
        co_return ok;
    if (ok) {
        m_state = SessionState::submitted;
    } else {
        m_state = SessionState::error;
        m_error = u"Failed to submit report"_qs;
    }
    emit changed();
    co_return ok;
}

void FeedbackSession::restore(QString reportId, QList<CapturedScreenshot> screenshots, QString globalComment)
{
    if (m_state != SessionState::idle || reportId.isEmpty())
        return;
    m_reportId = std::move(reportId);
    m_screenshots = std::move(screenshots);
    m_globalComment = std::move(globalComment);
    m_state = SessionState::active;
    emit changed();
}

void FeedbackSession::discard()
{
    m_reports.cancel();
    m_uploading.clear();
    m_unanswered.clear();
    m_mayHaveArrived = false;
    m_state = SessionState::idle;
    m_reportId.reset();
    m_screenshots.clear();
    m_globalComment.clear();
    m_error.reset();
    emit changed();
}

} // namespace halvo_feedback
