// PreflightCheckComponent (class key 0x8A94D71C): the player character's
// start-flow stage (0x00FFFFFF at construction, which counts as complete)
// and its pre-flight check object, behind IPreflightCheck. It follows the
// commander record events: an applied record sets the stage to the
// record's start-up state, a re-applied one to 0, and a save capture writes
// the stage back as the record's start-up state. A finished check sets the
// current ship's flight assist mode to 2 and raises the stage to 50.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/commander/commander_save_component.h"
#include "game/interfaces/preflight_check.h"

class PreflightCheckComponent final : public ComponentBase, public IPreflightCheck, public ICommanderRecordSubscriber {
 public:
  static constexpr const char* kClassName = "PreflightCheckComponent";
  static constexpr uint32_t kClassKey = 0x8A94D71C;
  static constexpr const char* kPreflightPrototype = "PreFlightCheckManager";
  // The flight assist mode the ship's control block takes when a check
  // finishes.
  static constexpr uint8_t kFinishedAssistMode = 2;

  PreflightCheckComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool IsStartComplete() const override { return stage_ >= kStartComplete; }
  bool HasPreflightObject() const override { return preflight_.IsSet(); }
  GameObjectHandle GetPreflightObject() const override { return preflight_; }
  void StartPreflight() override;
  void FinishPreflight(bool finished) override;
  int32_t GetStage() const override { return stage_; }
  void SetStage(int32_t stage) override { stage_ = stage; }
  void RaiseStage(int32_t stage) override { stage_ = stage > stage_ ? stage : stage_; }

  void OnCommanderRecord(Event event, CommanderRecord& record) override;

 private:
  GameObjectHandle preflight_;
  int32_t stage_ = kNoStartFlow;
};
