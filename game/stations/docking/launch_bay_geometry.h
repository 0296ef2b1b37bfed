// The geometry a docking controller answers from apart from its object:
// waypoint paths (their length and the pose a distance along them, either
// way), the pads ordered by size, the entrance frame between two nodes with
// its axis, volume and the turn it gives a point, and the inner region.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/interfaces/kinematic_rig.h"
#include "game/stations/docking/launch_pad_rules.h"
#include "src/core/maths/matrix.h"

namespace launch_bay {

// A transform relative to a rig node (null: already in the frame it is
// used in).
struct PathWaypoint {
  oMatrix44 local = oMatrix44::Identity();
  const KinematicOutput* node = nullptr;

  // local × the node's transform × its part's world transform.
  oMatrix44 World() const;
};

// The sum of the distances between consecutive waypoints (0 for fewer than
// two).
float PathLength(const std::vector<PathWaypoint>& path);
// The pose `distance` along the path (clamped to 0 or more), the rotation
// turning from waypoint to waypoint; past the end, the last waypoint's
// pose. Identity for an empty path.
oMatrix44 SamplePath(float distance, const std::vector<PathWaypoint>& path);
// The same from the last waypoint back, the rotation turned to face back
// along the path (X and Z negated).
oMatrix44 SamplePathReverse(float distance, const std::vector<PathWaypoint>& path);

// a orders before b: a registered pad before a missing one, and a pad
// smaller in both sides, either way round.
bool PadSizeLess(const launch_pad::PadSize* a, const launch_pad::PadSize* b);
// The pad indices 0 .. sizes - 1 sorted by PadSizeLess (a quicksort with a
// median-of-three pivot, ranges of 15 or fewer by insertion); null sizes
// are pads the registry does not have.
std::vector<uint8_t> SortPadsBySize(const std::vector<const launch_pad::PadSize*>& sizes);

// The entrance between nodes A and B: centre between them, Z towards B, up
// hint A's Y axis; NaN rows for none.
struct Entrance {
  oMatrix44 frame;  // in the world
  float halfLength = 0.0f;

  Entrance();
  bool IsValid() const;
  static Entrance Between(const oMatrix44& a, const oMatrix44& b);
  // The distance from the point to the axis segment (centre ± half length
  // along Z); the closest point into *closest when asked.
  float DistanceToAxis(const oVector4& point, oVector4* closest = nullptr) const;
  // Within the scaled half length along the axis and closer than the scaled
  // docking radius + 10 m to it; false without an entrance.
  bool Contains(const oVector4& point, float dockingRadius, float scale = 1.0f) const;
  // The speed the station's turn (radians per second about Z) gives the
  // point: (Z × the way out from the axis) × r × tan(ω × 1 s).
  oVector4 RotationVelocityAt(const oVector4& point, float omega) const;
};

// A cylinder about the node's Z axis: the point's projection within half
// the length of the node's position and its distance to the axis below the
// radius.
bool IsInCylinder(const oMatrix44& node, float length, float radius, const oVector4& point);

// The entrance's approach when a lane has no nodes: 100 m out past the
// entrance's end along −Z, then 400 m further, both with its rotation.
void DefaultApproach(const Entrance& entrance, oMatrix44* first, oMatrix44* second);

}  // namespace launch_bay
