#pragma once

#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QString>

#include <functional>
#include <optional>

namespace halvo_pluggable_ui {

// The one navigation entry of a view plug-in.
struct EntrySpec
{
    QString id;    // the plug-in's id and the entry's
    QString label; // the display name and the entry's label
    MaterialIcon icon;
    MaterialIcon selectedIcon;
    QString routePath = {};             // without the leading "/"; empty: the id
    std::optional<QString> group = {};  // the entry's navigation group
};

// A view plug-in with one navigation entry that opens its own route
// ("/" + routePath()); everything but the view keeps the shell's defaults
// unless a subclass says otherwise.
class EntryPlugin : public UIPlugin
{
public:
    explicit EntryPlugin(EntrySpec spec);

    QString id() const override { return m_spec.id; }
    QString displayName() const override { return m_spec.label; }
    QString routePath() const override { return m_spec.routePath.isEmpty() ? m_spec.id : m_spec.routePath; }
    QList<NavigationItem> navigationItems() const override;
    const std::optional<QString> &group() const { return m_spec.group; }

private:
    EntrySpec m_spec;
};

// An entry plug-in whose view a function makes: for the screens that need
// nothing of their plug-in but what the function holds.
class ViewEntryPlugin final : public EntryPlugin
{
public:
    using MakeView = std::function<QWidget *(const BuildContext &context)>;

    ViewEntryPlugin(EntrySpec spec, MakeView makeView);

    QWidget *build(const BuildContext &context) const override { return m_makeView(context); }

private:
    MakeView m_makeView;
};

} // namespace halvo_pluggable_ui
