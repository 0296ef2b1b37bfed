// The animation module's counted start-up and shutdown: the job system and
// symbol table users, the track-map cache's skeleton listener, the
// scheduler (the caller's, or an omAnimScheduler_Async the module owns), the
// node pools, the four motion-track names, the decoded-block cache and the
// resource types ("mani", "manis", "hier", "amxml"); and the names of the
// layer's eight frame phases.
//
// Threads: the start-up thread; the first omAnimStartUp does the work, the
// matching last omAnimShutDown undoes it.
#pragma once

#include <cstdint>

class omAnimScheduler;

// The frame phases, in order: the change brackets, the Animate job, the
// advance, the owner's work before, during and after its physics step, the
// swap, and the taking of the override bone definition's vector.
enum omAnimPhase : uint32_t {
  kAnimPhaseBeginChanges = 0,
  kAnimPhaseCalculate = 1,
  kAnimPhaseSourceAdvance = 2,
  kAnimPhasePrePhysics = 3,
  kAnimPhaseSynchronisePhysics = 4,
  kAnimPhasePostPhysics = 5,
  kAnimPhaseSwapBuffers = 6,
  kAnimPhaseSupplyOverriddenBoneDef = 7,
  kAnimPhaseCount = 8,
};
// "BeginAnimChanges" ... "SupplyOverriddenBoneDef"; null past the table.
const char* omAnimPhaseName(uint32_t phase);

// False when the job system, the symbol table or the pools cannot be had
// (nothing is then left started).
bool omAnimStartUp(omAnimScheduler* scheduler = nullptr);
void omAnimShutDown();
