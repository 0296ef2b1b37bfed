// IStationDocking: a station's docking service as ship code uses it
// (minimal; the station's docking owner extends it). Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

class IStationDocking {
 public:
  static constexpr const char* kInterfaceName = "IStationDocking";

  // The first live pad of the station whose object answers the hangar
  // interface, with that hangar claimed; an empty handle when none.
  virtual GameObjectHandle TakePadWithFreeHangar() = 0;
  // The approach a docking computer flies: whether the station has a
  // holding area; the place at a distance along a pad's approach (its
  // translation row is the position); the length of a pad's approach; a
  // pad's transform (false when the station does not know the pad).
  virtual bool HasHoldingArea() const { return false; }
  virtual oMatrix44 GetApproachPoint(uint8_t pad, float distance) const {
    (void)pad, (void)distance;
    return oMatrix44::Identity();
  }
  virtual float GetApproachLength(uint8_t pad) const { return (void)pad, 0.0f; }
  virtual bool GetPadTransform(uint8_t pad, oMatrix44* out) const {
    (void)pad, (void)out;
    return false;
  }
  // The station takes docking requests now.
  virtual bool AcceptsDocking() const { return false; }
  // The docking bay nearest a ship of this transform (empty: none).
  virtual GameObjectHandle FindNearestBay(const oMatrix44& shipTransform) const {
    (void)shipTransform;
    return GameObjectHandle();
  }
  // The station's docking service is ready to answer requests.
  virtual bool IsReady() const { return false; }
  // True while a commander's ship is near a pad or on its approach (AI
  // ships stay on their pads meanwhile).
  virtual bool IsCommanderNearPad() const { return false; }

 protected:
  ~IStationDocking() = default;
};
