#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QStringView>

#include <optional>

namespace halvo_pluggable_ui {

// The icon for one of the Material icon names the navigation snapshot may
// use, or nothing for any other name (exact, case-sensitive).
std::optional<MaterialIcon> defaultMaterialIconResolver(QStringView name);

} // namespace halvo_pluggable_ui
