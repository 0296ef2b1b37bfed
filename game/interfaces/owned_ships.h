// IOwnedShips: the commander's fleet as the player character keeps it (one
// ShipSummary per owned ship: hull item name, the market it is stored at,
// that market's star system, its ship id), and the hand-over of the flown
// ship to a new one after a shipyard trade. Found on the commander object
// (the commander subsystem's CharacterComponent). Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/commander_record.h"

class IOwnedShips {
 public:
  static constexpr const char* kInterfaceName = "IOwnedShips";

  virtual const std::vector<ShipSummary>& GetOwnedShips() const = 0;
  virtual void AddOwnedShip(const ShipSummary& ship) = 0;
  // False when no owned ship has the id.
  virtual bool RemoveOwnedShip(uint32_t shipId) = 0;
  virtual bool UpdateOwnedShip(uint32_t shipId, uint64_t marketId, uint64_t systemAddress) = 0;
  // The record becomes the commander's ship record, placed where the
  // station is, and the character creates its ship (which becomes the
  // current ship) in its location object. False when the character cannot
  // (the default: a character without a ship builder).
  virtual bool TakeNewShip(const std::shared_ptr<ShipRecord>& record, const GameObjectHandle& station) {
    (void)record;
    (void)station;
    return false;
  }

 protected:
  ~IOwnedShips() = default;
};
