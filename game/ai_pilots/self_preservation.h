// The AI behaviours by which a pilot saves itself. Each is an activity of
// the pilot object's state machines; its record's fields start at +4:
//
//   AIFlee             +4 minimum and +8 maximum flee time (f32, s). Start
//                      flees (weight 3) from a random direction for
//                      min + skill x (max - min) seconds; then the pilot's
//                      default state, and the behaviour finishes. A ship
//                      that is gone or has no position finishes it at once.
//                      Stop clears the flee.
//   SelfPreservation   +4 a word it does not read, +8 switch factor (f32),
//                      +12 retaliation response. Turns on the ship that has
//                      been the worst nuisance (the niggle tracker's worst
//                      object) once the current target's nuisance is below
//                      switch factor x the worst one's: attack slot 2,
//                      hardpoints out, the tracker's flag 1 (retaliating).
//                      A ship this one dropped cargo for is never attacked.
//                      A target that is not a ship stands for its parent
//                      when that is one. Stop clears slot 2 and the flag.
//
// Services are found through the pilot object's parents at construction; a
// missing one skips the step that needs it. Game thread.
#pragma once

#include <cstdint>

#include "game/ai_pilots/updating_activity.h"

class IAIPilot;
class INiggleTracker;
class IShipControl;
class IShipDocking;
class ITacticSets;
class ITargetCalculation;
class ITargetState;

class AIFlee final : public UpdatingActivity<AIFlee> {
 public:
  static constexpr const char* kClassName = "AIFlee";
  AIFlee(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  float TimeLeft() const { return timeLeft_; }

 private:
  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  float timeLeft_ = 0.0f;
};

class SelfPreservation final : public UpdatingActivity<SelfPreservation> {
 public:
  static constexpr const char* kClassName = "SelfPreservation";
  SelfPreservation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override { JoinList(); }
  void Stop() override;
  bool Update(float dt);

 private:
  // Attack slot 2 on the offender, hardpoints out, flag 1.
  void Retaliate(const GameObjectHandle& offender);

  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  INiggleTracker* niggles_ = nullptr;
  IShipControl* control_ = nullptr;
  IShipDocking* docking_ = nullptr;
  ITargetState* tracker_ = nullptr;
};
