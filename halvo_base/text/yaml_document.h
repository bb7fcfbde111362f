#pragma once

#include <yaml-cpp/yaml.h>

#include <string>

namespace halvo_base {

// How far a YAML document read from outside may reach. yaml-cpp shares the
// node of an anchor with each of its aliases and registers an anchor before
// reading its content, so a short text can name itself (`a: &x [*x]`),
// expand to billions of nodes (ten aliases of ten aliases of ...), or, in
// fewer nodes, to hundreds of megabytes of text (aliases of long scalars):
// every reader walks only documents that stay within these.
struct YamlLimits
{
    int maxDepth = 64;      // nesting of lists and maps
    long maxNodes = 100000; // nodes as a walk meets them, aliases expanded
    // Bytes of the scalars (keys and values) as a walk meets them, aliases
    // expanded: what a reader that converts the document makes of it. The
    // project files and question texts read this way are well under 1 MB.
    long long maxScalarBytes = 8LL * 1024 * 1024;
};

// A document past the limits. It is a YAML::Exception, so a reader that
// treats malformed YAML in its own way treats this one the same.
class YamlLimitError : public YAML::Exception
{
public:
    explicit YamlLimitError(const std::string &message);
};

// Parses `text` and walks the whole document once: throws YamlLimitError
// when a node contains itself, when lists and maps nest deeper than
// maxDepth, or when the walk meets more than maxNodes nodes or more than
// maxScalarBytes bytes of scalars; throws
// yaml-cpp's own exceptions for text that is no YAML. A document this
// returns can be walked recursively, and converted whole, without further
// checks.
YAML::Node loadBoundedYaml(const std::string &text, const YamlLimits &limits = {});

} // namespace halvo_base
