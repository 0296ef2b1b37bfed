/*
 * Cuts a disc into rings of equal width, gives each the mass that a power-law surface density puts
 * there, and keeps the rings for later look-ups and sums. Start comes first: it takes the ring
 * array from ringArena and sets the gas phase and the active flag that TakeShare tests. When the
 * arena yields no memory, ringCount stays 0 and the other methods work on no rings.
 */
#include "galaxy/stargen/accretion_disc.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/disc_scale_height.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/stargen/scratch_stack.h"

namespace {

MassTypeComposition Add(const MassTypeComposition& a, const MassTypeComposition& b) {
  MassTypeComposition r = a;
  for (int i = 0; i < eMassTypes_Count; ++i) r.mass[i] += b.mass[i];
  return r;
}

}  // namespace

void AccretionDisc::Start(const MassTypeComposition& composition, const WideFloat& inner, const WideFloat& outer,
                          int32_t n, const WideFloat& s0) {
  innerRadius = inner;
  outerRadius = outer;
  densityIndex = n;
  sigma0 = s0;
  state = kDiscGasPhase;
  const WideFloat span = WideFloat::Subtract(outer, inner);
  // A span of 7e12 m gives about 100 rings; 7e11 m would give about 10, so it is cut into 20 of
  // 3.5e10 m instead.
  int64_t count = WideFloat::Divide(span, WideFloat::FromInt(7, 10)).ToInt64();
  if (count < 20) count = 20;
  // A disc wider than any arena block could describe is capped: 2^16 rings
  // of 7e10 m reach far beyond any disc the set-up makes.
  if (count > 65536) count = 65536;
  ringCount = 0;
  ringCapacity = 0;
  rings = ringArena != nullptr ? static_cast<DiscRing*>(ringArena->Alloc(sizeof(DiscRing) * size_t(count))) : nullptr;
  if (rings != nullptr) {
    ringCount = static_cast<uint32_t>(count);
    ringCapacity = ringCount;
    const WideFloat width = WideFloat::Divide(span, WideFloat::FromInt64(count, 0));
    const WideFloat sum = WideFloat::SumOfFour(composition.mass);
    const int32_t power = WideFloat::kOne * 2 - n;  // 2 - n in 8.24
    const WideFloat two = WideFloat::FromInt(2, 0);
    // Integrating 2 pi r sigma0 r^-n from a to b gives factor x (b^(2-n) - a^(2-n)); for n = 1
    // that is 2 pi sigma0 (b - a), so rings of equal width weigh the same.
    const WideFloat factor =
        WideFloat::Divide(WideFloat::Multiply(s0, TwoPi), WideFloat::Subtract(two, WideFloat::FromMantissa(n, 0)));
    WideFloat r = inner;
    for (uint32_t k = 0; k < ringCount; ++k) {
      DiscRing& ring = rings[k];
      ring = DiscRing{};
      const WideFloat next = WideFloat::Add(r, width);
      ring.innerRadius = r;
      ring.outerRadius = next;
      ring.midRadius = WideFloat::Add(r, WideFloat::Divide(width, two));
      ring.scaleHeight = DiscScaleHeight(ring.midRadius);
      // For n = 2 the power law's integral is logarithmic: 2 pi sigma0 ln(b / a).
      const WideFloat mk =
          power == 0 ? WideFloat::Multiply(WideFloat::Multiply(s0, TwoPi), WideFloat::Ln(WideFloat::Divide(next, r)))
                     : WideFloat::Multiply(factor, WideFloat::Subtract(WideFloat::PowFixed(next, power),
                                                                       WideFloat::PowFixed(r, power)));
      if (sum.IsZero()) {
        ring.mass = composition;
      } else {
        // Only the proportions of the composition count: masses 3, 1, 0, 0 with mk = 8 give a
        // scale of 2 and a ring of 6, 2, 0, 0.
        const WideFloat scale = WideFloat::Divide(mk, sum);
        for (int i = 0; i < eMassTypes_Count; ++i) ring.mass.mass[i] = WideFloat::Multiply(composition.mass[i], scale);
      }
      r = next;
    }
  }
  active = 1;
}

// Moves a fixed fraction of c into the disc, split evenly over the rings whatever their mass, and
// takes the same amount off c, so the sum is kept apart from rounding. An early return leaves c
// untouched.
void AccretionDisc::TakeShare(MassTypeComposition* c) {
  if (active == 0 || state != kDiscGasPhase || ringCount == 0) return;
  MassTypeComposition share;
  for (int i = 0; i < eMassTypes_Count; ++i) share.mass[i] = WideFloat::Multiply(c->mass[i], WideFloatLiterals::k0p3);
  const WideFloat each = WideFloat::Divide(WideFloatOne, WideFloat::FromUInt32(ringCount, 0));
  MassTypeComposition part;
  for (int i = 0; i < eMassTypes_Count; ++i) part.mass[i] = WideFloat::Multiply(share.mass[i], each);
  for (uint32_t k = 0; k < ringCount; ++k) rings[k].mass = Add(rings[k].mass, part);
  for (int i = 0; i < eMassTypes_Count; ++i) c->mass[i] = WideFloat::Subtract(c->mass[i], share.mass[i]);
}

uint32_t AccretionDisc::RingIndexAt(const WideFloat& r) const {
  // 0 is also the index of the first ring, so callers must check ringCount before using the
  // answer.
  if (ringCount == 0) return 0;
  return BinIndex(ringCount, innerRadius, outerRadius, r);
}

WideFloat AccretionDisc::TotalMass() const {
  WideFloat total;
  for (uint32_t k = 0; k < ringCount; ++k) total += WideFloat::SumOfFour(rings[k].mass.mass);
  return total;
}

// Adds up each mass type on its own, so the parts together match TotalMass apart from rounding.
MassTypeComposition AccretionDisc::TotalComposition() const {
  MassTypeComposition total{};
  for (uint32_t k = 0; k < ringCount; ++k) total = Add(total, rings[k].mass);
  return total;
}
