#pragma once

#include <string>

namespace testing {

// A list that holds itself through its own anchor.
inline std::string selfReferencingYaml(const std::string &key = "data")
{
    return key + ": &a [*a]\n";
}

// `levels` anchors above the anchor `<prefix>0`, each a list of ten aliases
// of the one before; the last is named `key`.
inline std::string tenAliasesALevel(const std::string &prefix, int levels, const std::string &key)
{
    std::string text;
    std::string last = prefix + "0";
    for (int level = 1; level <= levels; ++level) {
        const std::string name = (level == levels) ? key : prefix + std::to_string(level);
        text += name + ": &" + name + " [";
        for (int i = 0; i < 10; ++i)
            text += (i ? ", *" : "*") + last;
        text += "]\n";
        last = name;
    }
    return text;
}

// `levels` anchors, each a list of ten aliases of the one before: about a
// hundred bytes a level that expand to 10^levels leaves.
inline std::string yamlAliasBomb(int levels, const std::string &key = "data")
{
    return "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n" + tenAliasesALevel("l", levels, key);
}

// A scalar of `scalarBytes` letters and `levels` anchors above it: a few
// kilobytes of text, few nodes (about 1.1 * 10^levels), and 10^levels
// copies of the scalar once expanded.
inline std::string yamlLongScalarBomb(int scalarBytes, int levels, const std::string &key = "data")
{
    return "s0: &s0 " + std::string(std::size_t(scalarBytes), 'q') + "\n" + tenAliasesALevel("s", levels, key);
}

// The same with long scalars as the keys of a map: every alias of the map
// repeats its keys.
inline std::string yamlLongKeyBomb(int keyBytes, int levels, const std::string &key = "data")
{
    return "k0: &k0 {" + std::string(std::size_t(keyBytes), 'a') + ": 1, " + std::string(std::size_t(keyBytes), 'b')
           + ": 2}\n" + tenAliasesALevel("k", levels, key);
}

} // namespace testing
