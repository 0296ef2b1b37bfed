// IPilotDeathReport: what a pilot (a player character's object) is told
// when a ship is destroyed: the victim's pilot who killed him, the killer
// what he destroyed. What the pilot makes of it is his own. Game thread.
#pragma once

#include "src/core/text/string.h"

class IPilotDeathReport {
 public:
  static constexpr const char* kInterfaceName = "IPilotDeathReport";

  // The pilot's ship was destroyed; killerPilotRecorded says whether the
  // ship knew who killed it, killerShipName is the killer ship's item name
  // (empty when the killer was no ship).
  virtual void ShipDestroyedBy(bool killerPilotRecorded, const oStringA& killerShipName) = 0;
  // The pilot destroyed a ship: whether it was flown by the local player,
  // and its item name.
  virtual void DestroyedShip(bool victimWasLocalPlayer, const oStringA& victimShipName) = 0;

 protected:
  ~IPilotDeathReport() = default;
};
