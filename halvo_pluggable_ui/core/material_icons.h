#pragma once

#include <QStringView>

#include <iterator>
#include <optional>
#include <string_view>

namespace halvo_pluggable_ui {

struct MaterialIconEntry
{
    std::string_view name;
    char32_t codepoint;
};

#include "halvo_pluggable_ui/material_icon_table.inc"

namespace detail {
// Index of the entry with this name, or -1. Indices rather than pointers keep
// it a constant expression under the sanitizers.
constexpr int findMaterialIcon(std::string_view name)
{
    int lo = 0;
    int hi = int(std::size(kMaterialIconTable));
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (kMaterialIconTable[mid].name < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < int(std::size(kMaterialIconTable)) && kMaterialIconTable[lo].name == name) ? lo : -1;
}
} // namespace detail

// A Material icon named in code. The name is checked while compiling:
// MaterialIcon("hom") does not build.
class MaterialIcon
{
public:
    consteval MaterialIcon(const char *name)
        : m_codepoint(lookup(name))
    {
    }
    constexpr char32_t codepoint() const { return m_codepoint; }
    // An icon by its code point, for names resolved at run time.
    static constexpr MaterialIcon fromCodepoint(char32_t codepoint) { return MaterialIcon(codepoint, 0); }
    friend constexpr bool operator==(MaterialIcon a, MaterialIcon b) { return a.m_codepoint == b.m_codepoint; }

private:
    constexpr MaterialIcon(char32_t codepoint, int)
        : m_codepoint(codepoint)
    {
    }
    static consteval char32_t lookup(std::string_view name)
    {
        const int index = detail::findMaterialIcon(name);
        if (index < 0)
            throw "unknown Material icon name";
        return kMaterialIconTable[index].codepoint;
    }
    char32_t m_codepoint;
};

// Resolves a name that arrives at run time (snapshot documents, settings);
// an unknown name gives nothing.
std::optional<MaterialIcon> materialIconByName(QStringView name);

} // namespace halvo_pluggable_ui
