// What the game reports to the web API's telemetry through the root's game
// telemetry reporter: input preset and binding changes, scenarios with
// their outcome, and the player's shots and damage during a scenario.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class ItemHandle;

class IInputTelemetry {
 public:
  static constexpr const char* kInterfaceName = "IInputTelemetry";
  virtual void ReportInputPresetChange(const oStringA& from, const oStringA& to) = 0;
  // The two inputs by their codes (their display names are reported).
  virtual void ReportInputRebinding(const oStringA& control, uint32_t oldCode, uint32_t newCode) = 0;
  virtual void ReportInputEvent(const oStringA& parameters) = 0;

 protected:
  ~IInputTelemetry() = default;
};

class IScenarioTelemetry {
 public:
  static constexpr const char* kInterfaceName = "IScenarioTelemetry";
  virtual void BeginScenario(const oStringA& name) = 0;
  // Result 0 "Quit", 1 "Failure", 2 "Success".
  virtual void EndScenario(int32_t result) = 0;

 protected:
  ~IScenarioTelemetry() = default;
};

class ICombatTelemetry {
 public:
  static constexpr const char* kInterfaceName = "ICombatTelemetry";
  virtual void CountShot(const GameObjectHandle& shooter, const ItemHandle& weapon) = 0;
  virtual void AddDamage(float amount, const std::vector<GameObjectHandle>& shooters, const ItemHandle& module) = 0;

 protected:
  ~ICombatTelemetry() = default;
};

// The options the player committed, as one query text ("FOVoption=...").
class IOptionsTelemetry {
 public:
  static constexpr const char* kInterfaceName = "IOptionsTelemetry";
  virtual void ReportGraphicsOptions(const oStringA& report) = 0;

 protected:
  ~IOptionsTelemetry() = default;
};
