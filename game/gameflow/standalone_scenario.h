// Stand-alone scenarios (the tutorials).
//
// StandAloneScenarioManager (class key 0x96E32A3D, pool 20): the root's
// scenario service. It keeps the name of the scenario to play; starting it
// makes a local-only object of the prototype "StandAloneScenarioBase" and
// starts that object's machine "StandAloneScenarioCSM" in "Init", the
// machine's definition named by the scenario's item (found by the
// scenario's name; none when the item database does not know it). The
// scenario's progress is read from the machine's current state, names
// compared exactly: "Init" or none initialising, "Success" and "Failure" the
// end, anything else running. Stopping forgets the name and kills the
// object (reason 0); restarting stops and keeps the name, so the scenario
// is pending again. A running scenario (its object exists) blocks random
// events.
//
// InitStandAloneScenario (activity key 0x8F61A6B6, pool 20): starts a
// pending scenario and blocks its state while the scenario's object is
// still initialising.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/random_event_services.h"
#include "src/core/text/string.h"

class StandAloneScenarioManager final : public ComponentBase, public IScenarioService {
 public:
  static constexpr const char* kClassName = "StandAloneScenarioManager";
  static constexpr uint32_t kFactoryKey = 0x96E32A3Du;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr const char* kPrototype = "StandAloneScenarioBase";
  static constexpr const char* kMachine = "StandAloneScenarioCSM";
  enum State : int32_t { kInitialising = 0, kRunning = 1, kSucceeded = 2, kFailed = 3, kNone = 4 };

  StandAloneScenarioManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // The state of the scenario's machine by its current state's name.
  static State StateOfName(const char* name);
  State GetState() const;

  // IScenarioService.
  bool BlocksRandomEvents() const override { return HasScenarioObject(); }
  bool GetCurrentScenarioName(oStringA* name) const override;
  void RestartScenario() override;
  void SetScenarioName(const oStringA& name) override { name_ = name; }
  void StartScenario() override;
  void StopScenario() override;
  bool IsStartPending() const override { return !name_.IsEmpty() && !HasScenarioObject(); }
  bool HasScenarioObject() const override { return scenario_.IsSet(); }
  bool HasStarted() const override { return HasScenarioObject() && GetState() != kInitialising; }
  oStringA GetScenarioName() const override { return name_; }
  bool IsSucceeded() const override { return GetState() == kSucceeded; }
  bool IsFailed() const override { return GetState() == kFailed; }

  const GameObjectHandle& ScenarioObject() const { return scenario_; }

 private:
  GameObjectHandle scenario_;
  oStringA name_;
};

class InitStandAloneScenario final : public Activity {
 public:
  static constexpr const char* kClassName = "InitStandAloneScenario";
  static constexpr uint32_t kFactoryKey = 0x8F61A6B6u;
  static constexpr uint32_t kPoolBlock = 20;

  InitStandAloneScenario(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter&) override { return true; }
  // Starts the scenario when one is pending.
  void Start() override;
  // While the scenario's object has not left "Init".
  bool IsBlocking() const override;

 private:
  IScenarioService* scenarios_;
};
