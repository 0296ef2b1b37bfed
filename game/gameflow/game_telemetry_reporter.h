// GameTelemetryReporter: the root's component that turns game events into
// telemetry events of the owner's queue: "InputPresetChange" ("from=",
// "&to="), "InputRebinding" ("control=", "&from=", "&to=" with the inputs'
// display names, the low byte of each character), the input events under
// code 4068607930, and at a scenario's end "EndScenario" ("name=",
// "&result=" Quit/Failure/Success, "&gametime=", "&realtime=" from the
// server clock, never negative), "EndScenarioShipState" ("&shieldDamage=",
// "&armourDamage=", 1.0 each while the ship has no health interface), one
// "EndScenarioWeaponShotCount" per weapon the player fired and one
// "EndScenarioDamageDealtTotal" per module the player damaged, in the order
// of the items' keys. Only the local player's shots and damage count; an
// end without a beginning reports nothing. Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/game_telemetry.h"
#include "game/interfaces/item_database.h"

class GameTelemetryReporter final : public ComponentBase,
                                    public IInputTelemetry,
                                    public IScenarioTelemetry,
                                    public ICombatTelemetry {
 public:
  static constexpr const char* kClassName = "GameTelemetryReporter";
  static constexpr const char* kInterfaceName = "GameTelemetryReporter";
  // Known to data as "GameTelemetry".
  static constexpr uint32_t kFactoryKey = 0xB487A07Au;
  static constexpr uint32_t kInputEvent = 4068607930u;

  GameTelemetryReporter(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  void ReportInputPresetChange(const oStringA& from, const oStringA& to) override;
  void ReportInputRebinding(const oStringA& control, uint32_t oldCode, uint32_t newCode) override;
  void ReportInputEvent(const oStringA& parameters) override;
  void BeginScenario(const oStringA& name) override;
  void EndScenario(int32_t result) override;
  void CountShot(const GameObjectHandle& shooter, const ItemHandle& weapon) override;
  void AddDamage(float amount, const std::vector<GameObjectHandle>& shooters, const ItemHandle& module) override;

 private:
  void Post(const char* event, const oStringA& data);
  uint64_t Now();
  static bool IsPlayer(const GameObjectHandle& object);

  oStringA scenario_;
  int32_t gameTime_ = 0;
  uint64_t start_ = 0;
  // By the item's key: the item and its count or total.
  std::map<uint32_t, std::pair<ItemHandle, uint32_t>> shots_;
  std::map<uint32_t, std::pair<ItemHandle, float>> damage_;
};
