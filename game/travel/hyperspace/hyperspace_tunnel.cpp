/*
 * Picks the spline segment on which a tunnel follower starts and builds the follower there.
 */
#include "game/travel/hyperspace/hyperspace_tunnel.h"

#include <cmath>

TunnelFollower PlaceTunnelFollower(const TunnelSpline& spline, uint32_t shipSegment, float speed, bool startAtFirst,
                                   uint32_t startOffset, float t) {
  if (!spline.IsValid() || spline.SegmentCount() == 0) return TunnelFollower();
  const uint64_t first = spline.firstIndex;
  const uint64_t last = first + spline.SegmentCount() - 1;
  uint64_t index = first;
  if (!startAtFirst) {
    // Added in 64 bits so a large offset cannot wrap: 0xFFFFFFFF plus 1 is clamped to last instead
    // of becoming 0.
    index = uint64_t{shipSegment} + startOffset;
    if (index > last) index = last;
    if (index < first) index = first;
  }
  return TunnelFollower(std::fabs(speed), t, &spline, startAtFirst, static_cast<uint32_t>(index));
}
