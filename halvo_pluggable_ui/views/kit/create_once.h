#pragma once

#include "halvo_pluggable_ui/core/submission_register.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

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
// nothing silently: it says that the earlier one may have been stored and
// creates on the next save.
class CreateOnce
{
public:
    enum class Result {
        created,
        foundStored, // an earlier create had stored it; nothing was sent
    };
    // Whether the record is stored; `sentAt` is when the create that may
    // have stored it went out (a record of the same kind older than that,
    // less a few minutes for clocks that differ, is another one).
    using Find = std::function<QCoro::Task<bool>(QDateTime sentAt)>;
    using Create = std::function<QCoro::Task<void>()>;

    CreateOnce(const QWidget *context, QString target);

    // `sent` names what is created (the body, or the record's key). Throws
    // the look-up's or the create's failure, one whose outcome is unknown as
    // a platform::WordedError with the line that it may have been stored,
    // and a WordedError without sending where the same is underway or an
    // earlier different save may have been stored.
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
};

} // namespace halvo_pluggable_ui
