// The situation record of one AI ship, apart from the component that
// gathers the ships' values (SituationView): the record is computed at most
// once a frame (the per-frame pass and every change of subject, target or
// combat target ask for it again) and copied out otherwise. A subject or
// target that is not fully live leaves the caller's record alone and makes
// the next call start over; a new subject restarts the damage baseline and
// rate (the buckets carry on).
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/ai_groups/situation_values.h"

class SituationView {
 public:
  virtual bool IsFullyLive(const GameObjectHandle& object) const = 0;
  virtual bool IsGoingLive(const GameObjectHandle& object) const = 0;
  // Everything the values need of the three objects but the damage taken.
  virtual void Gather(const GameObjectHandle& subject, const GameObjectHandle& target,
                      const GameObjectHandle& combatTarget, SituationInputs* in) const = 0;
  // Shield plus hull damage of the subject (0 when it has none to tell).
  virtual float DamageOf(const GameObjectHandle& subject) const = 0;
  // The root object's clock, seconds.
  virtual double Now() const = 0;

 protected:
  ~SituationView() = default;
};

class SituationAssessmentLogic {
 public:
  explicit SituationAssessmentLogic(double now) : lastEvaluation_(now) {}

  void Evaluate(const SituationView& view, SituationRecord* record, const GameObjectHandle& subject,
                const GameObjectHandle& target, const GameObjectHandle& combatTarget);
  // The per-frame pass.
  void FramePass() { computed_ = false; }
  void ResetDamageRate() { damage_.rate = 0.0f; }
  // Makes the object the subject (as the reach questions do).
  void SetSubject(const SituationView& view, const GameObjectHandle& subject);

  bool IsComputed() const { return computed_; }
  const GameObjectHandle& Subject() const { return subject_; }
  const SituationDamageHistory& Damage() const { return damage_; }

 private:
  void SetTarget(const SituationView& view, const GameObjectHandle& target);

  GameObjectHandle subject_, target_, combatTarget_;
  SituationDamageHistory damage_;
  SituationRecord cached_ = {};
  bool computed_ = false;
  double lastEvaluation_;
};
