#pragma once

#include "halvo_base/json/json_reader.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace halvo_ai_kavra_app::map {

using halvo_base::Json;

// World coordinates are degrees (longitude right, latitude up); the canvas
// is 2880 x 1440 pixels at 8 pixels per degree.
inline constexpr double kCanvasWidth = 2880.0;
inline constexpr double kCanvasHeight = 1440.0;
inline constexpr double kPixelsPerDegree = 8.0;
inline constexpr double kDefaultCardW = 26.0;
inline constexpr double kDefaultCardH = 20.0;

QPointF worldToCanvas(double lon, double lat);
QPointF canvasToWorld(QPointF canvas);

// One map: continents and points as GeoJSON feature collections, edges as
// [x1, y1, x2, y2] in degrees.
struct NavMapLayout
{
    Json continents = emptyCollection();
    Json points = emptyCollection();
    std::vector<std::array<double, 4>> edges;

    static Json emptyCollection() { return Json{{"type", "FeatureCollection"}, {"features", Json::array()}}; }
    const Json &continentFeatures() const { return continents["features"]; }
    const Json &pointFeatures() const { return points["features"]; }
};

// Colours are 0xAARRGGBB.
using Argb = quint32;

// "#RRGGBB" (or eight digits with alpha); anything unreadable gives the fallback.
Argb parseHex(const std::optional<QString> &text, Argb fallback);
// "#rrggbb", alpha dropped.
QString hexColor(Argb color);
Argb entityAccent(const QString &type);
QString entityIconName(const QString &type);
Argb priorityColor(const QString &priority);

// The icon a card shows for a name: a listed name, "now_widgets" for
// "widgets", and the outlined now_widgets for anything else.
struct CardIcon
{
    QString glyph;
    bool outlined = false;
    bool operator==(const CardIcon &) const = default;
};
CardIcon iconFor(const std::optional<QString> &name);

// Card size of a point feature in degrees (26 x 20 when absent).
double cardWidth(const Json &properties);
double cardHeight(const Json &properties);
// Optional text property; absent or not a text gives nothing.
std::optional<QString> textProperty(const Json &properties, const char *key);

} // namespace halvo_ai_kavra_app::map
