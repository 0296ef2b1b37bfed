// IPlayerCharacter: a player character object as the scene, the
// customisation commands and the game's subsystems see it: its ship, its
// placement, its commander (id, name, whether the web API knows it) and its
// character number. One declaration for the galaxy band and the game
// (game/interfaces/player_service.h reaches it from the game); the
// commander subsystem implements it. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "src/core/text/string.h"

class IPlayerCharacter {
 public:
  static constexpr const char* kInterfaceName = "IPlayerCharacter";

  // The character's ship; false, leaving *out, when it has none.
  virtual bool GetShip(GameObjectHandle* out) const {
    const GameObjectHandle ship = GetCurrentShip();
    if (!ship.IsSet()) return false;
    *out = ship;
    return true;
  }
  // The character's current ship (empty when none).
  virtual GameObjectHandle GetCurrentShip() const { return GameObjectHandle(); }
  // Tells the character which ship it is in (a ship's control announces
  // itself to its pilot's character on the other machines).
  virtual void SetCurrentShip(const GameObjectHandle& ship) { (void)ship; }
  // Places the character (and its ship) at a location.
  virtual void PlaceAt(const BodyFrameLocation& location) { (void)location; }
  // Whether the commander id is known yet, and the id.
  virtual bool HasCommanderId() const { return false; }
  virtual uint64_t GetCommanderId() const { return ~0ull; }
  // The commander's name (empty until known).
  virtual const oStringA& GetCommanderName() const {
    static const oStringA empty;
    return empty;
  }
  // The character's replicated number; -1 until set.
  virtual int32_t GetCharacterNumber() const { return -1; }
  // The web API keeps this commander (its changes are confirmed there).
  virtual bool IsServerCommander() const { return false; }
  // The replication sessions the character shares with the peers of its
  // location, to which objects created there are added; null when the
  // character keeps none.
  virtual const std::vector<SessionHandle>* GetSessionMap() const { return nullptr; }
  // Where the character's ship record places its ship (unset when it has
  // no place).
  virtual BodyFrameLocation GetShipLocation() const { return BodyFrameLocation(); }
  // The hull item names of the character's ship record: its name and its
  // second name (empty when the character keeps no record).
  virtual void GetShipRecordNames(oStringA* name, oStringA* secondName) const {
    (void)name;
    (void)secondName;
  }
  // The jump destination: the target system's address (the low 55 bits
  // used) and the arrival frame. False, leaving *out, while the character
  // keeps none.
  virtual bool GetJumpDestination(BodyReference* out) const {
    (void)out;
    return false;
  }
  virtual void SetJumpDestination(const BodyReference& destination) { (void)destination; }

 protected:
  ~IPlayerCharacter() = default;
};
