/*
 * Collects the page, dialog and submission ways that declaration objects register from their
 * constructors, and hands them out as lists. The three kinds have separate vectors, filled in
 * construction order. The list functions return copies, so a way declared later shows up only in
 * the next call.
 */
#include "halvo_pluggable_ui/core/page_ways.h"

#include <vector>

namespace halvo_pluggable_ui {

namespace {

// Made on first use: declarations run while the library loads, in any order.
std::vector<PageWay> &declaredWays()
{
    static std::vector<PageWay> ways;
    return ways;
}

std::vector<DialogWay> &declaredDialogWays()
{
    static std::vector<DialogWay> ways;
    return ways;
}

std::vector<const char *> &declaredSubmissionWays()
{
    static std::vector<const char *> ways;
    return ways;
}

} // namespace

SubmissionWayDeclaration::SubmissionWayDeclaration(const char *name)
{
    // Stores the pointer, not the text, so name must stay valid for as long as submissionWays()
    // may be called.
    declaredSubmissionWays().push_back(name);
}

QStringList submissionWays()
{
    QStringList ways;
    for (const char *name : declaredSubmissionWays())
        ways << QString::fromUtf8(name);
    return ways;
}

PageWayDeclaration::PageWayDeclaration(const PageWay &way)
{
    declaredWays().push_back(way);
}

DialogWayDeclaration::DialogWayDeclaration(const DialogWay &way)
{
    declaredDialogWays().push_back(way);
}

QList<DialogWay> dialogWays()
{
    const std::vector<DialogWay> &ways = declaredDialogWays();
    return QList<DialogWay>(ways.begin(), ways.end());
}

QList<PageWay> pageWays()
{
    const std::vector<PageWay> &ways = declaredWays();
    return QList<PageWay>(ways.begin(), ways.end());
}

QStringList pageWaySteps(const PageWay &way)
{
    QStringList steps;
    // The separator includes its spaces: "Menu / Open" gives two steps, "Menu/Open" stays one.
    for (const QString &step : QString::fromUtf8(way.steps).split(u" / "_qs, Qt::SkipEmptyParts))
        steps << step.trimmed();
    return steps;
}

QString pageWayName(const PageWay &way)
{
    const QStringList steps = pageWaySteps(way);
    // Only the last step is named: page "Settings", from "Home", steps "Menu / Open" gives
    // "Settings from Home by Open".
    return QString::fromUtf8(way.page) + u" from "_qs + QString::fromUtf8(way.from) + u" by "_qs
           + (steps.isEmpty() ? QString() : steps.last());
}

} // namespace halvo_pluggable_ui
