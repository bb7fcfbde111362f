#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QStringView>

#include <optional>

namespace halvo_pluggable_ui {

// The icon of a Material icon name of the font (exact, case-sensitive), or
// of such a name with "_outlined" appended; nothing for any other name.
std::optional<MaterialIcon> defaultMaterialIconResolver(QStringView name);

} // namespace halvo_pluggable_ui
