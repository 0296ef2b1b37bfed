// What each of the map's model objects draws: its model resource, its scale
// and, for the scene's own models (background, grid, cursor), where it
// stands. Miniatures follow their node's transform and icons are placed by
// their node; a station's miniature is "<model>_Miniature", or the common
// station miniature when the station has no model name or no such resource
// exists.
//
// Threads: any (plain values).
#pragma once

#include <functional>

#include "game/maps/system/system_map_nodes.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

namespace system_map {

inline constexpr float kAsteroidMiniatureScale = 0.6f;
inline constexpr const char* kFallbackStationMiniature = "Tessaron_Miniature";

// The resource name of every kind but the station miniature (null there).
const char* MapModelName(MapModelKind kind);
// "<stationModel>_Miniature" when the station has a model name and the
// resource exists, else the fallback.
oStringA StationMiniatureName(const oStringA& stationModel, const std::function<bool(const oStringA&)>& resourceExists);
// The kind's scale; the unknown planet's is twice the radius of the body it
// stands in for.
float MapModelScale(MapModelKind kind, float sourceRadius);
// The transform of the background (origin (0, -2, 0)), the grid (0, -1, 0)
// and the cursor (at the camera's focus); identity axes.
oMatrix44 SceneModelTransform(MapModelKind kind, const oVector4& focus);

}  // namespace system_map
