#pragma once

#include <QString>

#include <optional>

namespace halvo_base {

// A service address as a user types it: trimmed, "https://" put in front
// when it names no scheme, the scheme ("HTTP", "Https") in lower case and
// trailing slashes dropped. None when it is empty, names another scheme or
// no host, or carries a query or fragment ("?", "#"): paths are appended to
// the address, and behind a "?" or "#" every request's path would be lost.
std::optional<QString> normalizeTypedServiceAddress(const QString &text);

// Whether the address is plain http, whatever the case of its scheme.
bool isPlainHttpAddress(const QString &address);

// Whether credentials may go to the address without the installation's
// leave: https anywhere, plain http only to this computer.
bool isSafeServiceAddress(const QString &address);

} // namespace halvo_base
