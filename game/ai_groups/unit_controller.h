// UnitController: the component of one AI-flown ship (a unit). It keeps the
// unit's named state (the owner's state machine "UnitController", whose
// states run the flight commands), the unit's pilot and the duties offered
// to it (motivations), of which exactly one runs at a time. Each frame, on
// the machine with authority, the running duty is scored as it is and
// every other one scaled by the running duty's interrupt factor for its
// key; a strictly higher score takes control (ties keep the running duty,
// the first of equal challengers wins). With nothing better the built-in
// motivation "IdleFlight" (score 0.01) flies the ship.
//
// Hooks: variables look up the state machine; attach records authority and
// shows the unit's "State" row under "CSM" on the owner's debug messages;
// activation (authority only) starts "IdleFlight" and joins the activity
// update hub; deactivation leaves it; authority gained does what
// activation does, authority lost stops the running duty and leaves the
// list. The object cannot be destroyed while duties are still offered
// (readiness phase 4 reports "m_motivations").
//
// Game thread. Machines without authority never run the update, never
// start a duty and never change the state.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/devtools/debug_message_node.h"
#include "engine/objects/component_base.h"
#include "game/ai_pilots/duty.h"
#include "game/interfaces/ai_engagement.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/app/subscriber_hub.h"

class IDebugMessages;

class UnitController final : public ComponentBase, public IUnitController, public IAIEngagement {
 public:
  static constexpr const char* kClassName = "UnitController";
  static constexpr uint32_t kClassKey = 0x4723BCC9u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr const char* kStateMachineName = "UnitController";
  static constexpr const char* kMotivationsName = "m_motivations";

  UnitController(GameObject* owner, const void* data);
  ~UnitController() override;

  // IUnitController.
  void SetState(const char* name) override;
  bool IsInState(const char* name) const override;
  const char* GetState() const override;
  void AddMotivation(Duty* duty) override;
  void RemoveMotivation(Duty* duty) override;
  void ReleaseControl(Duty* duty) override;
  IAIPilot* GetPilot() const override { return pilot_; }
  void SetPilot(IAIPilot* pilot) override { pilot_ = pilot; }
  void ClearPilot() override { pilot_ = nullptr; }
  oStringA PreviousMotivationName() const override { return choice_.previousName; }
  Duty* GetActiveMotivation() const override { return choice_.running; }
  const void* GetStoredWord() const override { return storedWord_; }
  void SetStoredWord(const void* word) override { storedWord_ = word; }
  bool HasMotivationNamed(const char* text) const override;
  bool IsPolice() const override;

  // IAIEngagement: set while a fire style fires the unit's weapons.
  void SetEngaged(bool engaged) override { engaged_ = engaged; }
  bool IsEngaged() const override { return engaged_; }

  // One frame's choice; never ends the entry.
  bool Update(float dt);

  uint32_t MotivationCount() const { return choice_.offered.Count(); }
  // The last choice's scores.
  const oArray<DutyChoice::Score>& LastScores() const { return choice_.lastScores; }
  DebugLabelValueRow* StateDisplay() const { return stateNode_.Get(); }
  Duty* BuiltInMotivation() { return &idle_; }

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  UpdateSlot slot_;
  static const UpdatePass<UnitController, &UnitController::slot_, float, &UnitController::Update> kPass;

 private:
  // The built-in motivation takes control and the update list is joined.
  void TakeControl();
  // The running duty stops and the built-in one starts in its place.
  void HandBack();

  IdleFlightMotivation idle_;
  DutyChoice choice_;
  BoundInterface machine_;
  IDebugMessages* display_ = nullptr;
  DebugRef<DebugLabelValueRow> stateNode_;
  IAIPilot* pilot_ = nullptr;
  const void* storedWord_ = nullptr;
  bool engaged_ = false;
  bool authority_ = false;
};
