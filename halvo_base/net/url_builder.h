#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace halvo_base {

using QueryItems = QList<QPair<QString, QString>>;

// Percent-encodes one path segment: everything but the unreserved characters
// (letters, digits, "-", ".", "_", "~") is encoded, so "/", "?", "#" and "%"
// cannot change the path. "." and ".." segments are encoded as well.
QString encodePathSegment(const QString &segment);
// Encodes a relative file path segment by segment, keeping the "/" between them.
QString encodePathSegments(const QString &path);
// How a space in a query key or value is written: "%20", or "+" as HTML
// forms do. Everything else outside the unreserved characters is
// percent-encoded either way, "+" included.
enum class QueryEncoding { Percent, Form };

// Encodes query items in their order ("a=1&b=x%20y", or "b=x+y" as a form).
QString encodeQuery(const QueryItems &items, QueryEncoding encoding = QueryEncoding::Percent);

// Base address without trailing slashes, then the (already encoded) path,
// then the query only when it is not empty. QUrl turns an encoded dot back
// into a dot, so a path with a "." or ".." segment cannot be sent as it
// stands: it gives an invalid (empty) URL instead of another resource.
QUrl buildUrl(const QString &baseUrl, const QString &encodedPath, const QueryItems &query = {},
              QueryEncoding encoding = QueryEncoding::Percent);
QString trimTrailingSlashes(const QString &baseUrl);
// Whether the address is http or https with a host: the only ones fetched.
bool isWebUrl(const QUrl &url);

} // namespace halvo_base
