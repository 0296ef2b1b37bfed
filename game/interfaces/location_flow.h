// What a ship's frame shift drive asks of the location side before it
// leaves (declared minimal, for the location flow and the mass-lock owner
// to extend):
//   ILocationFlow  prepares the next location a departure leads to
//                  ("HyperspaceLocation", "CruiseIntroLocation") and
//                  cancels it when the charge is aborted;
//   MassLockQuery  whether bodies and objects near a ship hold its drive:
//                  a hard lock, or a slowing factor (1 none) with the
//                  reasons ("hard anchor by PlanetaryRing (", "hard anchor
//                  by GameObject (", "soft anchor by GameObject (").
// Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "src/core/text/string.h"

class ILocationFlow {
 public:
  static constexpr const char* kInterfaceName = "ILocationFlow";

  virtual void PrepareLocation(const BodyFrameLocation& destination, const char* name) = 0;
  virtual void CancelPreparedLocation() = 0;

 protected:
  ~ILocationFlow() = default;
};

class MassLockQuery {
 public:
  static constexpr const char* kInterfaceName = "MassLockQuery";

  // True for a hard lock; otherwise *factor holds the slowing factor.
  // reasons may be null.
  virtual bool Evaluate(const GameObjectHandle& ship, float* factor, oStringA* reasons) = 0;

 protected:
  ~MassLockQuery() = default;
};
