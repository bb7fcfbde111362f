#include "halvo_pluggable_ui/views/kit/create_once.h"

#include "halvo_pluggable_ui/views/kit/overlay_owner.h"
#include "platform/net/failure_words.h"

#include <QWidget>

#include <exception>
#include <stdexcept>

namespace halvo_pluggable_ui {

namespace {

using State = SubmissionRegister::State;

constexpr char kRegisterName[] = "halvoSubmissionRegister";

// The failure of a create that may have stored its record, in words that
// say so and what saving again does.
[[noreturn]] void throwMayHaveStored(const std::exception_ptr &failure)
{
    std::string detail = "a create ended without an answer";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        detail = error.what();
    } catch (...) {
    }
    const platform::Words words = platform::wordsOf(failure);
    throw platform::WordedError(
        detail,
        platform::Words(words.in(platform::Language::german)
                            + u"\nEs wurde vielleicht trotzdem gespeichert: erneutes Speichern sieht zuerst nach "
                              u"und legt es nur an, wo es fehlt."_qs,
                        words.in(platform::Language::english)
                            + u"\nIt may have been saved all the same: saving again looks first and creates it "
                              u"only where it is missing."_qs),
        true);
}

// The failure of what a create reads before it goes out: nothing was sent.
[[noreturn]] void throwNotSent(const std::exception_ptr &failure)
{
    std::string detail = "the records before a create could not be read";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        detail += std::string(": ") + error.what();
    } catch (...) {
    }
    const platform::Words words = platform::wordsOf(failure);
    throw platform::WordedError(
        detail,
        platform::Words(words.in(platform::Language::german) + u"\nEs wurde nichts gespeichert."_qs,
                        words.in(platform::Language::english) + u"\nNothing was saved."_qs),
        false);
}

} // namespace

SubmissionRegister &submissionRegisterOf(const QWidget *context)
{
    if (!context)
        throw std::logic_error("a submission register is looked for without a widget");
    QWidget *home = overlayOwnerOf(context);
    if (!home) {
        home = const_cast<QWidget *>(context);
        while (home->parentWidget())
            home = home->parentWidget();
    }
    if (auto *found = home->findChild<SubmissionRegister *>(QString::fromLatin1(kRegisterName),
                                                            Qt::FindDirectChildrenOnly))
        return *found;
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
    return m_context && submissionRegisterOf(m_context).lastUnknown(m_target).has_value();
}

bool CreateOnce::isUnderway() const
{
    return m_context && submissionRegisterOf(m_context).isUnderway(m_target);
}

QCoro::Task<CreateOnce::Result> CreateOnce::run(QString sent, Find find, Create create)
{
    if (!m_context)
        throw std::logic_error("a create whose form is gone");
    const QPointer<SubmissionRegister> submissions = &submissionRegisterOf(m_context);
    const QString target = m_target;
    if (submissions->isUnderway(target, sent))
        throw platform::WordedError("the same create is underway",
                                    platform::Words(u"Das wird schon gespeichert; die Antwort steht noch aus. "
                                                    u"Es wurde nicht noch einmal gesendet."_qs,
                                                    u"This is being saved already and its answer has not come "
                                                    u"yet; it was not sent again."_qs));
    const std::optional<SubmissionRegister::Submission> earlier = submissions->lastUnknown(target);
    if (earlier && earlier->sent != sent) {
        // Corrected after it may have been stored: the earlier one is not
        // taken for this one, nor is a second record made without a word.
        submissions->resolve(earlier->id, State::failed);
        throw platform::WordedError(
            "a different create after one that may have stored its record",
            platform::Words(u"Das vorige Speichern mit den Werten davor ist vielleicht schon angekommen. "
                            u"Bitte zuerst in der Liste nachsehen; erneutes Speichern legt diesen Eintrag "
                            u"dann an."_qs,
                            u"The earlier save, with the values before the change, may have arrived. Look in "
                            u"the list first; saving again then creates this one."_qs));
    }
    const bool lookFirst = earlier && find;
    SubmissionRegister::Ticket ticket =
        lookFirst ? submissions->begin(target, sent, earlier->sentAt) : submissions->begin(target, sent);
    std::exception_ptr failure;
    try {
        if (lookFirst && co_await find(Earlier{earlier->sentAt, earlier->before})) {
            ticket.settle(State::stored);
            if (submissions)
                submissions->resolve(earlier->id, State::stored);
            co_return Result::foundStored;
        }
        // Found missing, it goes again: what stood before the first one
        // still is not this save's.
        std::optional<QStringList> before = lookFirst ? earlier->before : std::nullopt;
        if (!lookFirst && m_keysBefore) {
            const Keys keysBefore = m_keysBefore;
            try {
                before = co_await keysBefore();
            } catch (...) {
                ticket.settle(State::failed);
                throwNotSent(std::current_exception());
            }
        }
        if (submissions)
            submissions->setBefore(ticket.id(), before);
        co_await create();
    } catch (...) {
        failure = std::current_exception();
    }
    // The earlier unknown one is answered by this one's outcome, whichever
    // it is: looked up and missing, then sent again.
    if (lookFirst && submissions && (!failure || platform::outcomeUnknown(failure)))
        submissions->resolve(earlier->id, State::failed);
    if (!failure) {
        ticket.settle(State::stored);
        co_return Result::created;
    }
    // A failure that tells the record was not stored leaves open what an
    // earlier one of the same left open.
    if (!platform::outcomeUnknown(failure)) {
        ticket.settle(State::failed);
        std::rethrow_exception(failure);
    }
    ticket.settle(State::unknown);
    throwMayHaveStored(failure);
}

QCoro::Task<void> decideOnce(SubmissionRegister &submissions, QString target, QString record,
                             std::function<QCoro::Task<void>()> send)
{
    SubmissionRegister::Ticket ticket = submissions.begin(target, record);
    if (!ticket)
        throw platform::WordedError("the same decision is underway",
                                    platform::Words(u"Diese Entscheidung ist schon unterwegs; die Antwort steht noch "
                                                    u"aus. Es wurde nicht noch einmal gesendet."_qs,
                                                    u"This decision is on its way already and its answer has not "
                                                    u"come yet; it was not sent again."_qs));
    std::exception_ptr failure;
    try {
        co_await send();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        ticket.settle(SubmissionRegister::State::stored);
        co_return;
    }
    ticket.settle(platform::outcomeUnknown(failure) ? SubmissionRegister::State::unknown
                                                    : SubmissionRegister::State::failed);
    std::rethrow_exception(failure);
}

} // namespace halvo_pluggable_ui
