/*
 * Turns a packed surface id into a string literal by two bounds-checked lookups: the group picks a
 * row of kGroups, the type an entry in that row's list.
 */
#include "game/interfaces/surface_names.h"

namespace {

// An entry's position is its type number, so types 1 and 4 to 9 share one name.
constexpr const char* kShipNames[] = {"ShipMetal",  "ShipShield", "ShipCapitalMetal", "ShipCockpit", "ShipShield",
                                      "ShipShield", "ShipShield", "ShipShield",       "ShipShield",  "ShipShield"};
constexpr const char* kStationNames[] = {"StationMetal", "StationGlass", "StationSolarCell"};
constexpr const char* kAsteroidNames[] = {"AstroidRock", "AstroidIce", "AstroidMetal"};
constexpr const char* kItemNames[] = {"ItemMetal", "ItemCargoCanister"};
constexpr const char* kPhysicsNames[] = {"PhysicsShip"};
constexpr const char* kSubmunitionNames[] = {"SubmunitionsMissile"};
constexpr const char* kGreebleNames[] = {"GreebleStatic", "GreebleDestructible", "GreebleAnimated",
                                         "GreebleAnimatedDestructible"};

struct SurfaceGroupNames {
  const char* const* names;
  uint32_t count;
};
// N is deduced from the array, so the count follows the list's length.
template <uint32_t N>
constexpr SurfaceGroupNames GroupOf(const char* const (&names)[N]) {
  return {names, N};
}
// Indexed by group number: reordering renames surfaces, and kGreebleNames must stay at
// SurfaceIds::kGreebleGroup (6).
constexpr SurfaceGroupNames kGroups[] = {GroupOf(kShipNames),   GroupOf(kStationNames), GroupOf(kAsteroidNames),
                                         GroupOf(kItemNames),   GroupOf(kPhysicsNames), GroupOf(kSubmunitionNames),
                                         GroupOf(kGreebleNames)};

}  // namespace

const char* SurfaceTypeName(uint32_t surfaceId) {
  const uint32_t group = SurfaceIds::Group(surfaceId);
  // kNone ends here, its group being 0xFFFF.
  if (group >= sizeof(kGroups) / sizeof(kGroups[0])) return "InvalidSurfaceGroup";
  const uint32_t type = SurfaceIds::Type(surfaceId);
  // Id 0x00010002 is group 2, type 1: "AstroidIce".
  return type < kGroups[group].count ? kGroups[group].names[type] : "InvalidSurfaceType";
}
