// The commander's statistics groups as other subsystems reach them: counters
// kept by name in the player character's generic parameter table, each
// group under "<group>." + name, addressed by the index of the name in its
// group's list. "CharacterStats", "CombatStats" and "PlayerStats" each
// answer their own interface (MarketStats is the wallet, IMarketStats).
// GetCount/GetTime give 0 for a counter that does not exist yet;
// CountRef/TimeRef create it with 0 and give the address of its value for
// the caller to add to (null for an index outside the list, or without a
// parameter table). Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class IStatsGroup {
 public:
  virtual int32_t GetCount(uint32_t index) const = 0;
  virtual float GetTime(uint32_t index) const = 0;
  virtual int32_t* CountRef(uint32_t index) = 0;
  virtual float* TimeRef(uint32_t index) = 0;

 protected:
  ~IStatsGroup() = default;
};

class ICharacterStats : public IStatsGroup {
 public:
  static constexpr const char* kInterfaceName = "ICharacterStats";
  // Timed counters.
  static constexpr uint32_t kMultiplayerTimeElapsed = 0;
  // Count counters.
  static constexpr uint32_t kNumAssaultsCommitted = 0;
  static constexpr uint32_t kNumMurdersCommitted = 1;
  static constexpr uint32_t kNumTheftsCommitted = 2;
  static constexpr uint32_t kNumBountiesCollected = 3;
  static constexpr uint32_t kNumCanisterRewardsCollected = 4;

 protected:
  ~ICharacterStats() = default;
};

class IPlayerStats : public IStatsGroup {
 public:
  static constexpr const char* kInterfaceName = "IPlayerStats";
  static constexpr uint32_t kElapsedGameTime = 0;
  static constexpr uint32_t kElapsedRealTime = 1;
  static constexpr uint32_t kNumTimesEnteredLocations = 0;

  // One more location entered.
  virtual void CountLocationEntered() = 0;

 protected:
  ~IPlayerStats() = default;
};

class ICombatStats : public IStatsGroup {
 public:
  static constexpr const char* kInterfaceName = "ICombatStats";
  static constexpr uint32_t kNumEnvironDeaths = 0;
  static constexpr uint32_t kNumHumanDeaths = 1;
  static constexpr uint32_t kNumHumanKills = 2;
  static constexpr uint32_t kNumNPCDeaths = 3;
  static constexpr uint32_t kNumNPCKills = 4;

  // "NumHumanKills" + "NumNPCKills".
  virtual int32_t TotalKills() const = 0;
  // "NumHumanDeaths" + "NumNPCDeaths" + "NumEnvironDeaths".
  virtual int32_t TotalDeaths() const = 0;
  // A death by a killer in a ship of the type (empty: the environment).
  virtual void RecordDeath(const oStringA& shipType, bool killerIsHuman) = 0;
  // A kill, carried to the machines of the statistics' authority route.
  virtual void RecordKill(bool victimIsHuman, const oStringA& shipType) = 0;
  // A shot fired or hitting, by the weapon item's name.
  virtual void RecordShotFired(const oStringA& itemName) = 0;
  virtual void RecordShotHit(const oStringA& itemName) = 0;

 protected:
  ~ICombatStats() = default;
};

// The commander's credit statistics: what the commander has earned in all.
class ICreditsStats {
 public:
  static constexpr const char* kInterfaceName = "ICreditsStats";
  virtual int64_t GetTotalCreditsEarned() const = 0;

 protected:
  ~ICreditsStats() = default;
};
