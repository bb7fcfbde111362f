#pragma once

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace halvo_pluggable_ui {

// The one way a form creates a record. A create whose answer did not come
// (the failure's outcome is unknown) may have stored it: its failure then
// says so in its words (whatever shows it), the form keeps what it sent, and
// saving the same again looks first (`find`: the list, or the record by its
// key) and creates nothing when the record is there. The state is shared
// with a create on its way and among copies: a screen hands its own to the
// dialogs it opens, so a dialog closed and opened again still looks first.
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

    // `sent` names what is created (the body, or the record's key): a save of
    // the same after an unknown outcome looks first. Throws the look-up's or
    // the create's failure, one whose outcome is unknown as a
    // platform::WordedError with the line that it may have been stored.
    QCoro::Task<Result> run(QString sent, Find find, Create create);

    // The last create ended without telling whether it stored its record.
    bool mayHaveStored() const { return m_unknown->has_value(); }

private:
    struct Unknown
    {
        QString sent;
        QDateTime sentAt;
    };
    std::shared_ptr<std::optional<Unknown>> m_unknown = std::make_shared<std::optional<Unknown>>();
};

} // namespace halvo_pluggable_ui
