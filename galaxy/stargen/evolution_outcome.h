// EvolutionOutcome: what the end of a system's evolution does to the primaries
// the settling pass hands it to (the root, and the members of a binary at the
// root). Each such primary draws its own event from its mass: none, the
// migration of its heaviest planet inwards (pushing the planets it passes out
// along a chain of 2:1 resonances, or out of the system), or one extra planet
// on an eccentric orbit in the system's free space; a choice of 1 also
// excites the outer system (random inclinations and eccentricities, the
// outermost satellites lost).
//
// Used by the one job that drives the generation state; every number comes
// from the state's random source in a fixed order. No error path: a node the
// pools cannot give abandons the state (an empty system, logged) and the event
// stops there.
#pragma once

#include <cstdint>

class GenNode;
class OrbitNode;
class PrimaryNode;
class SystemGenerator;

struct EvolutionOutcome {
  uint32_t choice;  // 1 adds the excitation of the outer system
  uint32_t count;   // the event: 1 migration, 2 extra planet, else none
  bool flag;        // carried, not read

  // A copy whose count is drawn for this body: weights 100, 2 x w1 and 10
  // for counts 0, 1 and 2, w1 growing with the body's mass in solar masses
  // towards 0.99 / (1 - e^-6).
  EvolutionOutcome ForBody(SystemGenerator& gen, PrimaryNode& body) const;
  // Runs the event of count on the body's satellites, then the excitation
  // when choice is 1 (also after an event that ended early).
  void Apply(SystemGenerator& gen, PrimaryNode& body) const;
  // Reduces a binary to its heavier member, which takes the other's whole
  // composition (the lighter one and the pair node are deleted); a body
  // comes back unchanged, anything else as null. With an orbit, the
  // survivor takes the node's place on it.
  static PrimaryNode* CollapseToBody(OrbitNode* orbit, GenNode* node);
};

// Takes entry i out of the body's satellites by moving it step by step to the
// end and lowering the count; the others keep their order and the node itself
// is not deleted. i must be an entry of the list.
void RemoveSatellite(PrimaryNode& body, uint32_t i);
