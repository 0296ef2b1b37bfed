// ShipRecord: the saved state of one ship (hull, health and wear, fire
// groups, modules, cargo, capacitors, life support, fuel, radar and weapon
// settings, refinery), read from the "currentShip" element of the
// commander document and written back as the ship state text of the save
// upload ("key=value" items joined by "&"). The server never sends the
// text back; it sends the element.
//
// Records are shared (std::shared_ptr); the module block is shared between
// a record and the locations that name it.
//
// CaptureFromShip builds a record from a live ship: each field comes from
// the interface of the ship (or of a module's object) that holds it, and a
// field whose interface is missing keeps its default. The commander's save
// captures with the condition and without the cargo.
//
// Bad input: the element is outside data. Numbers that do not parse read
// as their defaults, weapon indices of 128 or more are dropped, and a cargo
// line of more units than the caller's limit (the largest cargo capacity of
// any ship) fails the cargo reader before anything is allocated for it.
//
// Game thread; the readers and writers are pure and may run anywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_regions.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/string.h"

class XmlElementRef;

// One module of a slot: fitted ("modules") or fixed ("fixedModules").
struct ShipModuleEntry {
  uint32_t fitted = 0;
  oStringA slotName;
  oStringA moduleName;  // empty: the slot holds no module
  uint32_t moduleId = 0;
  uint64_t value = 0;
  uint64_t excess = 0;
  uint32_t ammoClip = ~0u;    // all ones: none
  uint32_t ammoHopper = ~0u;  // all ones: none
  float health = 1.0f;        // 0..1
  bool on = true;
  uint32_t priority = 1;
  bool free = false;
};

// The shared list of a ship's module entries.
struct ShipModuleBlock {
  std::vector<ShipModuleEntry> entries;
};

// A fire group: the weapons (by index below 128) of its primary and
// secondary sets.
struct ShipFireGroup {
  static constexpr uint32_t kWeapons = 128;
  ShipFireGroup();
  oBitField primary;
  oBitField secondary;

  static void Set(oBitField& set, uint32_t weapon);
  static bool Has(const oBitField& set, uint32_t weapon);
};

struct ShipCapacitor {
  float energy = -1.0f;
  uint8_t pips = 4;
};

struct ShipRefineryBucket {
  oStringA type;
  uint8_t level = 0;
};

class ShipRecord {
 public:
  virtual ~ShipRecord() = default;

  // A new record of the live ship; null when the ship is not live. Without
  // the condition the hull and shield damage are 0, the heat -1, module
  // health 1 and modules on, the oxygen -1 and the six fuel figures -1;
  // without the cargo the cargo list stays empty.
  static std::shared_ptr<ShipRecord> CaptureFromShip(const GameObjectHandle& ship, bool withCondition, bool withCargo);

  oStringA hullName;
  uint64_t excess = 0;
  uint64_t unloanedValue = 0;
  uint32_t shipId = ~0u;
  float hullDamage = 0.0f;  // 0 = intact
  float shieldDamage = 0.0f;
  float wearGame = 0.0f;
  float wearDirt = 0.0f;
  float wearFade = 0.0f;
  float wearTear = 0.0f;
  float heat = -1.0f;  // -1: none
  std::vector<ShipFireGroup> fireGroups;
  uint32_t selectedFireGroup = ~0u;
  std::shared_ptr<ShipModuleBlock> modules = std::make_shared<ShipModuleBlock>();
  std::vector<CargoEntry> cargo;
  std::vector<ShipCapacitor> capacitors;
  bool cockpitBreached = false;
  float oxygenRemaining = 0.0f;  // seconds
  float fuelLevel = 0.0f;        // fraction of the capacity
  float fuelCapacity = 1.0f;
  float fuelRate = 90000.0f;  // handed to the ship's fuel interface as read
  float fuelScale = 1.0f;
  float reserveLevel = 1.0f;
  float reserveRate = 90000.0f;
  uint32_t radarRangeSelection = 0;
  uint32_t weaponMode = 3;
  std::vector<ShipRefineryBucket> refinery;
  // Kept by a capture only (the commander document carries none of them):
  // the hull's damage regions, the value of the ship's traffic record and,
  // for a computer-piloted ship, its criminal record, its pilot's name, its
  // AI unit's profile, its faction's name and its role text.
  std::vector<DamageRegionState> damageRegions;
  uint32_t trafficValue = 0;
  CrimeBountyMap crimeMap;
  uint8_t crimeFlag = 0;
  oStringA pilotName;
  oStringA unitName;
  float unitValueA = 0.0f;
  float unitValueB = 0.0f;
  oStringA unitText;
  oStringA factionText;
  oStringA roleText;
};

// The hull name of a ship object's name: everything from the first
// "_supercruise" (in any letter case) on is cut off.
oStringA HullNameOfShipObject(const oStringA& objectName);

// A module's rounds as a record keeps them: the loaded clip and the rounds
// behind it, all ones where the module keeps none. A repair module answers
// IAmmoClip and IAmmoReserve; weapons and launchers answer IMagazine for
// the clip and keep the rest in their IAmmoStore (its total).
void ReadModuleRounds(const GameObjectHandle& module, uint32_t* clip, uint32_t* hopper);

// Gives a module the rounds of its record through the same interfaces; all
// ones leaves that count as it is. A store is emptied and refilled slot by
// slot in order, each up to its capacity.
void RestoreModuleRounds(const GameObjectHandle& module, uint32_t clip, uint32_t hopper);

// Fills the record from a ship element; true only when the element is
// complete. The record is filled as far as it goes either way. A cargo line
// of more than cargoUnitLimit units fails the cargo list.
bool ReadShipRecord(const XmlElementRef& element, ShipRecord& record, uint32_t cargoUnitLimit);

// The cargo lines of a "cargo" element, one entry per unit, appended to
// cargo; false (the list as far as it went) for a line without its four
// fields or more units than the limit.
bool ReadShipCargo(const XmlElementRef& list, std::vector<CargoEntry>& cargo, uint32_t unitLimit);

// The ship state text of the save upload.
oStringA WriteShipStateText(const ShipRecord& record);

// The values in unsigned decimal joined by the separator.
oStringA JoinUnsignedList(const uint32_t* first, const uint32_t* last, char separator);

// The text form of a fraction in millionths: 500000 for NaN or an infinity,
// else the low 32 bits of trunc(x × 1000000 + 0.5) in unsigned decimal.
uint32_t ScaledValue(float x);
