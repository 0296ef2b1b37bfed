// IStationDocking: a station's docking service as ship code uses it
// (minimal; the station's docking owner extends it). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

class IStationDocking {
 public:
  static constexpr const char* kInterfaceName = "IStationDocking";

  // The first live pad of the station whose object answers the hangar
  // interface, with that hangar claimed; an empty handle when none.
  virtual GameObjectHandle TakePadWithFreeHangar() = 0;
  // The station takes docking requests now.
  virtual bool AcceptsDocking() const { return false; }
  // The docking bay nearest a ship of this transform (empty: none).
  virtual GameObjectHandle FindNearestBay(const oMatrix44& shipTransform) const {
    (void)shipTransform;
    return GameObjectHandle();
  }
  // The station's docking service is ready to answer requests.
  virtual bool IsReady() const { return false; }

 protected:
  ~IStationDocking() = default;
};
