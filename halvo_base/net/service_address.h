#pragma once

#include <QString>

#include <optional>

namespace halvo_base {

// What a typed address is for: a service's base address, to which request
// paths are appended, or a web page to open.
enum class TypedAddressKind
{
    Service,
    Page,
};

// A typed address made whole, or why it is refused.
struct TypedAddress
{
    std::optional<QString> address;
    // Why the text is no address (for the user); empty when it is one.
    QString error;
};

// The one reading of an address as a user types it: trimmed, "https://" put
// in front when it names no scheme, the scheme ("HTTP", "Https") in lower
// case. Refused: an empty text, another scheme ("ftp://", "javascript:"), a
// scheme whose separator is not "://" ("https:/host", "https:host",
// "https//host": the scheme would become a host named "https"), a host that
// is a scheme's name, no host. A service address also loses its trailing
// slashes and is refused with a query or fragment ("?", "#"): paths are
// appended to it, and behind a "?" or "#" every request's path would be
// lost. A page keeps both. Either is refused with a user part ("user@",
// "user:password@"): "https://vault.example.com@evil.example" names the
// host evil.example.
TypedAddress checkTypedAddress(const QString &text, TypedAddressKind kind);

// checkTypedAddress(text, Service).address.
std::optional<QString> normalizeTypedServiceAddress(const QString &text);

// Whether the address is plain http, whatever the case of its scheme.
bool isPlainHttpAddress(const QString &address);

// Whether credentials may go to the address without the installation's
// leave: https anywhere, plain http only to this computer; never an http or
// https address without a host or whose host is a scheme's name.
bool isSafeServiceAddress(const QString &address);

// Why the credentials named by `what` ("the log key") may not go to
// `address`, or nothing when they may: an http or https address without a
// proper host never, plain http beyond this computer only when the
// installation allows it (allow_insecure_http).
std::optional<QString> credentialAddressRefusal(const QString &address, bool allowInsecureHttp, const QString &what);

} // namespace halvo_base
