// How the galaxy map view finds the star the player points at: under the
// mouse pointer (the nearest star to the camera whose pick circle holds the
// pointer, after a 90-pixel pre-test) or at the view centre for pads (the
// star horizontally nearest the focus, ties to the smaller height
// difference); what counts as a click; the sphere query over the map's
// octree; and the clamp of the view focus inside the galaxy box.
//
// Plain functions over the renderer's octree; the view's frame update (game
// thread). The octree walks hold its read lock while they run.
#pragma once

#include <cstdint>

#include "engine/renderer/frustum_planes.h"
#include "galaxy/sectors/system_request.h"
#include "src/core/maths/vector.h"

class GalaxyOctree;
struct OctreePointEntry;

namespace map_picking {

inline constexpr float kBaseRadius = 600.0f;
inline constexpr float kSmallestRadius = 30.0f;
inline constexpr float kLargestRadius = 60.0f;
inline constexpr float kPickOffset = 30.0f;
inline constexpr float kPreTestRadius = kLargestRadius + kPickOffset;  // 90 pixels
// A press and release closer than 10 pixels is a click.
inline constexpr float kClickDistanceSquared = 100.0f;
// The focus keeps 100 LY inside the galaxy box.
inline constexpr float kFocusMargin = 100.0f;

// max(30, min(60, 600 x size / d3 + 30)) pixels for a star of the
// renderer's size value at distance d3 from the camera.
float PickRadius(float size, float d3);
inline bool IsClick(float pressX, float pressY, int32_t x, int32_t y) {
  const float dx = static_cast<float>(x) - pressX, dy = static_cast<float>(y) - pressY;
  return dx * dx + dy * dy < kClickDistanceSquared;
}
// x and z into [100, 163838 - 100], y into [100, 81918 - 100].
oVector4 ClampFocusPosition(oVector4 position);

// A star counts for picking once its request is ready (resolved here when
// pending) and its set-up has finished (source 5).
bool IsPickable(const SystemRequestRef& request);

// The screen as the view projects onto it: false for a point behind the
// camera.
class IScreenProjection {
 public:
  virtual bool Project(const oVector4& world, float* x, float* y) const = 0;

 protected:
  ~IScreenProjection() = default;
};

struct PointerPick {
  oVector4 camera;  // the camera's position
  float x = 0.0f;   // the pointer on the screen, pixels
  float y = 0.0f;
  float faintSize = 0.0f;  // the renderer's star sizes: faint stars, the others
  float otherSize = 0.0f;
  const FrustumPlanes* planes = nullptr;  // the renderer's culling planes (null: all)
};
// The star under the pointer: among the shown, set-up stars projected
// within 90 pixels, those whose pick circle holds the pointer; the nearest
// to the camera wins, ties keep the earlier entry. Empty when none.
SystemRequestRef PickUnderPointer(const GalaxyOctree& octree, const PointerPick& pick, const IScreenProjection& screen);

// The point entries within the sphere, in walk order: in a node whose cell
// box lies wholly inside the query box the first entry comes without a
// test, every other entry when it lies in the box (bounds included) and
// nearer than the radius. `visit` answers false to stop.
template <class Visit>
void SphereQuery(const GalaxyOctree& octree, oVector4 centre, float radius, Visit&& visit);

// The star at the view centre: entries fully shown (weight at least 1)
// within a third of the view radius of the focus, the horizontally nearest
// within the snap radius; an equal horizontal distance goes to the smaller
// height difference.
SystemRequestRef PickAtCentre(const GalaxyOctree& octree, oVector4 focus, float snapRadius, float viewRadius);

// The sphere query's one test per entry, exposed for the template.
bool InQuery(const OctreePointEntry& entry, oVector4 centre, float radius);

}  // namespace map_picking

#include "game/galaxymap/octree_iterators.h"

namespace map_picking {

template <class Visit>
void SphereQuery(const GalaxyOctree& octree, oVector4 centre, float radius, Visit&& visit) {
  const oVector4 low = centre - oVector4(radius, radius, radius, 0.0f);
  const oVector4 high = centre + oVector4(radius, radius, radius, 0.0f);
  for (OctreeEntryIterator<octree_walk::Points> it(octree); !it.Done(); it.Advance()) {
    const GalaxyOctreeNode* node = it.CurrentNode();
    const OctreePointEntry& entry = it.Current();
    bool take = false;
    if (&entry == &node->points.front()) {
      oVector4 min, max;
      octree_walk::CellBox(node->address, 0.0f, &min, &max);
      take = min.x() >= low.x() && min.y() >= low.y() && min.z() >= low.z() && max.x() < high.x() &&
             max.y() < high.y() && max.z() < high.z();
    }
    if (!take) take = InQuery(entry, centre, radius);
    if (take && !visit(entry)) return;
  }
}

}  // namespace map_picking
