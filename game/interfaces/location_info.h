// What a location object tells of itself:
//   IActiveLocation       which location object is the one in use;
//   ILocationInfo         a location's display name, id and entry list;
//   IMissionLocationData  a mission location's named entries and its symbol
//                         ("missionId" and the mission id);
//   IAudioConditions      the audio condition the location's information
//                         switches (declared here, minimal, for the audio
//                         subsystem to extend).
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class GameObjectHandle;

// One named element: two counted strings.
struct LocationNamedValue {
  oStringA name;
  oStringA value;
};

struct LocationInfoRecord {
  uint64_t id = 0;
  oArray<LocationNamedValue> entries;
};

struct MissionLocationEntry {
  oSymbol name;
  oArray<LocationNamedValue> values;
};

class IActiveLocation {
 public:
  static constexpr const char* kInterfaceName = "IActiveLocation";
  virtual void GetActiveLocation(GameObjectHandle* out) const = 0;

 protected:
  ~IActiveLocation() = default;
};

class ILocationInfo {
 public:
  static constexpr const char* kInterfaceName = "ILocationInfo";
  virtual bool HasName() const = 0;
  virtual const oStringA& GetName() const = 0;
  virtual void SetInfo(const oStringA& name, bool notify, const LocationInfoRecord& info) = 0;
  virtual const LocationInfoRecord& GetInfo() const = 0;

 protected:
  ~ILocationInfo() = default;
};

class IMissionLocationData {
 public:
  static constexpr const char* kInterfaceName = "IMissionLocationData";
  virtual void SetEntries(const MissionLocationEntry* entries, uint32_t count, uint64_t missionId) = 0;
  // False (out untouched) when no entry has the symbol.
  virtual bool FindEntry(MissionLocationEntry* out, const oSymbol& symbol) const = 0;
  virtual oSymbol GetSymbol() const = 0;

 protected:
  ~IMissionLocationData() = default;
};

class IAudioConditions {
 public:
  static constexpr const char* kInterfaceName = "IAudioConditions";
  virtual void SetLocationFlag(uint32_t flag) = 0;
  virtual void ResetLocationValue() = 0;
  // Told every frame of a ship whose recorded killer is the local player's
  // pilot.
  virtual void ShipKilledByLocalPlayer(const GameObjectHandle& ship) { (void)ship; }
  // Weapon impacts: a ship the local player's shot hit, and the ship whose
  // shot hit the local player.
  virtual void ReportPlayerHit(const GameObjectHandle& ship) { (void)ship; }
  virtual void ReportAttacker(const GameObjectHandle& attacker) { (void)attacker; }
  // The ship's cockpit has lost its atmosphere (or has it again).
  virtual void SetAtmosphereLost(const GameObjectHandle& ship, bool lost) {
    (void)ship;
    (void)lost;
  }
  // The shipyard's condition: set while a shipyard trade is under way.
  virtual void SetShipyardCondition(bool on) { (void)on; }

 protected:
  ~IAudioConditions() = default;
};
