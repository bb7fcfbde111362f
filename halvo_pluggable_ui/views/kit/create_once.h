#pragma once

#include "halvo_pluggable_ui/core/submission_register.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <optional>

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
    Keys m_keysBefore;
};

// The one way a decision on a record goes out (an approval, a denial): while
// a decision on `record` in `target` is on its way, from this page or one
// opened again, another is refused in words and nothing is sent. `send`
// makes the request only when it may go. Its outcome is the register's, as
// a create's is.
QCoro::Task<void> decideOnce(SubmissionRegister &submissions, QString target, QString record,
                             std::function<QCoro::Task<void>()> send);

} // namespace halvo_pluggable_ui
