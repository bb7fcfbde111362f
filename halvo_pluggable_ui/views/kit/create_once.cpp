#include "halvo_pluggable_ui/views/kit/create_once.h"

#include "platform/net/failure_words.h"

#include <exception>
#include <stdexcept>

namespace halvo_pluggable_ui {

namespace {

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

} // namespace

QCoro::Task<CreateOnce::Result> CreateOnce::run(QString sent, Find find, Create create)
{
    const std::shared_ptr<std::optional<Unknown>> unknown = m_unknown;
    const bool lookFirst = *unknown && (*unknown)->sent == sent && find;
    const QDateTime startedAt = lookFirst ? (*unknown)->sentAt : QDateTime::currentDateTimeUtc();
    std::exception_ptr failure;
    try {
        if (lookFirst && co_await find(startedAt)) {
            unknown->reset();
            co_return Result::foundStored;
        }
        co_await create();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        unknown->reset();
        co_return Result::created;
    }
    // A failure that tells the record was not stored leaves open what an
    // earlier one of the same left open.
    if (!platform::outcomeUnknown(failure))
        std::rethrow_exception(failure);
    *unknown = Unknown{sent, startedAt};
    throwMayHaveStored(failure);
}

} // namespace halvo_pluggable_ui
