#pragma once

#include <QFont>

namespace halvo_pluggable_ui {

// The application's font at a size in pixels and the given weight.
QFont pixelFont(int pixels, int weight = QFont::Normal);

} // namespace halvo_pluggable_ui
