#include "halvo_pluggable_ui/artefacts/material_icon_resolver.h"

namespace halvo_pluggable_ui {

std::optional<MaterialIcon> defaultMaterialIconResolver(QStringView name)
{
    if (const auto icon = materialIconByName(name))
        return icon;
    // The icon font ships the filled style only: an "_outlined" name shows
    // the font's outline glyph where it has one ("lock_outline",
    // "notifications_none") and the filled glyph otherwise.
    static constexpr QStringView kOutlined = u"_outlined";
    if (!name.endsWith(kOutlined))
        return std::nullopt;
    const QString base = name.chopped(kOutlined.size()).toString();
    for (const QString &candidate : {base + u"_outline"_qs, base + u"_none"_qs, base}) {
        if (const auto icon = materialIconByName(candidate))
            return icon;
    }
    return std::nullopt;
}

} // namespace halvo_pluggable_ui
