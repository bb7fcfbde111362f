/*
 * Turns location strings into chains of matched routes and keeps the stack of locations shown.
 * Matching works on separately decoded path segments and descends the route tree depth first,
 * trying siblings in order. Changes that remove entries (go, pop) pass through replaceStack, which
 * consults the leave guard; push appends directly. Page keys tell entries apart even where their
 * locations are equal.
 */
#include "halvo_pluggable_ui/core/router.h"

#include <QPointer>

#include <QUrl>
#include <QUrlQuery>

namespace halvo_pluggable_ui {

namespace {

QString normalized(const QString &location)
{
    // Every stored location starts with a slash: "" becomes "/", and "machines" becomes
    // "/machines".
    if (location.isEmpty())
        return u"/"_qs;
    return location.startsWith(u'/') ? location : u"/"_qs + location;
}

QUrl urlOf(const QString &location)
{
    return QUrl(normalized(location), QUrl::TolerantMode);
}

// The path's segments, each decoded on its own so that an encoded "/"
// stays inside its segment.
QStringList decodedSegments(const QUrl &url)
{
    QStringList segments;
    const QString encoded = url.path(QUrl::FullyEncoded);
    for (const QString &part : encoded.split(u'/', Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(part.toUtf8()));
    return segments;
}

QStringList patternSegments(const QString &path)
{
    // "/" gives no segments, so such a route takes nothing from the path and its nested routes are
    // matched against all of it.
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Fills `match` with the chain below (and including) one of `routes` that
// takes all of `segments` from `from` on; `base` is the location of the
// parent route.
bool matchRoutes(const QList<Route> &routes, const QStringList &segments, qsizetype from, const QString &base,
                 RouteMatch &match)
{
    for (const Route &route : routes) {
        const QStringList pattern = patternSegments(route.path);
        if (from + pattern.size() > segments.size())
            continue;
        QMap<QString, QString> parameters;
        QStringList taken;
        bool fits = true;
        for (qsizetype i = 0; i < pattern.size() && fits; ++i) {
            const QString &want = pattern.at(i);
            const QString &have = segments.at(from + i);
            // A lone ":" is no parameter and is compared as literal text.
            if (want.startsWith(u':') && want.size() > 1 && !have.isEmpty())
                parameters.insert(want.mid(1), have);
            else
                fits = want == have;
            // Encoded again because the segment was decoded: a parameter "a/b" has to go back as
            // "a%2Fb", or the location would parse into one segment more.
            taken.append(QString::fromUtf8(QUrl::toPercentEncoding(have)));
        }
        if (!fits)
            continue;
        const QString here = base == u"/"_qs ? u"/"_qs + taken.join(u'/') : base + u'/' + taken.join(u'/');
        // A nested route with an empty path adds nothing but a slash: below "/machines" it gives
        // "/machines/", cut back to "/machines". The root's single "/" stays.
        const QString location = here.size() > 1 && here.endsWith(u'/') ? here.chopped(1) : here;
        const qsizetype next = from + pattern.size();
        // Works on a copy, so a branch that fails deeper down leaves `match` untouched for the
        // next sibling.
        RouteMatch candidate = match;
        candidate.chain.append(route);
        candidate.chainLocations.append(location);
        candidate.pathParameters.insert(parameters);
        // A route that takes only part of the path counts only if its nested routes take the rest.
        // For "/machines/details/7", "/machines" takes one segment and its child "details/:id" the
        // other two, giving the locations "/machines" and "/machines/details/7".
        if (next == segments.size() || matchRoutes(route.routes, segments, next, location, candidate)) {
            match = std::move(candidate);
            return true;
        }
    }
    return false;
}

} // namespace

QString encodeUriComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

RouteLocation RouteLocation::parse(const QString &location)
{
    const QUrl url = urlOf(location);
    RouteLocation parsed;
    parsed.path = url.path(QUrl::FullyDecoded);
    if (parsed.path.isEmpty())
        parsed.path = u"/"_qs;
    const QUrlQuery query(url);
    // Of a repeated key the last value stays: "?a=1&a=2" gives a = 2.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        parsed.queryParameters.insert(key, value);
    return parsed;
}

Router::Router(QList<Route> routes, QList<Route> shellRoutes, const QString &initialLocation, QObject *parent)
    : QObject(parent)
    , m_routes(std::move(routes))
    , m_shellRoutes(std::move(shellRoutes))
{
    // The stack is never empty from here on; location() and pageKey() read its last entry
    // unchecked.
    m_stack.append(newEntry(initialLocation));
}

QString Router::path() const
{
    return RouteLocation::parse(location()).path;
}

QMap<QString, QString> Router::queryParameters() const
{
    return RouteLocation::parse(location()).queryParameters;
}

std::optional<RouteMatch> Router::match(const QString &location) const
{
    const QUrl url = urlOf(location);
    const QStringList segments = decodedSegments(url);
    const RouteLocation parsed = RouteLocation::parse(location);
    RouteMatch match;
    match.location = normalized(location);
    match.path = parsed.path;
    match.queryParameters = parsed.queryParameters;
    if (matchRoutes(m_routes, segments, 0, u"/"_qs, match))
        return match;
    // The failed search left the chain and parameters empty, so the same match serves for the
    // shell's routes.
    match.inShell = true;
    if (matchRoutes(m_shellRoutes, segments, 0, u"/"_qs, match))
        return match;
    return std::nullopt;
}

Router::Entry Router::newEntry(const QString &location)
{
    // Keys only count up and are not reused, so pushing the same location twice gives two pages.
    return Entry{normalized(location), m_nextKey++};
}

void Router::go(const QString &location)
{
    const QString target = normalized(location);
    if (m_stack.size() == 1 && m_stack.last().location == target)
        return;
    replaceStack({newEntry(target)});
}

void Router::push(const QString &location)
{
    m_stack.append(newEntry(location));
    emit locationChanged();
}

bool Router::canPop() const
{
    if (m_stack.size() > 1)
        return true;
    const auto current = currentMatch();
    return current && current->chain.size() > 1;
}

void Router::pop()
{
    if (m_stack.size() > 1) {
        replaceStack(m_stack.mid(0, m_stack.size() - 1));
        return;
    }
    const auto current = currentMatch();
    if (!current || current->chain.size() < 2)
        return;
    // The second to last location is the parent's, without the query:
    // "/machines/details/7?tab=log" goes to "/machines". It gets a new key, so the parent's page
    // is built anew.
    replaceStack({newEntry(current->chainLocations.at(current->chainLocations.size() - 2))});
}

void Router::replaceStack(QList<Entry> next)
{
    const auto keysOf = [](const QList<Entry> &entries) {
        QList<quint64> keys;
        for (const Entry &entry : entries)
            keys.append(entry.pageKey);
        return keys;
    };
    const QList<quint64> before = keysOf(m_stack);
    const QList<quint64> after = keysOf(next);
    QList<quint64> dropped;
    // The entry on top first: its page is the one shown.
    for (auto it = before.crbegin(); it != before.crend(); ++it) {
        // With keys 1, 2, 3 on the stack, a pop drops 3, while go drops 3, 2, 1.
        if (!after.contains(*it))
            dropped.append(*it);
    }
    // The guard may keep this change and run it later, so it holds its own copy of the next stack
    // and checks that the router still exists and its keys are the same. Running it twice is
    // harmless, since the first run alters the keys.
    auto change = [self = QPointer<Router>(this), before, keysOf, next = std::move(next)] {
        if (!self || keysOf(self->m_stack) != before)
            return;
        self->m_stack = next;
        emit self->locationChanged();
    };
    if (!dropped.isEmpty() && m_leaveGuard && m_leaveGuard(dropped, change))
        return;
    change();
}

} // namespace halvo_pluggable_ui
