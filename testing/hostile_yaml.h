#pragma once

#include <string>

namespace testing {

// A list that holds itself through its own anchor.
inline std::string selfReferencingYaml(const std::string &key = "data")
{
    return key + ": &a [*a]\n";
}

// `levels` anchors, each a list of ten aliases of the one before: about a
// hundred bytes a level that expand to 10^levels leaves.
inline std::string yamlAliasBomb(int levels, const std::string &key = "data")
{
    std::string text = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
    std::string last = "l0";
    for (int level = 1; level <= levels; ++level) {
        const std::string name = (level == levels) ? key : "l" + std::to_string(level);
        text += name + ": &" + name + " [";
        for (int i = 0; i < 10; ++i)
            text += (i ? ", *" : "*") + last;
        text += "]\n";
        last = name;
    }
    return text;
}

} // namespace testing
