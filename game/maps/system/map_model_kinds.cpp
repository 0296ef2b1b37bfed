/*
 * Maps each kind of system map model to its resource name, its scale and its place in the scene.
 * Station miniatures are the exception, as their name depends on the station and comes from
 * StationMiniatureName.
 */
#include "game/maps/system/map_model_kinds.h"

namespace system_map {

const char* MapModelName(MapModelKind kind) {
  switch (kind) {
    case MapModelKind::kAsteroidMiniature:
      return "Asteroid_Miniature";
    case MapModelKind::kUnknownPlanet:
      return "SystemMapUnknownPlanet";
    case MapModelKind::kStationMiniature:
      // Null tells the caller that no fixed name exists.
      return nullptr;
    case MapModelKind::kMissionIcon:
      return "MissionIcon";
    case MapModelKind::kStoredShipIcon:
      return "StoredShipIcon";
    case MapModelKind::kBackground:
      return "SystemMapBackground";
    case MapModelKind::kGrid:
      return "SystemMapGrid";
    case MapModelKind::kCursor:
      return "CursorCircle";
  }
  // Catches values outside the enumeration.
  return nullptr;
}

oStringA StationMiniatureName(const oStringA& stationModel,
                              const std::function<bool(const oStringA&)>& resourceExists) {
  if (!stationModel.IsEmpty()) {
    oStringA name = stationModel;
    name += oStringA("_Miniature");
    // A model "X" yields "X_Miniature" only if that resource exists; an empty callback leads to
    // the fallback too.
    if (resourceExists && resourceExists(name)) return name;
  }
  return oStringA(kFallbackStationMiniature);
}

float MapModelScale(MapModelKind kind, float sourceRadius) {
  switch (kind) {
    case MapModelKind::kAsteroidMiniature:
      return kAsteroidMiniatureScale;
    case MapModelKind::kUnknownPlanet:
      // Doubling turns a radius into a diameter: 3 gives 6.
      return 2.0f * sourceRadius;
    case MapModelKind::kStationMiniature:
      return 2.0f * kStationRadius;
    case MapModelKind::kMissionIcon:
    case MapModelKind::kStoredShipIcon:
      return 2.0f * kIconSize;
    case MapModelKind::kBackground:
      return 12.0f;
    case MapModelKind::kGrid:
    case MapModelKind::kCursor:
      return 1.0f;
  }
  return 1.0f;
}

oMatrix44 SceneModelTransform(MapModelKind kind, const oVector4& focus) {
  // Kinds without a case below keep the identity, at the origin.
  oMatrix44 transform = oMatrix44::Identity();
  if (kind == MapModelKind::kBackground) transform.translation = oVector4(0.0f, -2.0f, 0.0f, 1.0f);
  if (kind == MapModelKind::kGrid) transform.translation = oVector4(0.0f, -1.0f, 0.0f, 1.0f);
  // The focus supplies only x, y and z; w is set to 1 to make it a point.
  if (kind == MapModelKind::kCursor) transform.translation = oVector4(focus.x(), focus.y(), focus.z(), 1.0f);
  return transform;
}

}  // namespace system_map
