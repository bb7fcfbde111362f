#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <chrono>

namespace halvo_pluggable_ui {

// Who wrote a text bubble, from its metadata "sender" and "model": "Du" for
// the operator (unless a sender other than "operator" is named), "Agent"
// without a sender, "Concierge" for the coordination agent, the worker name
// without its "worker-" prefix, then " · <model>" when a model is named.
QString senderLabel(bool isUser, const halvo_base::Json &metadata);

// The screen an operator message was sent from, from the route in its UI
// context ("route", else the context's own "currentRoute"): empty for none
// and for the screen agent, fixed names for the main screens, else the last
// path segment in title case ("/active-workstreams" → "Active Workstreams").
QString originLabelFor(const halvo_base::Json &context);

// "Mo 14.12. 09:05": German weekday, day, month and 24-hour time, local time.
QString formatStamp(const QDateTime &time);

// "<stamp> — <sender>", and " · via <origin>" when an origin is given.
QString bubbleCaption(const QDateTime &time, const QString &sender, const QString &origin);

// Running time as minutes (not wrapped at 60) and two-digit seconds: "0:42",
// "75:00". Negative spans count as zero.
QString formatElapsed(qint64 seconds);

// After this long without a delivery mark an operator message is flagged.
inline constexpr std::chrono::seconds deliveryWarningAfter{30};

enum class DeliveryReceiptState { Delivered, Waiting, Overdue };

DeliveryReceiptState deliveryReceiptState(const QDateTime &timestamp, bool delivered, const QDateTime &now);
// How long until a waiting message becomes overdue; zero or less when it
// already is.
qint64 msecsUntilDeliveryWarning(const QDateTime &timestamp, const QDateTime &now);

// The start of a progress bubble: its metadata "started_at" when that is a
// time text, else the message time stamp.
QDateTime workingStartedAt(const halvo_base::Json &metadata, const QDateTime &timestamp);

} // namespace halvo_pluggable_ui
