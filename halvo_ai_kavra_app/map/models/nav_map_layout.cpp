#include "halvo_ai_kavra_app/map/models/nav_map_layout.h"

#include <QHash>
#include <QSet>

namespace halvo_ai_kavra_app::map {

QPointF worldToCanvas(double lon, double lat)
{
    return {(lon + 180.0) * kPixelsPerDegree, (90.0 - lat) * kPixelsPerDegree};
}

QPointF canvasToWorld(QPointF canvas)
{
    return {canvas.x() / kPixelsPerDegree - 180.0, 90.0 - canvas.y() / kPixelsPerDegree};
}

Argb parseHex(const std::optional<QString> &text, Argb fallback)
{
    if (!text)
        return fallback;
    QString rest = *text;
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest.remove(hash, 1);
    rest = rest.trimmed();
    if (rest.size() == 6)
        rest.prepend(u"FF"_qs);
    bool ok = false;
    const qulonglong value = rest.toULongLong(&ok, 16);
    if (!ok || rest.isEmpty())
        return fallback;
    return Argb(value & 0xFFFFFFFFull);
}

QString hexColor(Argb color)
{
    return u"#"_qs + QString::number(color & 0xFFFFFFu, 16).rightJustified(6, u'0');
}

namespace {

struct EntityStyle
{
    const char16_t *accent;
    const char16_t *icon;
};

const QHash<QString, EntityStyle> &entityStyles()
{
    static const QHash<QString, EntityStyle> table{
        {u"artifact"_qs, {u"#7B1FA2", u"widgets"}},
        {u"goal"_qs, {u"#388E3C", u"flag"}},
        {u"requirement"_qs, {u"#303F9F", u"rule"}},
        {u"feature"_qs, {u"#00796B", u"star"}},
        {u"capability"_qs, {u"#1976D2", u"bolt"}},
        {u"initiative"_qs, {u"#E65100", u"rocket_launch"}},
        {u"strategic-theme"_qs, {u"#C2185B", u"category"}},
        {u"concept"_qs, {u"#FF8F00", u"lightbulb"}},
        {u"plan"_qs, {u"#6D4C41", u"map"}},
        {u"work-item"_qs, {u"#00838F", u"task_alt"}},
        {u"iteration"_qs, {u"#5E35B1", u"loop"}},
    };
    return table;
}

} // namespace

Argb entityAccent(const QString &type)
{
    const auto it = entityStyles().constFind(type);
    return it == entityStyles().constEnd() ? 0xFF5B6B7Bu : parseHex(QString::fromUtf16(it->accent), 0xFF5B6B7Bu);
}

QString entityIconName(const QString &type)
{
    const auto it = entityStyles().constFind(type);
    return it == entityStyles().constEnd() ? u"widgets"_qs : QString::fromUtf16(it->icon);
}

Argb priorityColor(const QString &priority)
{
    const QString upper = priority.toUpper();
    if (upper == u"P1")
        return 0xFFD32F2Fu;
    if (upper == u"P2")
        return 0xFFF57C00u;
    if (upper == u"P3")
        return 0xFF1976D2u;
    return 0xFF757575u;
}

CardIcon iconFor(const std::optional<QString> &name)
{
    static const QSet<QString> known{
        u"grid_view"_qs, u"notifications_active"_qs, u"play_circle"_qs, u"bug_report"_qs, u"hub"_qs,
        u"menu_book"_qs, u"dns"_qs, u"admin_panel_settings"_qs, u"shield"_qs, u"security"_qs, u"lock"_qs,
        u"vpn_key"_qs, u"code"_qs, u"terminal"_qs, u"cloud"_qs, u"storage"_qs, u"api"_qs, u"science"_qs,
        u"rocket_launch"_qs, u"dashboard"_qs, u"chat"_qs, u"description"_qs, u"folder"_qs, u"flag"_qs,
        u"rule"_qs, u"star"_qs, u"bolt"_qs, u"category"_qs, u"lightbulb"_qs, u"map"_qs, u"task_alt"_qs,
        u"loop"_qs, u"inventory_2"_qs, u"whatshot"_qs};
    if (name && *name == u"widgets")
        return {u"now_widgets"_qs, false};
    if (name && known.contains(*name))
        return {*name, false};
    return {u"now_widgets"_qs, true};
}

double cardWidth(const Json &properties)
{
    const auto it = properties.find("cardW");
    return (it != properties.end() && it->is_number()) ? it->get<double>() : kDefaultCardW;
}

double cardHeight(const Json &properties)
{
    const auto it = properties.find("cardH");
    return (it != properties.end() && it->is_number()) ? it->get<double>() : kDefaultCardH;
}

std::optional<QString> textProperty(const Json &properties, const char *key)
{
    if (!properties.is_object())
        return std::nullopt;
    const auto it = properties.find(key);
    if (it == properties.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace halvo_ai_kavra_app::map
