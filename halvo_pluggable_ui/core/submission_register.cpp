/*
 * Keeps a list of submissions in the order they were added, each with a growing id, and answers
 * questions about them by scanning it. A submission enters through begin(), which hands out a
 * move-only ticket, or through record() when its outcome is known. The ticket's outcome comes back
 * through resolve(), which changes the entry in place and emits changed(). An entry's target and
 * sent text together decide what counts as the same submission.
 */
#include "halvo_pluggable_ui/core/submission_register.h"

#include <algorithm>
#include <utility>

namespace halvo_pluggable_ui {

namespace {

// Settled submissions kept for the look-ups: the oldest go first beyond it.
constexpr qsizetype kKeptSubmissions = 1000;

} // namespace

SubmissionRegister::SubmissionRegister(QObject *parent)
    : QObject(parent)
{
}

// Taking the id leaves 0 behind, so the emptied ticket's destructor settles nothing and the
// submission has one holder.
SubmissionRegister::Ticket::Ticket(Ticket &&other) noexcept
    : m_owner(std::move(other.m_owner))
    , m_id(std::exchange(other.m_id, 0))
{
}

SubmissionRegister::Ticket &SubmissionRegister::Ticket::operator=(Ticket &&other) noexcept
{
    // Without this check, a self-move would settle the ticket's own submission as unknown.
    if (this != &other) {
        if (m_id)
            settle(State::unknown);
        m_owner = std::move(other.m_owner);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

SubmissionRegister::Ticket::~Ticket()
{
    if (m_id)
        settle(State::unknown);
}

// Clears the id before resolving, so a second call, the destructor, or a slot reached through
// changed() finds nothing left to settle. The owner is null once the register is destroyed; the
// outcome is then dropped.
void SubmissionRegister::Ticket::settle(State state)
{
    const quint64 id = std::exchange(m_id, 0);
    if (id && m_owner)
        m_owner->resolve(id, state);
}

void SubmissionRegister::add(Submission submission)
{
    m_submissions.append(std::move(submission));
    if (m_submissions.size() > kKeptSubmissions) {
        // Removes the first stored or failed entry, one for each addition. Underway and unknown
        // entries stay, as later look-ups depend on them, so the list can grow beyond the limit
        // when nothing in it is settled.
        const auto settled = std::find_if(m_submissions.begin(), m_submissions.end(), [](const Submission &s) {
            return s.state == State::stored || s.state == State::failed;
        });
        if (settled != m_submissions.end())
            m_submissions.erase(settled);
    }
    emit changed();
}

SubmissionRegister::Ticket SubmissionRegister::begin(const QString &target, const QString &sent, QDateTime at)
{
    Ticket ticket;
    if (isUnderway(target, sent))
        return ticket;
    // Ids start at 1, which leaves 0 free to mean an empty ticket.
    ticket.m_owner = this;
    ticket.m_id = m_nextId++;
    add(Submission{ticket.m_id, target, sent, at.toUTC(), State::underway});
    return ticket;
}

// Makes no check for an equal entry: the same text recorded twice as stored gives two entries, and
// countStored() counts both.
void SubmissionRegister::record(const QString &target, const QString &sent, State state, QDateTime at)
{
    add(Submission{m_nextId++, target, sent, at.toUTC(), state});
}

bool SubmissionRegister::isUnderway(const QString &target, const QString &sent) const
{
    return std::any_of(m_submissions.begin(), m_submissions.end(), [&](const Submission &s) {
        return s.state == State::underway && s.target == target && s.sent == sent;
    });
}

bool SubmissionRegister::isUnderway(const QString &target) const
{
    return std::any_of(m_submissions.begin(), m_submissions.end(),
                       [&](const Submission &s) { return s.state == State::underway && s.target == target; });
}

std::optional<SubmissionRegister::Submission> SubmissionRegister::lastUnknown(const QString &target) const
{
    // Walks from the newest entry back, by order of adding and not by sentAt. An entry that
    // resolve() moved to another state no longer matches, so an older unknown one can come up
    // instead.
    for (auto it = m_submissions.crbegin(); it != m_submissions.crend(); ++it) {
        if (it->target == target && it->state == State::unknown)
            return *it;
    }
    return std::nullopt;
}

std::optional<SubmissionRegister::Submission> SubmissionRegister::lastUnknown(const QString &target,
                                                                            const QString &sent) const
{
    for (auto it = m_submissions.crbegin(); it != m_submissions.crend(); ++it) {
        if (it->target == target && it->sent == sent && it->state == State::unknown)
            return *it;
    }
    return std::nullopt;
}

// The pointer leads into the list and holds only until the list next changes, so callers use it at
// once. An id whose entry was trimmed gives null, which the setters and resolve() ignore.
SubmissionRegister::Submission *SubmissionRegister::byId(quint64 id)
{
    for (Submission &s : m_submissions) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

// Like the other two setters, this emits no changed(); only additions and state changes do.
void SubmissionRegister::setBefore(quint64 id, std::optional<QStringList> before)
{
    if (Submission *submission = byId(id))
        submission->before = std::move(before);
}

void SubmissionRegister::setDecided(quint64 id, QString decided)
{
    if (Submission *submission = byId(id))
        submission->decided = std::move(decided);
}

void SubmissionRegister::setCorrectionSaid(quint64 id, QString corrected)
{
    if (Submission *submission = byId(id))
        submission->correctionSaid = std::move(corrected);
}

void SubmissionRegister::resolve(quint64 id, State state)
{
    Submission *submission = byId(id);
    if (!submission || submission->state == state)
        return;
    submission->state = state;
    emit changed();
}

// The bound is inclusive: with equal texts stored at 10:00 and 10:05, a `from` of 10:05 counts
// one.
int SubmissionRegister::countStored(const QString &target, const QString &sent, const QDateTime &from) const
{
    return int(std::count_if(m_submissions.begin(), m_submissions.end(), [&](const Submission &s) {
        return s.state == State::stored && s.target == target && s.sent == sent && s.sentAt >= from;
    }));
}

} // namespace halvo_pluggable_ui
