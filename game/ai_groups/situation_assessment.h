// SituationAssessment: the component of an AI ship that sizes up a fight
// (ISituationAssessment). It reads the ships through their interfaces and
// leaves the record's arithmetic and its once-a-frame cache to
// SituationAssessmentLogic:
//
//   the damage status (shields present, shield and hull damage, the shield
//       generators' damage as the mean shield damage), ILocation (forward
//       axis and position from the transform's rows 2 and 3, velocity),
//       IDriveProperties (the nominal and the available characteristics'
//       top speeds and turn rates, the thruster factor as the angular
//       acceleration curve value), the unit's pilot (skill, temperament),
//       the control block's owned flag, and the hostile ships of the
//       sensor contacts (ship contacts of a hostile relation) with the
//       target each of them has;
//   IShipCombatFacts for what the ship's weapons and item data tell: the
//       reach of guns and missiles, the flagged weapon, the launcher and
//       gun counts, the limpet module's readiness, the combat style and
//       whether a trigger is held. Without it a ship has reaches of 1 and
//       counts of 0, and keeps the style it had.
//
// Reaches, the flagged weapon and the combat styles are read when the
// subject or the target changes (or the one kept is no longer going live),
// not at every computation.
//
// Both update lists live in the activity update hub: the first clears the
// computed flag every frame, the second runs the component's clock (the
// seconds between computations, for the damage history) by the frame time.
// The component joins them on every machine.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/ai_groups/situation_assessment_logic.h"
#include "game/interfaces/situation_assessment.h"
#include "src/core/app/subscriber_hub.h"

struct ShipWeaponReach {
  float gun = 1.0f;      // m; 1 without guns
  float missile = 1.0f;  // m; 1 without missiles
  bool flagged = false;  // a weapon with type bit 0x10 is fitted
};

class IShipCombatFacts {
 public:
  static constexpr const char* kInterfaceName = "IShipCombatFacts";

  virtual ShipWeaponReach ReadWeaponReach() const = 0;
  // The ship item's combat style, 0 "Fighter" to 4 "Capital"; -1 when the
  // item has no AI data.
  virtual int32_t CombatStyle() const = 0;
  // The ready guided-ordnance launchers; *mineFlag is written by the
  // launchers of mines (the last one decides), else left alone.
  virtual uint32_t CountGuidedOrdnance(bool* mineFlag) const = 0;
  virtual uint32_t CountBeamProjectileWeapons() const = 0;
  // The limpet module is active and has drones aboard.
  virtual bool LimpetsReady() const = 0;
  // Either trigger of the control block is held.
  virtual bool IsTriggerHeld() const = 0;

 protected:
  ~IShipCombatFacts() = default;
};

class SituationAssessment final : public ComponentBase, public ISituationAssessment, private SituationView {
 public:
  static constexpr const char* kClassName = "SituationAssessment";
  static constexpr uint32_t kClassKey = 0xD41D5998u;
  static constexpr uint32_t kPoolElements = 20;

  SituationAssessment(GameObject* owner, const void* data);
  ~SituationAssessment() override;

  uint32_t CountGuidedOrdnance(bool* mineFlag) override;
  uint32_t CountBeamProjectileWeapons() override;
  void Evaluate(SituationRecord* record, const GameObjectHandle& subject, const GameObjectHandle& target,
                const GameObjectHandle& combatTarget) override;
  float Fitness(float base, const SituationCondition* conditions, uint32_t count, const float* values) const override;
  bool HasGunReach(const GameObjectHandle& ship) override;
  bool HasMissileReach(const GameObjectHandle& ship) override;
  bool HasFlaggedWeapon() const override { return subjectReach_.flagged; }
  void ResetDamageRate() override { logic_.ResetDamageRate(); }

  const SituationAssessmentLogic& Logic() const { return logic_; }
  double Clock() const { return clock_; }

  // The first list: the record is computed again after it.
  bool FrameUpdate(float dt);
  // The second list: the clock runs by the frame time.
  bool ClockUpdate(float dt);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  UpdateSlot frameSlot_;
  UpdateSlot clockSlot_;
  static const UpdatePass<SituationAssessment, &SituationAssessment::frameSlot_, float,
                          &SituationAssessment::FrameUpdate>
      kFramePass;
  static const UpdatePass<SituationAssessment, &SituationAssessment::clockSlot_, float,
                          &SituationAssessment::ClockUpdate>
      kClockPass;

 private:
  // SituationView.
  bool IsFullyLive(const GameObjectHandle& object) const override { return object.IsFullyLive(); }
  bool IsGoingLive(const GameObjectHandle& object) const override { return object.IsGoingLiveOrLater(); }
  void Gather(const GameObjectHandle& subject, const GameObjectHandle& target, const GameObjectHandle& combatTarget,
              SituationInputs* in) const override;
  float DamageOf(const GameObjectHandle& subject) const override;
  double Now() const override { return clock_; }

  // Makes the ship the subject, reading its weapons when it is new.
  void TakeSubject(const GameObjectHandle& ship);
  void TakeTarget(const GameObjectHandle& target);

  SituationAssessmentLogic logic_{0.0};
  double clock_ = 0.0;
  GameObjectHandle reachSubject_, reachTarget_;
  ShipWeaponReach subjectReach_, targetReach_;
  float subjectStyle_[4] = {};
  float targetStyle_[4] = {};
};
