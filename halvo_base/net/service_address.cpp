#include "halvo_base/net/service_address.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace halvo_base {

namespace {

// A scheme and ":" at the start; group 1 is the scheme.
const QRegularExpression &schemeColon()
{
    static const QRegularExpression pattern(uR"(^([A-Za-z][A-Za-z0-9+.\-]*):)"_qs);
    return pattern;
}

// "scheme://" at the start; group 1 is the scheme.
const QRegularExpression &schemePrefix()
{
    static const QRegularExpression pattern(uR"(^([A-Za-z][A-Za-z0-9+.\-]*)://)"_qs);
    return pattern;
}

// What stands after "host:" when it is a port: digits, then the end or the path.
const QRegularExpression &portThenRest()
{
    static const QRegularExpression pattern(uR"(^\d+(?:[/?#]|$))"_qs);
    return pattern;
}

bool isWebScheme(const QString &name)
{
    return name.compare(u"http"_qs, Qt::CaseInsensitive) == 0 || name.compare(u"https"_qs, Qt::CaseInsensitive) == 0;
}

TypedAddress refused(QString error)
{
    return TypedAddress{std::nullopt, std::move(error)};
}

// An http or https address whose host is missing or a scheme's name.
bool hasImproperHost(const QUrl &url)
{
    return isWebScheme(url.scheme()) && (url.host().isEmpty() || isWebScheme(url.host()));
}

} // namespace

TypedAddress checkTypedAddress(const QString &text, TypedAddressKind kind)
{
    QString url = text.trimmed();
    if (url.isEmpty())
        return refused(u"Enter an address."_qs);
    if (kind == TypedAddressKind::Service && (url.contains(u'?') || url.contains(u'#')))
        return refused(u"A server address cannot carry \"?\" or \"#\"."_qs);
    const QRegularExpressionMatch scheme = schemeColon().match(url);
    const bool slashes = scheme.hasMatch() && QStringView(url).mid(scheme.capturedEnd()).startsWith(u"//");
    if (slashes) {
        const QString name = scheme.captured(1);
        if (!isWebScheme(name))
            return refused(u"Only http:// and https:// addresses can be used."_qs);
        url.replace(0, name.size(), name.toLower());
    } else if (scheme.hasMatch() && !portThenRest().match(url.mid(scheme.capturedEnd())).hasMatch()) {
        // "name:" not followed by a port: a scheme, written wrong or not ours.
        if (isWebScheme(scheme.captured(1)))
            return refused(u"After \"%1\" write \"://\", as in %2://example.org."_qs.arg(scheme.captured(1),
                                                                                          scheme.captured(1).toLower()));
        return refused(u"Only http:// and https:// addresses can be used."_qs);
    } else {
        url.prepend(u"https://"_qs);
    }
    if (kind == TypedAddressKind::Service) {
        while (url.endsWith(u'/'))
            url.chop(1);
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return refused(u"The address names no host."_qs);
    if (isWebScheme(parsed.host()))
        return refused(u"\"%1\" is a scheme, not a host: write %2://example.org."_qs.arg(parsed.host(),
                                                                                         parsed.host().toLower()));
    // "https://vault.example.com@evil.example" reads as one host and goes to
    // another: what stands before "@" is a user name (and password).
    // Read from the text itself: the parsed address drops an empty one
    // ("@evil.example"). The authority ends at the path, the query or the
    // fragment: an "@" in those ("?invite=anna@example.org") is no user part.
    const QStringView afterScheme = QStringView(url).mid(url.indexOf(u"://"_qs) + 3);
    qsizetype authorityEnd = 0;
    while (authorityEnd < afterScheme.size() && !QStringView(u"/?#").contains(afterScheme[authorityEnd]))
        ++authorityEnd;
    const QStringView authority = afterScheme.left(authorityEnd);
    if (authority.contains(u'@'))
        return refused(u"An address cannot carry a user name or password before \"@\": this one would go "
                       "to the server %1."_qs.arg(parsed.host()));
    return TypedAddress{url, {}};
}

std::optional<QString> normalizeTypedServiceAddress(const QString &text)
{
    return checkTypedAddress(text, TypedAddressKind::Service).address;
}

bool isPlainHttpAddress(const QString &address)
{
    const QRegularExpressionMatch scheme = schemePrefix().match(address.trimmed());
    return scheme.hasMatch() && scheme.captured(1).compare(u"http"_qs, Qt::CaseInsensitive) == 0;
}

bool isSafeServiceAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    if (hasImproperHost(url))
        return false;
    if (url.scheme().compare(u"http"_qs, Qt::CaseInsensitive) != 0)
        return true;
    const QString host = url.host();
    return host.compare(u"localhost"_qs, Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

std::optional<QString> credentialAddressRefusal(const QString &address, bool allowInsecureHttp, const QString &what)
{
    if (hasImproperHost(QUrl(address.trimmed())))
        return u"The address %1 names no proper host: %2 is not sent there."_qs.arg(address, what);
    if (!allowInsecureHttp && !isSafeServiceAddress(address))
        return u"The address %1 is not https: %2 would cross the network unencrypted. This installation allows "
               "plain http only to this computer (allow_insecure_http)."_qs.arg(address, what);
    return std::nullopt;
}

} // namespace halvo_base
