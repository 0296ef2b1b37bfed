// IHyperspaceTunnel: the tunnel's path as its scenery rides it. The tunnel
// component owns the path (a TunnelSpline) and the ship's own place on it;
// every tunnel object asks it for a follower of its own and for its
// distance to the ship. PlaceTunnelFollower is the rule of the follower's
// start that the tunnel component applies.
//
// Game thread. A follower points at the tunnel's spline: it is valid while
// the tunnel component lives.
#pragma once

#include <cstdint>

#include "game/travel/hyperspace/tunnel_spline.h"

class IHyperspaceTunnel {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceTunnel";

  // A follower of speed |speed| at a t drawn in [0, 1). With startAtFirst
  // it starts on the first usable segment and flies forward; otherwise on
  // the ship's segment plus startOffset (at most the last usable one) and
  // flies backward. A tunnel without a path gives the finished follower.
  virtual TunnelFollower CreateFollower(float speed, bool startAtFirst, uint32_t startOffset) = 0;
  // The distance between the follower's position and the ship's.
  virtual float GetDistanceToShip(const TunnelFollower& follower) const = 0;

 protected:
  ~IHyperspaceTunnel() = default;
};

// The follower CreateFollower gives on spline for the ship's segment and
// the drawn t (see above).
TunnelFollower PlaceTunnelFollower(const TunnelSpline& spline, uint32_t shipSegment, float speed, bool startAtFirst,
                                   uint32_t startOffset, float t);
