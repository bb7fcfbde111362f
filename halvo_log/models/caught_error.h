#pragma once

#include <QString>

#include <exception>

namespace halvo_log {

// A caught error as reports and error views show it: the name of its type
// ("std::runtime_error", "kavra_admin::KavraApiException") and its text.
struct CaughtError
{
    QString type;
    QString text;

    static CaughtError fromException(const std::exception &error);
    // Any exception, also one not derived from std::exception.
    static CaughtError fromExceptionPtr(const std::exception_ptr &error);
    // The exception being handled; call inside a catch block.
    static CaughtError current();
};

// The text of an exception (its what()), as reports and messages show it.
QString errorText(const std::exception &error);

} // namespace halvo_log
