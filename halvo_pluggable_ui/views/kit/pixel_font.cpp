/*
 * Copies the application's font, so its family stays while size and weight are replaced.
 */
#include "halvo_pluggable_ui/views/kit/pixel_font.h"

#include <QApplication>

namespace halvo_pluggable_ui {

QFont pixelFont(int pixels, int weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace halvo_pluggable_ui
