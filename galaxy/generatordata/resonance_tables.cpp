/*
 * Builds the resonance tables from fixed integer pairs, then derives the zones between
 * neighbouring planet resonances. The zone constructor reads two adjacent entries of the sorted
 * table, so filling and sorting come first. The tables are shared globals without locking; readers
 * must stay outside the build and the reset.
 */
#include "galaxy/generatordata/resonance_tables.h"

#include "galaxy/generator/sorts.h"

ResonanceFactors ResonanceTable[kResonanceCount];
ResonanceFactors RingResonanceTable[kRingResonanceCount];
ResonanceZone ResonanceZoneTables[2][kResonanceCount];

namespace {

// Flattened pairs: pair k sits at 2k and 2k + 1. The order is free because the tables are sorted
// after filling, but a list shorter than its count would compile and leave zero pairs.
const uint16_t kPlanetPairs[kResonanceCount * 2] = {2, 1, 3, 1, 3, 2};
const uint16_t kRingPairs[kRingResonanceCount * 2] = {2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1, 3, 2, 5, 2, 7,
                                                      2, 4, 3, 5, 3, 7, 3, 5, 4, 7, 4, 6, 5, 7, 5, 7, 6};

}  // namespace

// Index 0 is not allowed, since index - 1 would wrap around.
ResonanceZone::ResonanceZone(const ResonanceFactors* table, uint32_t index, Side side) {
  const ResonanceFactors& entry = table[index];
  const ResonanceFactors& previous = table[index - 1];
  WideFloat r, rn, w, wn;
  if (side == kInner) {
    r = entry.innerRatio;
    rn = previous.innerRatio;
    w = entry.outerWeight;
    wn = previous.outerWeight;
  } else {
    r = previous.outerRatio;
    rn = entry.outerRatio;
    w = previous.innerWeight;
    wn = entry.innerWeight;
  }
  ratio = r;
  neighbourRatio = rn;

  WideFloat s = w;
  s += wn;
  // The centre divides the gap in proportion to the weights: with r 0.5, rn 0.7, w 3 and wn 1, f
  // is 0.75 and the centre 0.65.
  const WideFloat f = WideFloat::Divide(w, s);
  WideFloat d = rn;
  d -= r;
  centre = r;
  centre += WideFloat::Multiply(d, f);

  const WideFloat k = WideFloat::Divide(WideFloat::FromInt64(99, 0), WideFloat::FromInt64(100, 0));
  WideFloat t[2];
  const WideFloat bounds[2] = {r, rn};
  for (int n = 0; n < 2; ++n) {
    WideFloat e = bounds[n];
    e -= centre;
    const WideFloat q = WideFloat::Multiply(e, e);
    // This leaves q / 99, the value for which q / (q + t) is 0.99. Keeping the smaller of the two
    // ties the spread to the bound nearer the centre.
    t[n] = WideFloat::Divide(q, k);
    t[n] -= q;
  }
  spread = WideFloat::Less(t[0], t[1]) ? t[0] : t[1];

  const WideFloat g = WideFloat::Divide(WideFloatOne, WideFloat::FromInt(1, 2));
  WideFloat h = rn;
  h -= r;
  h = WideFloat::Divide(h, WideFloat::FromInt(2, 0));
  const WideFloat h2 = WideFloat::Multiply(h, h);
  const WideFloat h4 = WideFloat::Multiply(h2, h2);

  WideFloat e1 = h4;
  e1 += g;
  const WideFloat q1 = WideFloat::Divide(WideFloatOne, e1);
  WideFloat tenth = WideFloat::FromInt(1, -1);
  tenth -= q1;
  WideFloat e2 = h4;
  e2 += g;
  // h4 is a divisor here, so the two neighbouring ratios must differ.
  scale = WideFloat::Multiply(WideFloat::Divide(e2, h4), tenth);
  offset = WideFloatOne;
  offset -= WideFloat::Multiply(scale, g);
}

void BuildRatioTables() {
  for (uint32_t k = 0; k < kResonanceCount; ++k)
    ResonanceTable[k] = ResonanceFactors(kPlanetPairs[2 * k], kPlanetPairs[2 * k + 1]);
  for (uint32_t k = 0; k < kRingResonanceCount; ++k) {
    RingResonanceTable[k] = ResonanceFactors(kRingPairs[2 * k], kRingPairs[2 * k + 1]);
  }
  SortResonanceFactors(ResonanceTable, ResonanceTable + kResonanceCount);
  SortResonanceFactors(RingResonanceTable, RingResonanceTable + kRingResonanceCount);
  for (int side = 0; side < 2; ++side) {
    // The first entry has no predecessor to form a zone with.
    ResonanceZoneTables[side][0] = ResonanceZone();
    for (uint32_t z = 1; z < kResonanceCount; ++z) {
      ResonanceZoneTables[side][z] = ResonanceZone(ResonanceTable, z, static_cast<ResonanceZone::Side>(side));
    }
  }
}

void FreeRatioTables() {
  for (ResonanceFactors& entry : ResonanceTable) entry = ResonanceFactors();
  for (ResonanceFactors& entry : RingResonanceTable) entry = ResonanceFactors();
  for (auto& side : ResonanceZoneTables) {
    for (ResonanceZone& zone : side) zone = ResonanceZone();
  }
}
