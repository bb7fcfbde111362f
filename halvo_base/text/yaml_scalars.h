#pragma once

#include <QString>

#include <optional>

namespace halvo_base {

// The YAML 1.2 core schema's reading of a plain (unquoted, untagged)
// scalar's text: null as "", "~" and null/Null/NULL; booleans only as
// true/false in three spellings (never yes/on); integers in decimal, 0o and
// 0x; floats with .inf in its spellings. Anything else is text.
bool isYamlCoreNull(const QString &text);
std::optional<bool> yamlCoreBool(const QString &text);
std::optional<qint64> yamlCoreInt(const QString &text);
std::optional<double> yamlCoreReal(const QString &text);

} // namespace halvo_base
