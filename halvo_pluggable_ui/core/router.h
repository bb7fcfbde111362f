#pragma once

#include "halvo_pluggable_ui/plugins/build_context.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace halvo_pluggable_ui {

struct RouteMatch;

// Builds the page of a matched route: a new widget owned by the caller.
using RoutePageBuilder = std::function<QWidget *(const BuildContext &, const RouteMatch &)>;

// One route of the application's route tree. A top-level path is absolute
// ("/", "/machines"); a nested path is relative to its parent
// ("details/:id"). A segment ":name" takes any one segment as the path
// parameter `name`.
struct Route
{
    QString path;
    QString name;
    RoutePageBuilder builder;
    QList<Route> routes;
};

// A location split into its decoded path and query parameters.
struct RouteLocation
{
    QString path; // "/" when the location has none
    QMap<QString, QString> queryParameters;

    static RouteLocation parse(const QString &location);
};

// Percent-encodes text as one URI component: only letters, digits and
// -_.!~*'() stay as they are ("/a b" gives "%2Fa%20b").
QString encodeUriComponent(const QString &text);

// The routes a location matched, from the top-level route down.
struct RouteMatch
{
    QString location;
    QString path;
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
    QList<Route> chain;
    // The location of each route of the chain, parameters filled in; the
    // last one is the matched path itself.
    QStringList chainLocations;
    bool inShell = false; // matched among the shell's routes

    const Route &route() const { return chain.last(); }
};

// The application's router: a stack of locations over a fixed route tree.
// The top-level routes are tried first, then the routes shown inside the
// shell; the first route whose pattern fits the whole path wins. Each entry
// of the stack has a page key of its own, so that a page is kept while its
// entry stays on the stack and built anew for a new entry. UI thread only.
class Router : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QString location;
        quint64 pageKey = 0;
    };

    Router(QList<Route> routes, QList<Route> shellRoutes, const QString &initialLocation,
           QObject *parent = nullptr);

    QString location() const { return m_stack.last().location; }
    // The decoded path of the current location, without its query.
    QString path() const;
    QMap<QString, QString> queryParameters() const;
    quint64 pageKey() const { return m_stack.last().pageKey; }
    const QList<Entry> &stack() const { return m_stack; }

    // What the current location matches; nothing when no route fits.
    std::optional<RouteMatch> currentMatch() const { return match(location()); }
    std::optional<RouteMatch> match(const QString &location) const;

    // Replaces the whole stack with the location. Going to the current
    // location of a one-entry stack changes nothing.
    void go(const QString &location);
    // Puts the location on top of the stack, with a page of its own.
    void push(const QString &location);
    // Whether pop() goes anywhere: a pushed entry, or a nested route whose
    // parent route can be shown.
    bool canPop() const;
    // Drops the top entry; on a single entry of a nested route, replaces it
    // with the parent route's location. Nothing when canPop() is false.
    void pop();

    // Asked before a change of location drops entries of the stack (go, pop;
    // a push drops none): gets the page keys of the entries that go and the
    // change itself, and returns true where it holds the change back. The
    // change, run later, does nothing once the stack has moved on meanwhile.
    using LeaveGuard = std::function<bool(const QList<quint64> &dropped, std::function<void()> change)>;
    void setLeaveGuard(LeaveGuard guard) { m_leaveGuard = std::move(guard); }

signals:
    void locationChanged();

private:
    Entry newEntry(const QString &location);
    // Puts `next` in the place of the stack, through the leave guard.
    void replaceStack(QList<Entry> next);

    QList<Route> m_routes;
    QList<Route> m_shellRoutes;
    QList<Entry> m_stack;
    quint64 m_nextKey = 1;
    LeaveGuard m_leaveGuard;
};

} // namespace halvo_pluggable_ui
