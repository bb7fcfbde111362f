#pragma once

#include "halvo_base/json/json_reader.h"

#include <QString>

#include <functional>
#include <optional>

namespace halvo_feedback {

// The overlay's configuration, built by the application. Immutable once
// handed over; the overlay keeps the one present when it first starts.
struct HalvoFeedbackConfig
{
    // The feedback service's base address, without trailing slash.
    QString serviceUrl;
    // Sent as "app_id" in the sign-in requests.
    QString appId;
    // Feature switches; all on in this application.
    bool enableShortcut = true;
    bool enableTriggerDot = true;
    bool enableAnnotation = true;
    bool enableReview = true;
    // The application's current sign-in token; nothing (or an empty text)
    // while nobody is signed in.
    std::function<std::optional<QString>()> halvoAuthTokenProvider;
    // Receives the sign-in events: source, event, message, extra values.
    std::function<void(const QString &, const QString &, const QString &, const halvo_base::Json &)> log;
};

} // namespace halvo_feedback
