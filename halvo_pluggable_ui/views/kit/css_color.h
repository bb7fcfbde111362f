#pragma once

#include <QColor>
#include <QString>

namespace halvo_pluggable_ui {

// A colour as a style-sheet value: "rgba(r,g,b,a)".
inline QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

} // namespace halvo_pluggable_ui
