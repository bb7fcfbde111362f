#pragma once

#include "halvo_log/models/caught_error.h"
#include "platform/net/failure_words.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_log_views {

// A new error code: "err_" and seven characters of 0-9 and a-z, each drawn
// uniformly from the secure random source.
QString generateErrorId();

// What the support details of a shown error say.
struct ErrorDetails
{
    QString code;
    QString tag;
    QDateTime time;
    QString message;
    halvo_log::CaughtError error;
    std::optional<QString> stack;
};

// The details text of the error dialog, one item a line, its labels in
// `language` (that of the page that failed).
QString formatDialogDetails(const ErrorDetails &details, platform::Language language);
// The details block of the inline error view (narrower label columns).
QString formatInlineDetails(const ErrorDetails &details, platform::Language language);

} // namespace halvo_log_views
