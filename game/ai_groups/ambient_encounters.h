// What the ambient spawner of a ship puts into play around it: how many
// group slots an activation fills and from which group kinds.
//
//   in supercruise, the encounter list follows the system's population
//       (the slot count), the controlling minor faction's state, the
//       security and whether the system has any law;
//   in normal space near asteroids, the ambient list holds miners, police
//       patrols and pirate patrols, at most two of each;
//   a spawn attempt picks at random among the listed kinds that no NPC
//       ship of the location already flies for.
//
// Lists are only ever appended to: a second activation adds to what the
// first left, and the general fill counts the older entries.
//
// Every draw comes through EncounterDraws (the process-wide generator in
// play). Game thread.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/text/string.h"

// The ambient spawner's parameter block (36 bytes, f32 fields).
struct AmbientSpawnerData {
  uint32_t leading[2] = {0, 0};
  float minPoliceShare = 0.0f;
  float maxPoliceShare = 0.0f;
  float interdictionSecurityLimit = 0.0f;
  float interdictionChance = 0.0f;
  float hostileShare = 0.0f;
  float lawlessHostileShare = 0.0f;
  float remoteDistance = 0.0f;
};
static_assert(sizeof(AmbientSpawnerData) == 36, "the ambient spawner block is 36 bytes");

// The random draws of the lists.
class EncounterDraws {
 public:
  virtual ~EncounterDraws() = default;
  // [0, 1).
  virtual float Unit() = 0;
  // a to b, both included.
  virtual int32_t IntRange(int32_t a, int32_t b) = 0;
  // [min, max).
  virtual float FloatRange(float min, float max) = 0;
  // The next raw 32-bit value.
  virtual uint32_t Next() = 0;
};

// RandomUnit, RandomIntRange, RandomFloatRange and RandomUInt32 of the
// process-wide generator.
EncounterDraws& GlobalEncounterDraws();

// The system as the lists see it.
struct EncounterSystem {
  uint64_t population = 0;
  // The smallest of the location's distance values exceeds the block's
  // remote distance.
  bool remote = false;
  oStringA state;
  // 0 to 100 (any value is clamped where a share is taken of it).
  float security = 0.0f;
  bool lawless = false;
};

namespace ambient_encounters {

// The group kinds the lists hold.
inline constexpr const char* kMiner = "Miner";
inline constexpr const char* kPolicePatrol = "Police Patrol";
inline constexpr const char* kPiratePatrol = "Pirate Patrol";
inline constexpr const char* kPoliceInterdict = "Police Interdict";
inline constexpr const char* kBountyHunterInterdict = "Bounty Hunter Interdict";
inline constexpr const char* kAmbushPirate = "Ambush Pirate";
inline constexpr const char* kTrader = "Trader";
inline constexpr const char* kCommuter = "Commuter";
inline constexpr const char* kSmuggler = "Smuggler";
inline constexpr const char* kMilitary = "Military";

// Supercruise: the slot count of a system's population (a system of under
// 100 people gives 0 when remote, else 0 or 1).
uint32_t SupercruiseSlotCount(uint64_t population, bool remote, EncounterDraws& draws);

// s = security x 0.01 clamped to [0, 1]: 0 in a lawless system, else the
// minimum share plus (maximum - minimum) x s.
float PoliceShare(const AmbientSpawnerData& data, float security, bool lawless);

// Appends the encounter list of slotCount slots: the state's entries
// (lockdown, war, famine or outbreak; state names in any case), then the
// general fill of the slots the list does not already hold.
void BuildEncounterList(const AmbientSpawnerData& data, const EncounterSystem& system, uint32_t slotCount,
                        oArray<oStringA>& list, EncounterDraws& draws);

// Normal space near asteroids: the chance that a pass of the ambient list
// picks a police patrol (each band's lower edge belongs to it).
float AmbientPoliceChance(float security);

// Appends the ambient list of slotCount passes.
void BuildAmbientSpawnList(uint32_t slotCount, float security, bool lawless, oArray<oStringA>& list,
                           EncounterDraws& draws);

// A kind to spawn: the list less one entry for each group kind in
// presentKinds (the kinds the location's NPC ships were spawned with, in
// list order; exact text), then one of the rest at random. Empty when
// nothing is left.
oStringA PickSpawnEntry(const oArray<oStringA>& list, const oArray<oStringA>& presentKinds, EncounterDraws& draws);

}  // namespace ambient_encounters
