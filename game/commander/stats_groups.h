// The commander's statistics groups on the player character (each a
// StatsComponent over the owner's generic parameter table):
//
// - CharacterStatsComponent (class key 0xAAAA7554, "CharacterStats"): timed
//   "MultiplayerTimeElapsed", which grows by the frame time while the
//   character is the local one and the flow is online; counts
//   "NumAssaultsCommitted", "NumMurdersCommitted", "NumTheftsCommitted",
//   "NumBountiesCollected", "NumCanisterRewardsCollected".
// - CombatStatsComponent (0x2B6E1B9D, "CombatStats"): counts
//   "NumEnvironDeaths", "NumHumanDeaths", "NumHumanKills", "NumNPCDeaths",
//   "NumNPCKills" and the counters built per ship type or item
//   ("NumDeathsByShipType.", "NumKillsByShipType.",
//   "NumHumanKillsByShipType.", "NumShotsFired.", "NumShotsHit."). A kill is
//   a remote method (victim is human, ship type) on the authority route: it
//   counts where the statistics' authority is.
// - PlayerStatsComponent (0x69ABB454, "PlayerStats"): timed
//   "ElapsedGameTime" (the frame time, nothing while the game clock is
//   paused) and "ElapsedRealTime" (the clock's real frame time); count
//   "NumTimesEnteredLocations", one per location entered
//   (CountLocationEnteredForAll runs over every live group).
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/remote_method.h"
#include "game/commander/stats_component.h"
#include "game/interfaces/stats_group.h"
#include "src/core/app/subscriber_hub.h"

class CharacterStatsComponent final : public StatsComponent, public ICharacterStats {
 public:
  static constexpr const char* kClassName = "CharacterStatsComponent";
  static constexpr uint32_t kClassKey = 0xAAAA7554;

  CharacterStatsComponent(GameObject* owner, const void* data);
  ~CharacterStatsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  int32_t GetCount(uint32_t index) const override { return CountValue(index); }
  float GetTime(uint32_t index) const override { return TimeValue(index); }
  int32_t* CountRef(uint32_t index) override { return CountAt(index); }
  float* TimeRef(uint32_t index) override { return TimeAt(index); }
  bool IsMultiplayer() const { return multiplayer_; }

  bool Update(float seconds);
  SubscriberSlot slot_;
  static const UpdatePass<CharacterStatsComponent, &CharacterStatsComponent::slot_, float,
                          &CharacterStatsComponent::Update>
      kPass;

 private:
  void OnCountersReady() override;
  bool multiplayer_ = false;
};

class CombatStatsComponent final : public StatsComponent, public ICombatStats {
 public:
  static constexpr const char* kClassName = "CombatStatsComponent";
  static constexpr uint32_t kClassKey = 0x2B6E1B9D;

  CombatStatsComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;

  int32_t GetCount(uint32_t index) const override { return CountValue(index); }
  float GetTime(uint32_t) const override { return 0.0f; }
  int32_t* CountRef(uint32_t index) override { return CountAt(index); }
  float* TimeRef(uint32_t) override { return nullptr; }
  int32_t TotalKills() const override;
  int32_t TotalDeaths() const override;
  void RecordDeath(const oStringA& shipType, bool killerIsHuman) override;
  void RecordKill(bool victimIsHuman, const oStringA& shipType) override;
  void RecordShotFired(const oStringA& itemName) override;
  void RecordShotHit(const oStringA& itemName) override;
  // The counting of a kill where the statistics live.
  void ApplyKill(bool victimIsHuman, const oStringA& shipType);
  // The named counter's value (0 when it does not exist yet).
  int32_t NamedCount(const char* prefix, const oStringA& name);

 private:
  void Add(const char* prefix, const oStringA& name);
  void AddAt(uint32_t index);

  TypedRemoteMethod<bool, oStringA>* kill_ = nullptr;
};

class PlayerStatsComponent final : public StatsComponent, public IPlayerStats {
 public:
  static constexpr const char* kClassName = "PlayerStatsComponent";
  static constexpr uint32_t kClassKey = 0x69ABB454;

  PlayerStatsComponent(GameObject* owner, const void* data);
  ~PlayerStatsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  int32_t GetCount(uint32_t index) const override { return CountValue(index); }
  float GetTime(uint32_t index) const override { return TimeValue(index); }
  int32_t* CountRef(uint32_t) override { return nullptr; }
  float* TimeRef(uint32_t) override { return nullptr; }
  void CountLocationEntered() override;
  // One location entered for every live group.
  static void CountLocationEnteredForAll();

  bool Update(float seconds);
  SubscriberSlot slot_;
  static const UpdatePass<PlayerStatsComponent, &PlayerStatsComponent::slot_, float, &PlayerStatsComponent::Update>
      kPass;

 private:
  void OnCountersReady() override;
  bool listed_ = false;
};
