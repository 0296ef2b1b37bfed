#include "game/physics/physics_step_hubs.h"

void PhysicsStepHubs::RunHub(SubscriberHub& hub, float seconds, const oPhysics::StepInfo& step) {
  if (hub.IsIdle()) return;
  const PhysicsStepArgument argument{seconds, &step};
  hub.Run(&argument);
}

void PhysicsStepHubs::SubstepBegin(const oPhysics::StepInfo& step) { RunHub(substepHub_, step.substepLength, step); }

void PhysicsStepHubs::Solved(const oPhysics::StepInfo& step) {
  RunHub(solvedHub_, step.substepLength, step);
  if (step.substepIndex + 1 == step.substepCount) {
    RunHub(stepHub_, step.substepLength * static_cast<float>(step.substepCount), step);
  }
}

void PhysicsStepHubs::SubstepEnd(const oPhysics::StepInfo&) { ++substeps_; }

void PhysicsStepHubs::StepEnd(const oPhysics::StepInfo& step) {
  if (step.substepCount == 0) RunHub(stepHub_, 0.0f, step);
}
