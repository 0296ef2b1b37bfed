// Belt annuli and clusters: the two forms in which a belt or ring of the
// body tree carries its mass. SplitIntoAnnuli lays a power-law surface
// density out over equal-width annuli between the belt's edges;
// MakeBeltClusters takes part of a belt's mass into a few compact clusters
// at random places inside it.
//
// Used by the one job that drives a generation state. SplitIntoAnnuli
// answers false (list left not done, no annuli) when the arena gives no
// storage; MakeBeltClusters answers false when the cluster pool or the
// belt's cluster list gives no storage, keeping the clusters made so far.
// The exponent p = 2, where the power law's integral has no power form,
// uses its logarithmic form 2 pi S0 ln(b / a).
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"

class DiscNode;
class ScratchStack;

struct BeltAnnulus {
  MassTypeComposition mass;
  WideFloat innerRadius;
  WideFloat outerRadius;
  // The disc scale height at the annulus midpoint.
  WideFloat midValue;
};

struct AnnulusList {
  uint8_t done = 0;
  BeltAnnulus* annuli = nullptr;  // from the generation state's scratch arena
  uint32_t count = 0;
  WideFloat innerRadius;
  WideFloat outerRadius;
  int32_t exponent = 0;  // p in 8.24 fixed point
};

// The widest annulus before the count grows past 20 (m).
inline constexpr WideFloat kAnnulusWidth{117440512, 10};  // 7e10
// A belt wider than 2^16 annuli of that width is laid out in 2^16 annuli.
inline constexpr uint32_t kMostAnnuli = 65536;

// Builds `list` between inner and outer: n = max(20, (outer - inner) /
// 7e10) annuli of equal width, annulus k holding m_k = 2 pi S0 (b^(2-p) -
// a^(2-p)) / (2 - p) spread over the source's shares (the source copied
// unchanged when its components sum to 0).
bool SplitIntoAnnuli(AnnulusList* list, ScratchStack* arena, const MassTypeComposition& source, const WideFloat& inner,
                     const WideFloat& outer, int32_t exponent, const WideFloat& s0);

// The clusters of a belt once the generator's number v is drawn: nothing
// when v's belt has clusters disabled. Exposed for the template below.
bool PlaceBeltClusters(uint32_t v, DiscNode* belt);

// Draws one number from `random` (any source with `uint32_t Next()`, the
// generation state's twister) even when clusters are disabled, then adds
// 3 to 12 clusters to the belt, each taking at most half of the belt's mass
// over their count and never more than a component holds.
template <class Random>
bool MakeBeltClusters(Random& random, DiscNode* belt, bool clustersEnabled) {
  const uint32_t v = random.Next();
  if (!clustersEnabled) return true;
  return PlaceBeltClusters(v, belt);
}
