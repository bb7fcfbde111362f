#include "halvo_base/text/yaml_document.h"

#include <vector>

namespace halvo_base {

YamlLimitError::YamlLimitError(const std::string &message)
    : YAML::Exception(YAML::Mark::null_mark(), message)
{
}

namespace {

class BoundedYamlWalk
{
public:
    explicit BoundedYamlWalk(const YamlLimits &limits) : m_limits(limits) {}

    void visit(const YAML::Node &node)
    {
        if (++m_nodes > m_limits.maxNodes)
            throw YamlLimitError("the document expands to more than " + std::to_string(m_limits.maxNodes)
                                 + " nodes");
        if (node.IsScalar()) {
            m_scalarBytes += static_cast<long long>(node.Scalar().size());
            if (m_scalarBytes > m_limits.maxScalarBytes)
                throw YamlLimitError("the document expands to more than " + std::to_string(m_limits.maxScalarBytes)
                                     + " bytes of text");
        }
        if (!node.IsSequence() && !node.IsMap())
            return;
        // The path from the root is at most maxDepth long, so this search
        // stays short.
        for (const YAML::Node &outer : m_path) {
            if (outer.is(node))
                throw YamlLimitError("a node of the document contains itself");
        }
        if (int(m_path.size()) >= m_limits.maxDepth)
            throw YamlLimitError("the document nests deeper than " + std::to_string(m_limits.maxDepth)
                                 + " levels");
        m_path.push_back(node);
        if (node.IsSequence()) {
            for (const auto &element : node)
                visit(element);
        } else {
            for (const auto &entry : node) {
                visit(entry.first);
                visit(entry.second);
            }
        }
        m_path.pop_back();
    }

private:
    const YamlLimits &m_limits;
    std::vector<YAML::Node> m_path;
    long m_nodes = 0;
    long long m_scalarBytes = 0;
};

} // namespace

YAML::Node loadBoundedYaml(const std::string &text, const YamlLimits &limits)
{
    YAML::Node document = YAML::Load(text);
    BoundedYamlWalk(limits).visit(document);
    return document;
}

} // namespace halvo_base
