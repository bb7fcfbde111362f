#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace halvo_pluggable_ui {

// One entry of the shell's navigation.
struct NavigationItem
{
    QString id;
    QString label; // shown in every navigation style, also the tooltip
    MaterialIcon icon;
    MaterialIcon selectedIcon;
    QString route; // absolute location the entry opens: "/" plus a route path
    bool requiresAuth = false;            // hidden while nobody is signed in
    QStringList requiredPermissions = {}; // hidden unless every one is granted
    std::optional<int> badge = {};        // shown when 1 or more
    std::optional<QString> group = {};    // absent or empty: ungrouped

    bool operator==(const NavigationItem &) const = default;
};

} // namespace halvo_pluggable_ui
