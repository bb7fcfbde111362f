#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace halvo_pluggable_ui {

// What this client sent that creates or delivers something: what was sent,
// to which target, when, and where it stands. One register is kept for as
// long as its owner lives (the user's shell for the creates of its screens,
// the coordinator client for the submissions it delivered, under the user
// they were delivered for), so that the state of a submission outlives the
// screen or dialog that sent it: a form opened again, or a page left and
// opened again, finds its earlier save underway or unknown and does not
// create again.
class SubmissionRegister final : public QObject
{
    Q_OBJECT
public:
    enum class State {
        underway, // sent (or being looked up); no answer yet
        unknown,  // ended without an answer that tells whether it was taken
        stored,   // taken: stored or delivered
        failed,   // refused, or not sent
    };
    struct Submission
    {
        quint64 id = 0;
        QString target; // where it goes (a list of records, a machine and chat session)
        QString sent;   // what identifies what was sent there
        QDateTime sentAt;
        State state = State::underway;
        // What identified the records a look-up could take as it went out,
        // where that was read (those are not this submission's).
        std::optional<QStringList> before;
        // A decision: what was decided on the record `sent` names (approve,
        // delete, a flag's value).
        QString decided;
        // A create: the corrected values after this one ended unknown, for
        // which the form has said that this one may have been stored.
        std::optional<QString> correctionSaid;
    };

    explicit SubmissionRegister(QObject *parent = nullptr);

    // Held while a submission is underway. `settle` gives its outcome; one
    // dropped unsettled (its coroutine ended by an exception nobody worded)
    // counts as unknown, since it may have gone out.
    class Ticket
    {
    public:
        Ticket() = default;
        Ticket(Ticket &&other) noexcept;
        Ticket &operator=(Ticket &&other) noexcept;
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        ~Ticket();
        explicit operator bool() const { return m_id != 0; }
        quint64 id() const { return m_id; }
        void settle(State state);

    private:
        friend class SubmissionRegister;
        QPointer<SubmissionRegister> m_owner;
        quint64 m_id = 0;
    };

    // Starts a submission of `sent` to `target`; an empty ticket when the
    // same is underway already (nothing is to go out again meanwhile).
    Ticket begin(const QString &target, const QString &sent, QDateTime at = QDateTime::currentDateTimeUtc());
    // Records one that was settled elsewhere (a delivery told by its answer).
    void record(const QString &target, const QString &sent, State state,
                QDateTime at = QDateTime::currentDateTimeUtc());

    bool isUnderway(const QString &target, const QString &sent) const;
    bool isUnderway(const QString &target) const;
    // The latest submission to `target` that ended unknown and was not
    // settled since (looked up, stored again, given up).
    std::optional<Submission> lastUnknown(const QString &target) const;
    std::optional<Submission> lastUnknown(const QString &target, const QString &sent) const;
    // Notes what stood before the submission went out.
    void setBefore(quint64 id, std::optional<QStringList> before);
    // Notes what a decision decided.
    void setDecided(quint64 id, QString decided);
    // Notes that a correction to `corrected` was said after this one.
    void setCorrectionSaid(quint64 id, QString corrected);
    // Marks an unknown submission as settled after a look-up or a decision.
    void resolve(quint64 id, State state);
    // How many of `sent` this client knows it delivered to `target` at `from`
    // or later.
    int countStored(const QString &target, const QString &sent, const QDateTime &from) const;
    QList<Submission> submissions() const { return m_submissions; }

signals:
    void changed();

private:
    Submission *byId(quint64 id);

    void add(Submission submission);

    QList<Submission> m_submissions;
    quint64 m_nextId = 1;
};

} // namespace halvo_pluggable_ui
