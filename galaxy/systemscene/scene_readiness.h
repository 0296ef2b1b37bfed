// The readiness texts of the scene module (the scene, the body locations),
// which the readiness phases append to their reporter, and the small
// helpers the module shares: interface queries on object handles, double
// vector products and the orthonormalisation of double frames.
//
// Every append does nothing unless the reporter collects ("\n---\n"
// between two reasons) and answers false, so a phase can return it. The
// texts call a StarSystem a "simulation unit". Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix_double.h"

class StarSystem;
class SubscriberHub;

namespace scene_readiness {

// "Delayed by simulation unit not starting up. Simulation unit name: %s.
// System name: %s. System address: %llu." ("<INVALID SIMULATION UNIT>"
// and 0 for a missing system).
bool AppendSystemWait(ReadinessReporter& reporter, const StarSystem* system);
// "Waiting for %u members of phase %s" with the hub's number of lists.
bool AppendPhaseWait(ReadinessReporter& reporter, const SubscriberHub& hub, const char* phaseName);
// "Waiting to synchronise with thread: %s" ("Main" for 0 ... "<unknown>").
bool AppendThreadWait(ReadinessReporter& reporter, uint32_t threadIndex);
// The single-frame text.
bool AppendSingleFrame(ReadinessReporter& reporter);

// True when a star system runs: its generation stored a count of at least 2
// and its state is Ready.
bool IsRunning(const StarSystem* system);

}  // namespace scene_readiness

// The interface of a handle's object while it is live (null otherwise).
template <class I>
I* LiveInterfaceOf(const GameObjectHandle& handle) {
  return static_cast<I*>(handle.LookupInterface(InterfaceIdFor<I>()));
}

// a x b.
oVector3d CrossD(const oVector3d& a, const oVector3d& b);
// Row 2 normalised; row 0 the normalised cross product of the input rows 1
// and 2; row 1 the new row 2 x the new row 0; fourth values 0. The origin
// row is left.
void OrthonormaliseFrame(oMatrix44d* frame);
