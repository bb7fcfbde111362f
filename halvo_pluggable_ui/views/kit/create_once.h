#pragma once

#include "halvo_pluggable_ui/core/submission_register.h"
#include "platform/net/failure_words.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace halvo_pluggable_ui {

// The register of the submissions made from `context`'s screens: its user's
// shell's (the overlay owner it belongs to), so that it lives as long as the
// user's session and no longer; a view shown without a shell (a test of the
// screen alone) uses its outermost widget's.
SubmissionRegister &submissionRegisterOf(const QWidget *context);

// The one way a form creates a record, a client of its shell's submission
// register. A create whose answer did not come (the failure's outcome is
// unknown) may have stored it: its failure then says so in its words
// (whatever shows it), the form keeps what it sent, and saving the same
// again looks first (`find`: the list, or the record by its key) and creates
// nothing when the record is there. The state is the register's, named by
// `target` (where the record goes: the same name for every form and dialog
// that creates there), not the form's: a dialog dropped during its save and
// opened again, or a page left and opened again, finds the save underway
// and sends nothing, or finds it unknown and looks first. A different save
// to the same target after an unknown one (a field corrected) creates
// nothing silently: where the form can look for the earlier values
// (`findingEarlier`) it looks first, and where they were stored it says so
// (`EarlierStored`) instead of adding a second record; else it says that the
// earlier one may have been stored and creates on the next save. A
// corrected save while the earlier one is on its way sends nothing and says
// why. A look-up that gets no answer sends nothing and leaves the earlier
// save unknown, with what stood before it.
class CreateOnce
{
public:
    enum class Result {
        created,
        foundStored, // an earlier create had stored it; nothing was sent
    };
    // What a look-up knows of the create that may have stored its record:
    // when it went out (a record of the same kind older than that, less a
    // few minutes for clocks that differ, is another one), and, where the
    // form reads it (`readingBefore`), what identified the records the
    // look-up could take as it went out: those were there before and are
    // not this save's. Read as its time where a look-up needs no more.
    struct Earlier
    {
        QDateTime sentAt;
        std::optional<QStringList> before;
        // What that save sent (its values, as `run` was given them).
        QString sent;
        operator QDateTime() const { return sentAt; }
        // Whether `matching` (what identifies each record that matches the
        // save now) holds one that did not stand before it went out.
        bool anyNew(const QStringList &matching) const
        {
            return std::any_of(matching.begin(), matching.end(),
                               [this](const QString &key) { return !before || !before->contains(key); });
        }
    };
    // Whether the record is stored.
    using Find = std::function<QCoro::Task<bool>(const Earlier &earlier)>;
    using Create = std::function<QCoro::Task<void>()>;
    // What identifies each record a look-up could take, as they stand now.
    using Keys = std::function<QCoro::Task<QStringList>()>;

    CreateOnce(const QWidget *context, QString target);

    // Before a create goes out, `keys` reads the records a look-up could take
    // (for a record that carries no time of its own: an earlier one that
    // merely matches is not this save's). Where they cannot be read nothing
    // is sent, and the failure says so.
    CreateOnce &readingBefore(Keys keys)
    {
        m_keysBefore = std::move(keys);
        return *this;
    }

    // How the form looks for what an earlier save with other values (its
    // `Earlier::sent`) stored, for a corrected save after an unknown one.
    CreateOnce &findingEarlier(Find find)
    {
        m_findEarlier = std::move(find);
        return *this;
    }

    // `sent` names what is created (the body, or the record's key). Throws
    // the look-up's or the create's failure, one whose outcome is unknown as
    // a platform::WordedError with the line that it may have been stored,
    // and a WordedError without sending where the same is underway or an
    // earlier different save may have been stored or is on its way, and
    // `EarlierStored` where it was found stored.
    QCoro::Task<Result> run(QString sent, Find find, Create create);

    // The last create to this target ended without telling whether it
    // stored its record.
    bool mayHaveStored() const;
    // A create to this target is on its way.
    bool isUnderway() const;
    const QString &target() const { return m_target; }

private:
    QPointer<const QWidget> m_context;
    QString m_target;
    Keys m_keysBefore;
    Find m_findEarlier;
};

// A corrected save found that the earlier one, with the values before the
// correction (`earlierSent`), had been stored: nothing was created, and the
// form may offer to change that record instead.
class EarlierStored : public platform::WordedError
{
public:
    EarlierStored(QString earlierSent, platform::Words words);
    const QString &earlierSent() const { return m_earlierSent; }

private:
    QString m_earlierSent;
};

// Asks over `over`, in its page's language, whether a decision whose last
// send got no answer, and that cannot be looked up, goes out again; open
// when it returns (accepted: send again).
QDialog *openDecideAgainQuestion(QWidget *over);

// The one way a decision on a record goes out (an approval, a denial, a
// delete, a trigger, a switch that stores at once), a client of the same
// register as the creates. While a decision on `record` in `target` is on
// its way, from this page or one opened again, another is refused in words
// and nothing is sent. One whose answer did not come stays unknown: the next
// decision on the record, from any page, first looks the record up
// (`lookingUp`: deleted, approved, the flag's value, a run since the press)
// and sends nothing where the earlier one took; where it cannot be looked
// up, it asks first whether to send again. A look-up that gets no answer
// sends nothing and leaves the earlier one unknown. A refusal that may only
// say that the decision was taken already (a delete's "not there", an
// approval's "not pending") is looked up as well (`lookingUpOn`).
class DecideOnce
{
public:
    enum class Result {
        sent,      // sent and answered
        foundDone, // an earlier one (or the refused one) had taken; `found` says which
        notSent,   // the user chose not to send again
    };
    struct Outcome
    {
        Result result = Result::sent;
        // What the decision found taken decided (Earlier::decided).
        QString found;
    };
    struct Earlier
    {
        QString decided;
        // When it first went out: a run, a change since then may be its.
        QDateTime sentAt;
    };
    // Whether the decision took; throws where the record could not be read.
    using LookUp = std::function<QCoro::Task<bool>(const Earlier &earlier)>;
    using Send = std::function<QCoro::Task<void>()>;
    using Refusal = std::function<bool(const std::exception_ptr &failure)>;

    // Asks over `context`, in its language.
    DecideOnce(const QWidget *context, QString target, QString record);

    DecideOnce &lookingUp(LookUp lookUp)
    {
        m_lookUp = std::move(lookUp);
        return *this;
    }
    DecideOnce &lookingUpOn(Refusal refusal)
    {
        m_refusal = std::move(refusal);
        return *this;
    }
    // The line a failure whose outcome is unknown ends with, where the
    // general one ("it may have gone through") says too little.
    DecideOnce &sayingUnknown(platform::Words words)
    {
        m_unknownLine = std::move(words);
        return *this;
    }

    // `decided` names the decision (approve, delete, a flag's value). Throws
    // the failure (one whose outcome is unknown with the line that it may
    // have gone through) and a WordedError without sending where a decision
    // on the record is underway or its look-up got no answer.
    QCoro::Task<Outcome> run(QString decided, Send send);

    bool isUnderway() const;
    bool mayHaveGone() const;

private:
    QCoro::Task<bool> askToSendAgain() const;

    QPointer<SubmissionRegister> m_submissions;
    QPointer<QWidget> m_askOver;
    QString m_target;
    QString m_record;
    LookUp m_lookUp;
    Refusal m_refusal;
    std::optional<platform::Words> m_unknownLine;
};

// A service's refusal that may only say a decision was taken already: the
// record is not there, or no longer in the state the decision needs (404,
// 409 of a service's own status error). For `DecideOnce::lookingUpOn`.
bool maySayDecidedAlready(const std::exception_ptr &failure);

} // namespace halvo_pluggable_ui
