/*
 * Turns exceptions into CaughtError values and those values into the text a view shows.
 * fromExceptionPtr rethrows its pointer so that current can inspect the exception, and current and
 * fromException both hand a std::exception to caught, which reads type, text and words in one
 * place. Anything else that was thrown still gets its type name, with a fixed text and the general
 * words.
 */
#include "halvo_log/models/caught_error.h"

#include "platform/net/failure_words.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace halvo_log {
namespace {

QString demangledName(const std::type_info *type)
{
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it is released with std::free. If
    // demangling fails, the raw name is used.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

} // namespace

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

namespace {

CaughtError caught(QString type, const std::exception &error)
{
    // The pointer form of dynamic_cast gives null for other error types, which leaves
    // outcomeUnknown false.
    const auto *worded = dynamic_cast<const platform::WordedFailure *>(&error);
    return {std::move(type), errorText(error), platform::wordsOf(error), worded && worded->outcomeUnknown()};
}

} // namespace

QString CaughtError::shownWords(platform::Language language) const
{
    return (words.isEmpty() ? platform::generalFailureWords() : words).in(language);
}

QString failureMessage(const QString &what, const CaughtError &error, platform::Language language)
{
    const QString words = error.shownWords(language);
    if (what.isEmpty())
        return words;
    return what + u'\n' + words;
}

CaughtError CaughtError::fromException(const std::exception &error)
{
    return caught(demangledName(&typeid(error)), error);
}

CaughtError CaughtError::fromExceptionPtr(const std::exception_ptr &error)
{
    if (!error)
        return {QStringLiteral("unknown"), QStringLiteral("no exception")};
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return current();
    }
}

CaughtError CaughtError::current()
{
    // A bare throw with no active exception would call std::terminate.
    if (!std::current_exception())
        return {QStringLiteral("unknown"), QStringLiteral("no exception")};
    const std::type_info *type = abi::__cxa_current_exception_type();
    try {
        throw;
    } catch (const std::exception &error) {
        return caught(demangledName(type), error);
    } catch (...) {
        return {demangledName(type), QStringLiteral("unknown exception"), platform::generalFailureWords()};
    }
}

} // namespace halvo_log
