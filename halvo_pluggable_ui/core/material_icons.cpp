/*
 * Resolves an icon name at run time through the binary search the compile-time check also uses.
 */
#include "halvo_pluggable_ui/core/material_icons.h"

namespace halvo_pluggable_ui {

std::optional<MaterialIcon> materialIconByName(QStringView name)
{
    // Kept in a local because the string_view only points into its bytes.
    const QByteArray latin = name.toLatin1();
    const int index = detail::findMaterialIcon(std::string_view(latin.constData(), size_t(latin.size())));
    if (index < 0)
        return std::nullopt;
    return MaterialIcon::fromCodepoint(kMaterialIconTable[index].codepoint);
}

} // namespace halvo_pluggable_ui
