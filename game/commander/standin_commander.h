// StandInCommander: the commander subsystem's stand-in until it is built.
// The root's component (StandInCommander) is the commander data service:
// ready at once, it makes the player's commander object from the prototype
// "StandInPlayer" under the root and drops it on request. The commander
// object's component (StandInPlayerCharacter) is the player's character:
// it loads at once (result 0), keeps the starting location and ship the
// flow hands it, and when the flow places the player it creates the point
// of focus ("PointOfFocus") and the ship ("StandInShip") under the
// destination location; without a "StandInShip" prototype the point of
// focus stands for the ship (said once). Locale "English/UK".
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/commander_data_service.h"

class StandInCommander final : public ComponentBase, public ICommanderDataService {
 public:
  static constexpr const char* kClassName = "StandInCommander";
  static constexpr const char* kPlayerPrototype = "StandInPlayer";

  StandInCommander(GameObject* owner, const void* data);
  ~StandInCommander() override;

  // ICommanderDataService.
  uint32_t GetLocalUserId() const override { return 1; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return commander_; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override;
  bool IsDataReady() const override { return true; }
  bool HasCurrentRecord() const override { return commander_.IsSet(); }
  void ReleaseCommanderObject() override;
  void CreateCommanderObject(bool first, bool second) override;

  const char* GetLocale() const { return "English/UK"; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

 private:
  GameObjectHandle commander_;
};

class StandInPlayerCharacter final : public ComponentBase, public IPlayerCharacter, public ICommanderSave {
 public:
  static constexpr const char* kClassName = "StandInPlayerCharacter";
  static constexpr const char* kFocusPrototype = "PointOfFocus";
  static constexpr const char* kShipPrototype = "StandInShip";

  StandInPlayerCharacter(GameObject* owner, const void* data);
  ~StandInPlayerCharacter() override;

  // IPlayerCharacter.
  GameObjectHandle GetCurrentShip() const override { return ship_; }
  void SetCurrentShip(const GameObjectHandle& ship) override { ship_ = ship; }
  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override { return 1; }
  const oStringA& GetCommanderName() const override { return name_; }
  bool IsReady() const override { return true; }
  void SetStartingLocation(const StartingLocationRecord& record, uint32_t flag) override;
  void SetStartingShip(const oStringA& first, const oStringA& second) override;
  uint64_t GetCurrentSystemAddress() const override { return start_.words[0] & ((1ull << 55) - 1); }
  void SetShipDestination(const GameObjectHandle& location) override;
  void SetFocusDestination(const GameObjectHandle& location) override;
  GameObjectHandle GetFocusObject() const override { return focus_; }
  void ReleaseShip() override;
  void ReleaseInFlightState() override;

  // ICommanderSave: loads at once.
  void StartLoading() override { loadResult_ = 0; }
  int32_t GetLoadResult() const override { return loadResult_; }

  const StartingLocationRecord& StartingLocation() const { return start_; }
  const oStringA& StartingShip() const { return shipName_; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnDeactivated() override;

 private:
  GameObjectHandle Spawn(const char* prototype, const GameObjectHandle& parent) const;

  oStringA name_{"StandIn Commander"};
  StartingLocationRecord start_;
  oStringA shipName_;
  GameObjectHandle focus_;
  GameObjectHandle ship_;
  int32_t loadResult_ = -1;
  bool shipMissingSaid_ = false;
};

// Registers and removes the two component types.
void RegisterStandInCommanderTypes();
void UnregisterStandInCommanderTypes();
