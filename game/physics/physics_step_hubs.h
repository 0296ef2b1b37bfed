// PhysicsStepHubs: the world listener of a physics system and its three
// step hubs. Game components subscribe per-type update functions (taking a
// const PhysicsStepArgument&) to act between the world's phases:
//
//   substep hub: at the start of every substep, with the substep length;
//   solved hub:  after every substep's solver phase, with the substep length;
//   step hub:    once per step: after the last substep's solver phase with
//                the stepped time (substep length x count), or at the end of
//                a step without substeps with 0.
//
// Hubs run on the stepping thread and are skipped while idle. Subscribe and
// unsubscribe from any thread (the hubs' own rules).
#pragma once

#include <cstdint>

#include "engine/physics/world_listener.h"
#include "src/core/app/subscriber_hub.h"

struct PhysicsStepArgument {
  float seconds;                   // see above
  const oPhysics::StepInfo* step;  // the world's step record
};

class PhysicsStepHubs final : public oPhysics::WorldListener {
 public:
  SubscriberHub& SubstepHub() { return substepHub_; }
  SubscriberHub& SolvedHub() { return solvedHub_; }
  SubscriberHub& StepHub() { return stepHub_; }

  // Substeps counted since the last ResetSubsteps.
  uint32_t Substeps() const { return substeps_; }
  void ResetSubsteps() { substeps_ = 0; }

  void StepBegin(const oPhysics::StepInfo&) override {}
  void SubstepBegin(const oPhysics::StepInfo& step) override;
  void ContactsReady(const oPhysics::StepInfo&) override {}
  void Solved(const oPhysics::StepInfo& step) override;
  void SubstepEnd(const oPhysics::StepInfo& step) override;
  void StepEnd(const oPhysics::StepInfo& step) override;
  void BodiesAdded(oPhysics::Body* const*, uint32_t) override {}
  void BodiesRemoved(oPhysics::Body* const*, uint32_t) override {}
  void BodiesWoke(oPhysics::Body* const*, uint32_t) override {}
  void BodiesSlept(oPhysics::Body* const*, uint32_t) override {}
  void ConstraintsAdded(oPhysics::Constraint* const*, uint32_t) override {}
  void ConstraintsRemoved(oPhysics::Constraint* const*, uint32_t) override {}

 private:
  static void RunHub(SubscriberHub& hub, float seconds, const oPhysics::StepInfo& step);

  SubscriberHub substepHub_;
  SubscriberHub solvedHub_;
  SubscriberHub stepHub_;
  uint32_t substeps_ = 0;
};
