/*
 * Keeps one context value and announces its changes. Changes to the stored value go through
 * patch(), which builds the next value with copyWith(), stores it and then emits changed();
 * mergeExtra() and removeExtra() prepare a full map and hand it on. toJson() turns a context into
 * its JSON form.
 */
#include "halvo_pluggable_ui/core/current_context.h"

namespace halvo_pluggable_ui {

using halvo_base::toStdString;

CurrentContext CurrentContext::copyWith(std::optional<QMap<QString, QString>> newExtra,
                                        std::optional<QString> newRoute) const
{
    CurrentContext next;
    next.extra = newExtra ? std::move(*newExtra) : extra;
    // Absent means "keep", so a route once set cannot be cleared through this call.
    next.route = newRoute ? std::move(newRoute) : route;
    return next;
}

Json CurrentContext::toJson() const
{
    Json out = Json::object();
    if (route)
        out["route"] = toStdString(*route);
    if (!extra.isEmpty()) {
        Json pairs = Json::object();
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            pairs[toStdString(it.key())] = toStdString(it.value());
        out["extra"] = std::move(pairs);
    }
    return out;
}

CurrentContextNotifier::CurrentContextNotifier(QObject *parent)
    : QObject(parent)
{
}

CurrentContext CurrentContextNotifier::patch(std::optional<QMap<QString, QString>> extra,
                                             std::optional<QString> route)
{
    m_state = m_state.copyWith(std::move(extra), std::move(route));
    // Emitted after the assignment, so a directly connected slot reads the new state; it also
    // fires when nothing differs.
    emit changed();
    return m_state;
}

void CurrentContextNotifier::mergeExtra(const QMap<QString, QString> &keys)
{
    // Edits a copy, because patch() replaces the whole map.
    QMap<QString, QString> extra = m_state.extra;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        extra.insert(it.key(), it.value());
    patch(std::move(extra));
}

void CurrentContextNotifier::removeExtra(const QStringList &keys)
{
    QMap<QString, QString> extra = m_state.extra;
    for (const QString &key : keys)
        extra.remove(key);
    patch(std::move(extra));
}

} // namespace halvo_pluggable_ui
