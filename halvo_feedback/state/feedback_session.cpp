#include "halvo_feedback/state/feedback_session.h"

#include "halvo_feedback/services/feedback_uploader.h"

#include <QPointer>

#include <algorithm>

namespace halvo_feedback {

FeedbackSession::FeedbackSession(std::shared_ptr<FeedbackUploader> client, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
{
}

QCoro::Task<bool> FeedbackSession::start()
{
    auto client = m_client;
    const halvo_pluggable_ui::LoadTicket report = m_reports.start(this);
    m_uploading.clear();
    m_state = SessionState::active;
    m_reportId.reset();
    m_screenshots.clear();
    m_globalComment.clear();
    m_error.reset();
    emit changed();
    const auto id = co_await client->createDraftReport();
    if (!report)
        co_return id.has_value();
    if (id) {
        m_reportId = *id;
        co_return true;
    }
    m_state = SessionState::error;
    m_error = u"Failed to create report"_qs;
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
    return next;
}

QCoro::Task<bool> FeedbackSession::addScreenshot(QByteArray png, QString comment)
{
    if (!m_reportId)
        co_return false;
    QPointer self(this);
    auto client = m_client;
    const halvo_pluggable_ui::LoadTicket report = m_reports.follow(this);
    const int index = nextSequenceIndex();
    m_uploading.insert(index);
    const auto id = co_await client->uploadScreenshot(comment, png, *m_reportId, index);
    if (!self)
        co_return id.has_value();
    if (!report) {
        // The report was discarded or replaced meanwhile: the upload belongs
        // to the old one and joins nothing.
        co_return id.has_value();
    }
    m_uploading.erase(m_uploading.find(index));
    if (!id) {
        m_error = u"Failed to upload screenshot"_qs;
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

void FeedbackSession::discard()
{
    m_reports.cancel();
    m_uploading.clear();
    m_state = SessionState::idle;
    m_reportId.reset();
    m_screenshots.clear();
    m_globalComment.clear();
    m_error.reset();
    emit changed();
}

} // namespace halvo_feedback
