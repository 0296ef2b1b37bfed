// AccretionDisc: the disc of gas and solids around a primary of the body
// tree, from which its satellites form, and DiscRing, one annulus of it.
// Every primary embeds one; it stays in the Finished state (3) with no rings
// until Start lays it out. Rings come from the generation state's ring arena
// (a ScratchStack) and are never given back one by one.
//
// Used by the one job that drives the disc's generation state. Start with a
// degenerate extent (outer not beyond inner) lays out 20 rings of zero
// width; a ring arena that runs out leaves the disc without rings (it takes
// no share of added material and answers 0 for its mass).
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"

class PrimaryNode;
class ScratchStack;

struct DiscRing {
  MassTypeComposition mass;
  WideFloat innerRadius;
  WideFloat midRadius;
  WideFloat outerRadius;
  WideFloat scaleHeight;
  WideFloat embryoMass;
  WideFloat embryoFlag;
};
static_assert(sizeof(DiscRing) == 80, "ten WideFloats");

enum AccretionDiscState : int32_t {
  kDiscGasPhase = 0,
  kDiscGrowth = 1,
  kDiscLateStage = 2,
  kDiscFinished = 3,
};

class AccretionDisc {
 public:
  AccretionDisc(PrimaryNode* discOwner, ScratchStack* arena) : owner(discOwner), ringArena(arena) {}

  // Lays the disc out between inner and outer (m): max(20, ToInt64((outer -
  // inner) / 7e10)) rings of equal width, each holding the mass of the
  // surface-density law sigma0 r^-n over its span, with the composition's
  // shares (copied unscaled when the composition has no mass); gas phase;
  // active.
  void Start(const MassTypeComposition& composition, const WideFloat& inner, const WideFloat& outer,
             int32_t densityIndex, const WideFloat& sigma0);
  // One step of the disc: a finished disc (or one never started) asks for
  // no step (-1) and does not advance. The evolution of a started disc is
  // the disc model's; until it runs, a started disc is left as laid out
  // and asks for no step either.
  WideFloat Step(const WideFloat& dt);
  // When active and in the gas phase with rings: takes 0.3 of c, spread in
  // equal shares over the rings, and leaves the rest in c.
  void TakeShare(MassTypeComposition* c);
  // The index of the ring holding radius r (always a valid ring; 0 when the
  // disc has none).
  uint32_t RingIndexAt(const WideFloat& r) const;
  // Sums over the rings, in ring order.
  WideFloat TotalMass() const;
  MassTypeComposition TotalComposition() const;

  uint8_t active = 0;
  PrimaryNode* owner;
  ScratchStack* ringArena;
  DiscRing* rings = nullptr;
  uint32_t ringCount = 0;
  uint32_t ringCapacity = 0;
  WideFloat innerRadius = WideFloat::FromInt(-1, 0);
  WideFloat outerRadius = WideFloat::FromInt(-1, 0);
  int32_t densityIndex = 0;
  WideFloat sigma0;
  int32_t state = kDiscFinished;
  WideFloat elapsed;
};
