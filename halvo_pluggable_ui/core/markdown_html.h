#pragma once

#include <QString>

namespace halvo_pluggable_ui {

// Renders GitHub-flavoured markdown (tables, strike-through, autolinks, task
// lists) to HTML for Qt's rich text. Raw HTML in the source is left out and
// unsafe link targets are dropped; images become plain links, so rendering
// never fetches anything.
QString markdownToHtml(const QString &markdown);

} // namespace halvo_pluggable_ui
