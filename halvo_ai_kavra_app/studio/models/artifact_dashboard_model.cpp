#include "halvo_ai_kavra_app/studio/models/artifact_dashboard_model.h"

#include "halvo_base/text/count_text.h"
#include "halvo_base/time/timestamps.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace halvo_ai_kavra_app::studio {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace {

[[noreturn]] void dashWrongKind(const char *key, const char *kind)
{
    throw std::runtime_error(std::string("dashboard: \"") + key + "\" is not " + kind);
}

const Json *dashField(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> dashText(const Json &object, const char *key)
{
    const Json *value = dashField(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        dashWrongKind(key, "text");
    return halvo_base::toQString(value->get<std::string>());
}

int dashCount(const Json &object, const char *key)
{
    const Json *value = dashField(object, key);
    if (!value)
        return 0;
    if (!value->is_number())
        dashWrongKind(key, "a number");
    const double number = value->get<double>();
    if (!std::isfinite(number))
        return 0;
    return int(std::clamp(std::trunc(number), -2147483648.0, 2147483647.0));
}

DashNode readDashNode(const Json &object)
{
    DashNode node;
    const std::optional<QString> slug = dashText(object, "slug");
    node.slug = slug.value_or(u"?"_qs);
    node.title = dashText(object, "title").value_or(node.slug);
    node.type = dashText(object, "type").value_or(u"artifact"_qs);
    node.state = dashText(object, "state");
    if (const std::optional<QString> touched = dashText(object, "last_touched"))
        node.lastTouched = halvo_base::parseTimestamp(*touched, halvo_base::ZonelessAs::Local);
    if (const Json *requirements = dashField(object, "requirements")) {
        if (!requirements->is_object())
            dashWrongKind("requirements", "an object");
        node.total = dashCount(*requirements, "total");
        node.met = dashCount(*requirements, "met");
        node.open = dashCount(*requirements, "open");
        node.inProgress = dashCount(*requirements, "in_progress");
        node.blocked = dashCount(*requirements, "blocked");
    }
    if (const Json *top = dashField(object, "top_open")) {
        if (!top->is_array())
            dashWrongKind("top_open", "a list");
        for (const Json &item : *top) {
            if (!item.is_object())
                continue;
            DashOpenItem open;
            open.id = dashText(item, "id").value_or(u"?"_qs);
            open.statement = dashText(item, "statement").value_or(QString());
            open.priority = dashText(item, "priority").value_or(u"P3"_qs);
            dashText(item, "status"); // must be text when there
            node.topOpen.append(open);
        }
    }
    node.iterations = dashCount(object, "iterations_count");
    return node;
}

double dashMetRatio(const DashNode &node)
{
    return node.total == 0 ? 0.0 : double(node.met) / double(node.total);
}

} // namespace

QList<DashNode> readDashboard(const Json &answer, const QString &tenant)
{
    QList<DashNode> nodes;
    if (!answer.is_object())
        throw std::runtime_error("dashboard: the answer is not an object");
    const Json *artifacts = dashField(answer, "artifacts");
    if (!artifacts)
        return nodes;
    if (!artifacts->is_array())
        dashWrongKind("artifacts", "a list");
    for (const Json &element : *artifacts) {
        if (!element.is_object())
            continue;
        if (dashText(element, "tenant") != tenant)
            continue;
        nodes.append(readDashNode(element));
    }
    return nodes;
}

QList<QPair<QString, int>> dashboardByType(const QList<DashNode> &nodes)
{
    QList<QPair<QString, int>> counts;
    for (const DashNode &node : nodes) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto &c) { return c.first == node.type; });
        if (it == counts.end())
            counts.append({node.type, 1});
        else
            ++it->second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return counts;
}

QList<DashNode> dashboardList(const QList<DashNode> &nodes, const QString &type, DashStatusFilter filter,
                              DashSortBy sort)
{
    QList<DashNode> out;
    for (const DashNode &node : nodes) {
        if (node.type != type)
            continue;
        const bool passes = filter == DashStatusFilter::all
                            || (filter == DashStatusFilter::hasOpen && node.open > 0)
                            || (filter == DashStatusFilter::inProgress && node.inProgress > 0)
                            || (filter == DashStatusFilter::done && node.total > 0 && node.open == 0);
        if (passes)
            out.append(node);
    }
    const QDateTime epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    switch (sort) {
    case DashSortBy::lastTouched:
        std::stable_sort(out.begin(), out.end(), [&](const DashNode &a, const DashNode &b) {
            return a.lastTouched.value_or(epoch) > b.lastTouched.value_or(epoch);
        });
        break;
    case DashSortBy::openCount:
        std::stable_sort(out.begin(), out.end(), [](const DashNode &a, const DashNode &b) { return a.open > b.open; });
        break;
    case DashSortBy::metPct:
        std::stable_sort(out.begin(), out.end(),
                         [](const DashNode &a, const DashNode &b) { return dashMetRatio(a) > dashMetRatio(b); });
        break;
    case DashSortBy::title:
        std::stable_sort(out.begin(), out.end(), [](const DashNode &a, const DashNode &b) {
            return a.title.toLower().compare(b.title.toLower(), Qt::CaseSensitive) < 0;
        });
        break;
    }
    return out;
}

QString artifactTypeLabel(const QString &type)
{
    static const QHash<QString, QString> labels{
        {u"composite-app"_qs, u"Composite Apps"_qs}, {u"code-repo"_qs, u"Code Repos"_qs},
        {u"concept"_qs, u"Concepts"_qs},             {u"funnel"_qs, u"Funnels"_qs},
        {u"contract"_qs, u"Contracts"_qs},           {u"output"_qs, u"Outputs"_qs},
        {u"tenant"_qs, u"Tenant Roots"_qs},          {u"artifact"_qs, u"Artifacts (untyped)"_qs},
    };
    if (const auto it = labels.find(type); it != labels.end())
        return *it;
    static const QRegularExpression separators(u"[-_ ]"_qs);
    QStringList parts = type.split(separators);
    for (QString &part : parts) {
        if (!part.isEmpty())
            part[0] = part.at(0).toUpper();
    }
    return parts.join(u' ');
}

MaterialIcon artifactTypeIcon(const QString &type)
{
    if (type == u"composite-app")
        return MaterialIcon("apps");
    if (type == u"code-repo")
        return MaterialIcon("code");
    if (type == u"concept")
        return MaterialIcon("lightbulb");
    if (type == u"funnel")
        return MaterialIcon("filter_alt");
    if (type == u"contract")
        return MaterialIcon("description");
    if (type == u"output")
        return MaterialIcon("inventory_2");
    if (type == u"tenant")
        return MaterialIcon("account_balance");
    return MaterialIcon("category");
}

quint32 dashPriorityColor(const QString &priority)
{
    const QString p = priority.toUpper();
    if (p == u"P0")
        return 0xFFD32F2F;
    if (p == u"P1")
        return 0xFFEF6C00;
    if (p == u"P2")
        return 0xFF1976D2;
    return 0xFF757575;
}

quint32 dashStateColor(const QString &state)
{
    const QString s = state.toLower();
    if (s == u"active" || s == u"live" || s == u"shipped" || s == u"done")
        return 0xFF388E3C;
    if (s == u"in_progress" || s == u"building")
        return 0xFF1976D2;
    if (s == u"blocked")
        return 0xFFD32F2F;
    if (s == u"paused" || s == u"draft" || s == u"proposed")
        return 0xFFEF6C00;
    return 0xFF757575;
}

QString dashRelativeTime(const QDateTime &time, const QDateTime &now)
{
    const qint64 micros = time.msecsTo(now) * 1000;
    const qint64 minutes = micros / 60000000;
    const qint64 hours = micros / 3600000000LL;
    const qint64 days = micros / 86400000000LL;
    if (minutes < 1)
        return u"gerade eben"_qs;
    if (minutes < 60)
        return u"vor %1 min"_qs.arg(minutes);
    if (hours < 24)
        return u"vor %1 h"_qs.arg(hours);
    if (days < 30)
        return u"vor %1 d"_qs.arg(days);
    if (days >= 365)
        return u"vor %1 j"_qs.arg(days / 365);
    return u"vor %1 mon"_qs.arg(days / 30);
}

int dashboardColumns(int windowWidth)
{
    if (windowWidth >= 900)
        return 4;
    if (windowWidth >= 600)
        return 3;
    return 2;
}

QString artifactCountText(int count)
{
    return halvo_base::countText(count, u"Artifact", u"Artifacts");
}

} // namespace halvo_ai_kavra_app::studio
