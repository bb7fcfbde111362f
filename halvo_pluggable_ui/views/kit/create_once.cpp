/*
 * Sends creates and decisions so that one whose answer was lost is not blindly repeated. A
 * SubmissionRegister, kept as a child of the overlay owner or topmost widget, remembers
 * submissions by target and outlives the single form. CreateOnce::run and DecideOnce::run follow
 * the same path: refuse while the same is underway, begin a ticket, deal with an earlier
 * submission of unknown outcome, send, and settle the ticket as stored, failed or unknown. The
 * unknown state is what makes the next run look first, so tickets and earlier submissions must be
 * settled by what really happened. The register may be destroyed during an await, so code after
 * one tests its pointer again.
 */
#include "halvo_pluggable_ui/views/kit/create_once.h"

#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/kit_question.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "platform/net/failure_words.h"
#include "platform/net/service_error.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>
#include <stdexcept>

namespace halvo_pluggable_ui {

namespace {

using State = SubmissionRegister::State;

// The object name is the key by which a later call finds the register again.
constexpr char kRegisterName[] = "halvoSubmissionRegister";

// Throws the failure again with a line of its own after its words. The
// detail for the log is `detail`, followed by the failure's own where
// `withCause` (else replaced by it).
[[noreturn]] void throwWithLine(const std::exception_ptr &failure, std::string detail, bool withCause,
                                const platform::Words &line, bool outcomeUnknown)
{
    // Rethrown just to read its text. With the cause, "look-up failed" and "timeout" give "look-up
    // failed: timeout"; without it "timeout" stands alone, and the given detail remains for an
    // exception that is no std::exception.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        detail = withCause ? detail + ": " + error.what() : std::string(error.what());
    } catch (...) {
    }
    const platform::Words words = platform::wordsOf(failure);
    throw platform::WordedError(
        detail,
        platform::Words(words.in(platform::Language::german) + u"\n"_qs + line.in(platform::Language::german),
                        words.in(platform::Language::english) + u"\n"_qs + line.in(platform::Language::english)),
        outcomeUnknown);
}

// The failure of a create that may have stored its record, in words that
// say so and what saving again does.
[[noreturn]] void throwMayHaveStored(const std::exception_ptr &failure)
{
    // The last argument marks the outcome as unknown, matching the state in which run has just
    // settled the ticket.
    throwWithLine(failure, "a create ended without an answer", false,
                  platform::Words(u"Es wurde vielleicht trotzdem gespeichert: erneutes Speichern sieht zuerst nach "
                                  u"und legt es nur an, wo es fehlt."_qs,
                                  u"It may have been saved all the same: saving again looks first and creates it "
                                  u"only where it is missing."_qs),
                  true);
}

// The failure of what a create reads before it goes out: nothing was sent.
[[noreturn]] void throwNotSent(const std::exception_ptr &failure)
{
    // The outcome is known here, as the reading comes before the create: the last argument is
    // false and the ticket settles as failed.
    throwWithLine(failure, "the records before a create could not be read", true,
                  platform::Words(u"Es wurde nichts gespeichert."_qs, u"Nothing was saved."_qs), false);
}

// A look-up before a save sent again got no answer: nothing was sent, and
// the earlier save is as unknown as it was.
[[noreturn]] void throwNotLookedUp(const std::exception_ptr &failure)
{
    throwWithLine(failure, "the look-up before a create sent again failed", true,
                  platform::Words(u"Ob das vorige Speichern angekommen ist, ließ sich nicht nachsehen; es wurde nichts "
                                  u"gesendet. Erneutes Speichern sieht wieder zuerst nach."_qs,
                                  u"Whether the earlier save arrived could not be looked up; nothing was sent. Saving "
                                  u"again looks first again."_qs),
                  false);
}

// The same for a decision.
[[noreturn]] void throwDecisionNotLookedUp(const std::exception_ptr &failure)
{
    throwWithLine(failure, "the look-up before a decision sent again failed", true,
                  platform::Words(u"Ob das vorige Mal angekommen ist, ließ sich nicht nachsehen; es wurde nichts "
                                  u"gesendet. Ein erneuter Versuch sieht wieder zuerst nach."_qs,
                                  u"Whether the last time went through could not be looked up; nothing was sent. "
                                  u"Trying again looks first again."_qs),
                  false);
}

// The failure of a decision whose answer did not come, with the line that
// it may have gone through.
[[noreturn]] void throwMayHaveGone(const std::exception_ptr &failure, const std::optional<platform::Words> &line)
{
    // A line set on the DecideOnce replaces the general one, so a page can name its own kind of
    // decision.
    throwWithLine(failure, "a decision ended without an answer", false,
                  line.value_or(
                      platform::Words(u"Es ist vielleicht trotzdem angekommen: ein erneuter Versuch sieht zuerst nach."_qs,
                                      u"It may have gone through all the same: trying again looks first."_qs)),
                  true);
}

} // namespace

SubmissionRegister &submissionRegisterOf(const QWidget *context)
{
    if (!context)
        throw std::logic_error("a submission register is looked for without a widget");
    // One register serves everything under the same owner, so a page closed and opened again there
    // still finds what the earlier one sent.
    QWidget *home = overlayOwnerOf(context);
    if (!home) {
        home = const_cast<QWidget *>(context);
        // parentWidget leads out of dialogs too, so a form in a dialog reaches the window the
        // dialog belongs to, not just the dialog, whose register would go with it.
        while (home->parentWidget())
            home = home->parentWidget();
    }
    // Looking at direct children keeps a register that belongs to some widget deeper down from
    // being taken for this one.
    if (auto *found = home->findChild<SubmissionRegister *>(QString::fromLatin1(kRegisterName),
                                                            Qt::FindDirectChildrenOnly))
        return *found;
    // The owner widget is the parent, so the register is deleted with it; this is why the run
    // methods hold it in a QPointer.
    auto *made = new SubmissionRegister(home);
    made->setObjectName(QString::fromLatin1(kRegisterName));
    return *made;
}

CreateOnce::CreateOnce(const QWidget *context, QString target)
    : m_context(context)
    , m_target(std::move(target))
{
}

bool CreateOnce::mayHaveStored() const
{
    // Asks for the target whatever values were sent, while run tells the same values from others.
    // Even this query makes the register when there is none yet.
    return m_context && submissionRegisterOf(m_context).lastUnknown(m_target).has_value();
}

bool CreateOnce::isUnderway() const
{
    return m_context && submissionRegisterOf(m_context).isUnderway(m_target);
}

// Returns when the record was created or an earlier save of the same values is found stored;
// everything else leaves as an exception whose words say whether something was sent. Nothing may
// await between the underway tests and begin, or two presses could both pass.
QCoro::Task<CreateOnce::Result> CreateOnce::run(QString sent, Find find, Create create)
{
    if (!m_context)
        throw std::logic_error("a create whose form is gone");
    const QPointer<SubmissionRegister> submissions = &submissionRegisterOf(m_context);
    const QString target = m_target;
    // This narrower test has to come first, because the next one matches it too. With "A"
    // underway, sending "A" again stops here and sending "B" stops at the next test, each with its
    // own words.
    if (submissions->isUnderway(target, sent))
        throw platform::WordedError("the same create is underway",
                                    platform::Words(u"Das wird schon gespeichert; die Antwort steht noch aus. "
                                                    u"Es wurde nicht noch einmal gesendet."_qs,
                                                    u"This is being saved already and its answer has not come "
                                                    u"yet; it was not sent again."_qs));
    if (submissions->isUnderway(target))
        throw platform::WordedError(
            "a different create while one to the same target is underway",
            platform::Words(u"Das vorige Speichern mit den Werten davor ist noch unterwegs; erst seine Antwort "
                            u"zeigt, ob es angekommen ist. Es wurde nichts gesendet."_qs,
                            u"The earlier save, with the values before the change, is still on its way; only its "
                            u"answer tells whether it arrived. Nothing was sent."_qs));
    // An earlier save of the same that may have stored it is looked for
    // first; so is one of other values, where the form can look for it.
    const std::optional<SubmissionRegister::Submission> same = submissions->lastUnknown(target, sent);
    // Set just when there is no unknown save of these values: after an unknown "A", sending "A"
    // fills `same` and sending "B" fills `other`.
    const std::optional<SubmissionRegister::Submission> other =
        same ? std::nullopt : submissions->lastUnknown(target);
    const bool lookFirst = same && find;
    // A repeat keeps the time of the first send. If the save of 10:00 and its repeat of 10:05 both
    // stay unanswered, the next look-up still starts from 10:00 and can find what either stored.
    // The ticket begins before the look-up, so a second press meanwhile is refused as underway.
    SubmissionRegister::Ticket ticket =
        lookFirst ? submissions->begin(target, sent, same->sentAt) : submissions->begin(target, sent);
    if (other && m_findEarlier) {
        const Find findEarlier = m_findEarlier;
        std::optional<bool> found;
        std::exception_ptr unanswered;
        try {
            found = co_await findEarlier(Earlier{other->sentAt, other->before, other->sent});
        } catch (...) {
            unanswered = std::current_exception();
        }
        if (unanswered) {
            // This save sent nothing, so it is settled as failed; the earlier one is left unknown
            // and the next press looks it up again.
            ticket.settle(State::failed);
            throwNotLookedUp(unanswered);
        }
        if (*found) {
            ticket.settle(State::failed);
            // With the earlier save settled as stored, the next run finds no unknown one and sends
            // the new values, as the words below promise.
            if (submissions)
                submissions->resolve(other->id, State::stored);
            throw EarlierStored(
                other->sent,
                platform::Words(u"Das vorige Speichern mit den Werten davor ist angekommen; es wurde kein zweiter "
                                u"Eintrag angelegt. Er steht in der Liste; erneutes Speichern legt diesen als "
                                u"weiteren an."_qs,
                                u"The earlier save, with the values before the change, had arrived; no second "
                                u"record was created. It stands in the list; saving again adds this one as "
                                u"another."_qs));
        }
        // Looked for and missing: this one is the save.
        if (submissions)
            submissions->resolve(other->id, State::failed);
    } else if (other && other->correctionSaid != sent) {
        // Corrected after it may have been stored, and the earlier values
        // cannot be looked for: said once before a second record is made.
        submissions->setCorrectionSaid(other->id, sent);
        // The stop comes once for each change of values: with "A" unknown, "B" is stopped and
        // noted, a second "B" goes out, but a change to "C" before that is stopped again. Nothing
        // was sent, so the ticket fails.
        ticket.settle(State::failed);
        throw platform::WordedError(
            "a different create after one that may have stored its record",
            platform::Words(u"Das vorige Speichern mit den Werten davor ist vielleicht schon angekommen. "
                            u"Bitte zuerst in der Liste nachsehen; erneutes Speichern legt diesen Eintrag "
                            u"dann an."_qs,
                            u"The earlier save, with the values before the change, may have arrived. Look in "
                            u"the list first; saving again then creates this one."_qs));
    }
    if (lookFirst) {
        std::optional<bool> found;
        std::exception_ptr unanswered;
        try {
            // Hands over the earlier save's time, the keys that stood before it and its values, so
            // the search can tell its record from one that was there already.
            found = co_await find(Earlier{same->sentAt, same->before, same->sent});
        } catch (...) {
            unanswered = std::current_exception();
        }
        // No answer: the earlier save stays unknown with what stood
        // before it, and nothing goes out.
        if (unanswered) {
            ticket.settle(State::failed);
            throwNotLookedUp(unanswered);
        }
        if (*found) {
            // The record is there, so this save counts as stored without being sent, and the
            // earlier one is no longer open.
            ticket.settle(State::stored);
            if (submissions)
                submissions->resolve(same->id, State::stored);
            co_return Result::foundStored;
        }
    }
    std::exception_ptr failure;
    try {
        // Found missing, it goes again: what stood before the first one
        // still is not this save's.
        std::optional<QStringList> before = lookFirst ? same->before : std::nullopt;
        // Read for a save that goes out without a look-up; a repeat takes over the keys from
        // before the first send, since keys read now could include the record that send stored.
        if (!lookFirst && m_keysBefore) {
            const Keys keysBefore = m_keysBefore;
            try {
                before = co_await keysBefore();
            } catch (...) {
                ticket.settle(State::failed);
                // The outer catch takes this exception as well; since its outcome is known, it
                // leaves through the plain rethrow further down.
                throwNotSent(std::current_exception());
            }
        }
        // Noted before the send: if the answer is lost, the next look-up needs these keys, and by
        // then they can no longer be read as they were.
        if (submissions)
            submissions->setBefore(ticket.id(), before);
        co_await create();
    } catch (...) {
        failure = std::current_exception();
    }
    // The earlier unknown one is answered by this one's outcome, whichever
    // it is: looked up and missing, then sent again.
    if (lookFirst && submissions && (!failure || platform::outcomeUnknown(failure)))
        submissions->resolve(same->id, State::failed);
    if (!failure) {
        ticket.settle(State::stored);
        co_return Result::created;
    }
    // A failure that tells the record was not stored leaves open what an
    // earlier one of the same left open.
    if (!platform::outcomeUnknown(failure)) {
        // The failure goes on unchanged, so the form shows the service's own refusal.
        ticket.settle(State::failed);
        std::rethrow_exception(failure);
    }
    // This state is what a later run finds through lastUnknown, so it has to be set before the
    // exception leaves.
    ticket.settle(State::unknown);
    throwMayHaveStored(failure);
}

// Carries the values that did arrive, so the form can tell them from those it has just tried to
// save.
EarlierStored::EarlierStored(QString earlierSent, platform::Words words)
    : platform::WordedError("an earlier save with other values had stored its record", std::move(words))
    , m_earlierSent(std::move(earlierSent))
{
}

bool maySayDecidedAlready(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::ServiceStatusError &error) {
        // Not found and conflict are the answers a repeat can get when the first request did its
        // work: a second delete of a record meets 404. It is a hint, not proof, so DecideOnce::run
        // looks the record up before believing it.
        return error.statusCode() == 404 || error.statusCode() == 409;
    } catch (...) {
    }
    return false;
}

DecideOnce::DecideOnce(const QWidget *context, QString target, QString record)
    : m_submissions(context ? &submissionRegisterOf(context) : nullptr)
    , m_askOver(const_cast<QWidget *>(context))
    , m_target(std::move(target))
    , m_record(std::move(record))
{
}

bool DecideOnce::isUnderway() const
{
    return m_submissions && m_submissions->isUnderway(m_target, m_record);
}

bool DecideOnce::mayHaveGone() const
{
    return m_submissions && m_submissions->lastUnknown(m_target, m_record).has_value();
}

HALVO_DIALOG_WAY({"decideAgainQuestion", "anywhere", ""});
// Opens the question and returns without waiting; the caller awaits its end. Accepting means
// sending again, and closing it in any other way means not sending.
QDialog *openDecideAgainQuestion(QWidget *over)
{
    const bool german = screenLanguage(over) == platform::Language::german;
    QVBoxLayout *column = nullptr;
    QDialog *question = kitQuestion(over, u"decideAgainQuestion"_qs,
                                    german ? u"Vielleicht schon geschehen"_qs : u"It may have gone through"_qs, &column);
    auto *text = new PlainLabel(german ? u"Auf das vorige Mal kam keine Antwort; es ist vielleicht trotzdem "
                                         u"angekommen, und das lässt sich hier nicht nachsehen. Trotzdem noch einmal "
                                         u"senden?"_qs
                                       : u"The last time got no answer; it may have gone through all the same, and "
                                         u"that cannot be looked up here. Send it again anyway?"_qs,
                                question);
    text->setObjectName(u"decideAgainText"_qs);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(question);
    QPushButton *cancel = buttons->addButton(german ? u"Abbrechen"_qs : u"Cancel"_qs, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"decideAgainCancel"_qs);
    QPushButton *again =
        buttons->addButton(german ? u"Trotzdem senden"_qs : u"Send anyway"_qs, QDialogButtonBox::AcceptRole);
    again->setObjectName(u"decideAgainSend"_qs);
    QObject::connect(buttons, &QDialogButtonBox::accepted, question, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, question, &QDialog::reject);
    column->addWidget(buttons);
    question->open();
    // The focus starts on Cancel, so that a stray Enter does not send a second time.
    cancel->setFocus(Qt::OtherFocusReason);
    return question;
}

QCoro::Task<bool> DecideOnce::askToSendAgain() const
{
    QWidget *over = m_askOver;
    // With no widget left to ask over, the answer is no and nothing is sent.
    if (!over)
        co_return false;
    QDialog *question = openDecideAgainQuestion(over);
    const std::optional<int> answer = co_await DialogFinished{question};
    // An empty answer, from a question that ended without a result, is unequal to Accepted and so
    // counts as no.
    co_return answer == QDialog::Accepted;
}

// Tells by its outcome whether the decision was sent, was found done or was held back by the user,
// together with the decision that holds. Refusals and lost answers are thrown.
QCoro::Task<DecideOnce::Outcome> DecideOnce::run(QString decided, Send send)
{
    const QPointer<SubmissionRegister> submissions = m_submissions;
    if (!submissions)
        throw std::logic_error("a decision whose page is gone");
    // Everything needed later is copied before the first await, so changes to this object during
    // the wait do not reach a decision already on its way.
    const QString target = m_target;
    const QString record = m_record;
    const LookUp lookUp = m_lookUp;
    const Refusal refusal = m_refusal;
    const std::optional<platform::Words> unknownLine = m_unknownLine;
    // The record is part of the key: a decision on another record of the same target is not held
    // up.
    if (submissions->isUnderway(target, record))
        throw platform::WordedError("the same decision is underway",
                                    platform::Words(u"Diese Entscheidung ist schon unterwegs; die Antwort steht noch "
                                                    u"aus. Es wurde nicht noch einmal gesendet."_qs,
                                                    u"This decision is on its way already and its answer has not "
                                                    u"come yet; it was not sent again."_qs));
    const std::optional<SubmissionRegister::Submission> earlier = submissions->lastUnknown(target, record);
    // Underway from here, its look-up or question included: a press
    // meanwhile, from any page, sends nothing.
    SubmissionRegister::Ticket ticket =
        earlier ? submissions->begin(target, record, earlier->sentAt) : submissions->begin(target, record);
    // The look-up after a refusal uses the time of the first try, as either request may have been
    // the one that was taken.
    const QDateTime sentAt = earlier ? earlier->sentAt : QDateTime::currentDateTimeUtc();
    // Noted before anything is awaited: if the answer is lost, a later run can say which decision
    // may have gone through.
    submissions->setDecided(ticket.id(), decided);
    // A look-up settles the doubt without the user; the question further down is for decisions
    // that have none.
    if (earlier && lookUp) {
        std::optional<bool> took;
        std::exception_ptr unanswered;
        try {
            took = co_await lookUp(Earlier{earlier->decided, earlier->sentAt});
        } catch (...) {
            unanswered = std::current_exception();
        }
        if (unanswered) {
            ticket.settle(State::failed);
            throwDecisionNotLookedUp(unanswered);
        }
        if (*took) {
            // This decision did not go out, so it fails, while the earlier one is stored. The
            // outcome names the earlier decision, which may differ: if "approve" went through and
            // "reject" is pressed now, the caller gets foundDone with "approve".
            ticket.settle(State::failed);
            if (submissions)
                submissions->resolve(earlier->id, State::stored);
            co_return Outcome{Result::foundDone, earlier->decided};
        }
        if (submissions)
            submissions->resolve(earlier->id, State::failed);
    } else if (earlier && !co_await askToSendAgain()) {
        // The earlier decision stays unknown, so the next press asks again.
        ticket.settle(State::failed);
        co_return Outcome{Result::notSent, {}};
    }
    std::exception_ptr failure;
    try {
        co_await send();
    } catch (...) {
        failure = std::current_exception();
    }
    // An earlier one that was asked for, not looked up, is answered by this
    // one's outcome.
    if (earlier && submissions && (!failure || platform::outcomeUnknown(failure)))
        submissions->resolve(earlier->id, State::failed);
    if (!failure) {
        ticket.settle(State::stored);
        co_return Outcome{Result::sent, decided};
    }
    // Comes before the look-up for refusals: with no answer, the request may still be on its way
    // and a look-up now could miss it. The next run looks instead.
    if (platform::outcomeUnknown(failure)) {
        ticket.settle(State::unknown);
        throwMayHaveGone(failure, unknownLine);
    }
    // Refused in words that may only say it was taken already (by the
    // earlier one, by a request sent again below us): the record tells.
    if (refusal && lookUp && refusal(failure)) {
        std::optional<bool> took;
        // A failed look-up is dropped on purpose: `took` stays empty, counts as false, and the
        // caller gets the service's refusal rather than the error of the look-up.
        try {
            took = co_await lookUp(Earlier{decided, sentAt});
        } catch (...) {
        }
        if (took.value_or(false)) {
            // The record shows the decision as taken, so the refusal is turned into success and
            // nothing more is sent.
            ticket.settle(State::stored);
            co_return Outcome{Result::foundDone, decided};
        }
    }
    // Reached by a refusal that stands: the ticket is closed, so a new try is free to go, and the
    // failure leaves in its own words.
    ticket.settle(State::failed);
    std::rethrow_exception(failure);
}

} // namespace halvo_pluggable_ui
