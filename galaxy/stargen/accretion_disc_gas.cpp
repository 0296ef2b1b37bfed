// The gas phase of the accretion disc: vapour loss in hot rings, decay and
// drain of the gas onto the owner towards a power-law profile, viscous
// exchange between neighbouring rings, and the gaps that massive bodies
// orbiting in the disc open.
#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/scratch_stack.h"
#include "galaxy/stargen/system_generator.h"

namespace disc_gas {

using W = WideFloat;
using C = MassTypeComposition;

constexpr uint32_t kAllTypes = 15;

// The selected entries of c; the others zero.
C Selected(const C& c, uint32_t mask) {
  C out{};
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    if ((mask >> i) & 1u) out.mass[i] = c.mass[i];
  }
  return out;
}

// Every entry times f.
C Scaled(const C& c, const W& f) {
  C out = c;
  C::ScaleSelected(out, f);
  return out;
}

// The selected entries of c scaled so that they total `total`; `sum` is
// their present total, C::SumSelected(c, mask).
C SelectedScaledTo(const C& c, uint32_t mask, const W& total, const W& sum) {
  // Scaled(Selected(c, mask), f): the entries left out are zero either way.
  const W f = W::Divide(total, sum);
  C out{};
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    if ((mask >> i) & 1u) out.mass[i] = W::Multiply(c.mass[i], f);
  }
  return out;
}
C SelectedScaledTo(const C& c, uint32_t mask, const W& total) {
  return SelectedScaledTo(c, mask, total, C::SumSelected(c, mask));
}

void AddTo(C& c, const C& other) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) c.mass[i] += other.mass[i];
}

// The mass types not solid at temperature t.
uint32_t VapourMask(const W& t, const W thresholds[eMassTypes_Count]) {
  return ~CondensedMassTypes(t, thresholds) & kAllTypes;
}

// The gas state of one ring against the profile sigma0 r^-n of a sub-step.
struct RingGasState {
  uint32_t vapourMask;
  W sigma;
  W area;
  W scaleHeight;
  W sigmaTarget;
  // x = sigma / sigmaTarget, the ring's gas relative to its target.
  W ratio;
  // 1 / (sigmaTarget x area), formed when the viscous exchange first asks.
  bool resistanceFormed = false;
  W resistance;

  const W& Ratio() const { return ratio; }
  const W& Resistance() {
    if (!resistanceFormed) {
      resistance = W::Divide(WideFloatOne, W::Multiply(sigmaTarget, area));
      resistanceFormed = true;
    }
    return resistance;
  }
};

// What stays the same for the rings through the step's gas sub-steps:
// their vapour masks (their temperatures) and the angular speed at their
// inner edges (formed when first wanted). One entry per ring, from the step
// arena.
struct RingGasFixed {
  uint32_t* vapourMask;
  W* omega;
  bool* omegaFormed;
};

struct RingGasComputer {
  const AccretionDisc& disc;
  const DiscStepContext& context;
  const W* thresholds;
  W sigma0;
  const RingGasFixed* fixed;  // null: everything formed afresh

  RingGasState Compute(const DiscRing& ring, uint32_t index) const {
    RingGasState s;
    s.vapourMask =
        fixed != nullptr ? fixed->vapourMask[index] : VapourMask(disc.RingTemperature(context, ring), thresholds);
    s.sigma = ring.SurfaceDensity(s.vapourMask);
    s.area = ring.Area();
    s.scaleHeight = ring.scaleHeight;
    const W target = W::Multiply(sigma0, ring.DerivedFor(disc.densityIndex).profile);
    s.sigmaTarget = W::Less(target, WideFloatZero) ? WideFloatZero : target;
    s.ratio = W::Divide(s.sigma, s.sigmaTarget);
    return s;
  }
};

}  // namespace disc_gas

bool DiscGasTarget(const WideFloat& gas, const WideFloat& h, WideFloat* target) {
  using namespace WideFloatLiterals;
  using W = WideFloat;
  *target = WideFloatZero;
  if (gas.IsZero()) return false;
  if (W::GreaterOrEqual(gas, k1e20)) {
    *target = W::Multiply(gas, W::Pow(EulerE, W::Multiply(W::Negate(DecayRateTenMillionYears), h)));
    return true;
  }
  return !W::Less(gas, k1e10);
}

void AccretionDisc::EvolveGas(SystemGenerator& generator, const DiscStepContext& context) {
  using namespace WideFloatLiterals;
  using namespace disc_gas;
  if (state != kDiscGasPhase) return;
  const W* thresholds = generator.constants.condensationTemperature;

  // Vapour loss: hot rings lose their uncondensed types at a rate that
  // grows with temperature and surface density.
  ScratchStack& arena = generator.stepArena;
  const ScratchStack::Mark mark = arena.TakeMark();
  RingGasFixed fixedStore{};
  RingGasFixed* fixed = nullptr;
  if (ringCount > 0) {
    // Without the storage every value is formed where it is used (the same
    // values, formed again).
    void* words = arena.Alloc((sizeof(W) + sizeof(uint32_t) + sizeof(bool)) * size_t(ringCount));
    if (words != nullptr) {
      fixedStore.omega = static_cast<W*>(words);
      fixedStore.vapourMask = reinterpret_cast<uint32_t*>(fixedStore.omega + ringCount);
      fixedStore.omegaFormed = reinterpret_cast<bool*>(fixedStore.vapourMask + ringCount);
      for (uint32_t i = 0; i < ringCount; ++i) fixedStore.omegaFormed[i] = false;
      fixed = &fixedStore;
    }
  }
  for (uint32_t i = 0; i < ringCount; ++i) {
    DiscRing& ring = rings[i];
    const W t = RingTemperature(context, ring);
    const uint32_t vapour = VapourMask(t, thresholds);
    if (fixed != nullptr) {
      fixed->vapourMask[i] = vapour;
    }
    const W sv = ring.SurfaceDensity(vapour);
    if (sv.IsZero()) continue;
    const W loss = W::Multiply(context.dt, W::Multiply(W::Multiply(t, k10000), sv));
    const W f = W::Divide(loss, C::SumSelected(ring.mass, vapour));
    C::SubtractSelectedClamped(ring.mass, Scaled(Selected(ring.mass, vapour), f), kAllTypes);
  }

  const W h = W::Divide(context.dt, k3);
  bool spanFormed = false;
  W p;
  W span;
  for (int sub = 0; sub < 3 && ringCount > 0; ++sub) {
    // The disc's gas, summed ring by ring from zero.
    W gas;
    for (uint32_t i = 0; i < ringCount; ++i) gas += rings[i].mass.mass[eMassTypes_Gas];
    W target;
    if (!DiscGasTarget(gas, h, &target)) {
      state = kDiscGrowth;
      break;
    }
    // The profile sigma0 r^-n whose integral over the disc is the target.
    if (!spanFormed) {
      // The disc's extent and n stay the same through the sub-steps.
      p = W::Subtract(k2, W::FromMantissa(densityIndex, 0));
      span = W::Subtract(W::Pow(rings[ringCount - 1].outerRadius, p), W::Pow(rings[0].innerRadius, p));
      spanFormed = true;
    }
    const RingGasComputer computer{*this, context, thresholds,
                                   W::Divide(W::Multiply(p, target), W::Multiply(span, TwoPi)), fixed};

    C accreted{};
    RingGasState previous{};
    RingGasState s = computer.Compute(rings[0], 0);
    for (uint32_t i = 0; i < ringCount; ++i) {
      DiscRing& ring = rings[i];
      const uint32_t condensed = ~s.vapourMask & kAllTypes;

      // Drain of the gas above the target onto the owner, dragging a
      // little of the solids along. A ring with no target loses all its
      // vapour.
      const bool noTarget = s.sigmaTarget.IsZero();
      if ((noTarget && W::Greater(s.sigma, WideFloatZero)) || (!noTarget && W::Greater(s.Ratio(), WideFloatOne))) {
        const W vapourMass = C::SumSelected(ring.mass, s.vapourMask);
        const W excess = noTarget ? vapourMass : W::Multiply(s.area, W::Subtract(s.sigma, s.sigmaTarget));
        const C g = noTarget ? Selected(ring.mass, s.vapourMask)
                             : SelectedScaledTo(ring.mass, s.vapourMask, excess, vapourMass);
        const W condensedMass = C::SumSelected(ring.mass, condensed);
        const W ratio = W::Divide(condensedMass, vapourMass);
        C d{};
        if (W::Greater(ratio, WideFloatZero)) {
          d = SelectedScaledTo(ring.mass, condensed, W::Multiply(k0p001, W::Multiply(ratio, excess)), condensedMass);
        }
        C::SubtractClamped(ring.mass, g);
        C::SubtractClamped(ring.mass, d);
        AddTo(accreted, g);
        AddTo(accreted, d);
      }

      // Viscous exchange with the previous ring; rings without a target
      // take no part in it.
      if (i > 0 && s.sigmaTarget.exponent >= -99 && !noTarget && !previous.sigmaTarget.IsZero()) {
        DiscRing& before = rings[i - 1];
        W omega;
        if (fixed == nullptr) {
          omega = W::Divide(TwoPi, OrbitalPeriod(ring.innerRadius, context.centralMass));
        } else {
          if (!fixed->omegaFormed[i]) {
            fixed->omega[i] = W::Divide(TwoPi, OrbitalPeriod(ring.innerRadius, context.centralMass));
            fixed->omegaFormed[i] = true;
          }
          omega = fixed->omega[i];
        }
        const W hm = W::Multiply(k0p5, W::Add(previous.scaleHeight, s.scaleHeight));
        const W nu = W::Multiply(W::Multiply(k0p001, W::Multiply(hm, hm)), omega);
        const W limit = W::Multiply(W::Multiply(k1000, nu), h);
        const W resistance = W::Add(previous.Resistance(), s.Resistance());
        const W d = W::Divide(W::Subtract(s.Ratio(), previous.Ratio()), resistance);
        W amount = W::Divide(d, k2);
        if (W::Less(amount, W::Negate(limit))) amount = W::Negate(limit);
        if (W::Greater(amount, limit)) amount = limit;
        if (W::Greater(amount, WideFloatZero)) {
          // Outward-heavy: vapour moves inward to the previous ring.
          const C g = SelectedScaledTo(ring.mass, s.vapourMask, amount);
          C dragged{};
          const W solids = C::SumSelected(ring.mass, condensed);
          if (W::Greater(solids, WideFloatZero)) {
            dragged = SelectedScaledTo(ring.mass, condensed, W::Multiply(k0p001, amount), solids);
          }
          C::SubtractClamped(ring.mass, g);
          C::SubtractClamped(ring.mass, dragged);
          AddTo(before.mass, g);
          AddTo(before.mass, dragged);
        } else if (W::Less(amount, WideFloatZero)) {
          const W held = C::SumSelected(before.mass, previous.vapourMask);
          if (W::Greater(held, WideFloatZero)) {
            const W wanted = W::Negate(amount);
            const W moved = W::Less(held, wanted) ? held : wanted;
            const C g = SelectedScaledTo(before.mass, previous.vapourMask, moved, held);
            const uint32_t beforeCondensed = ~previous.vapourMask & kAllTypes;
            C dragged{};
            const W solids = C::SumSelected(before.mass, beforeCondensed);
            if (W::Greater(solids, WideFloatZero)) {
              dragged = SelectedScaledTo(before.mass, beforeCondensed, W::Multiply(k0p001, wanted), solids);
            }
            C::SubtractClamped(before.mass, g);
            C::SubtractClamped(before.mass, dragged);
            AddTo(ring.mass, g);
            AddTo(ring.mass, dragged);
          }
        }
      }

      previous = s;
      if (i + 1 < ringCount) s = computer.Compute(rings[i + 1], i + 1);
    }
    owner->AddMaterial(accreted, true);
  }
  arena.Release(mark);

  // Bodies heavy enough for their place open a gap: the vapour inside it
  // moves to the rings at its edges.
  if (ringCount == 0) return;
  for (uint32_t c = 0; c < owner->satellites.count; ++c) {
    const SatelliteNode* node = owner->satellites[c];
    if (!node->IsOrbit()) continue;
    for (const GenNode* body = node->GetPayload(); body != nullptr; body = node->NextCompanion(body)) {
      const W a = node->GetRadius();
      const W m = body->GetMass(true);
      const W rh = HillRadius(context.centralMass, a, WideFloatZero, m);
      const W q = W::Divide(m, context.centralMass);
      const uint32_t mid = RingIndexAt(a);
      const W hk = rings[mid].scaleHeight;
      const W aOverH = W::Divide(a, hk);
      const W re = W::Multiply(W::Divide(WideFloatOne, k0p001), W::Multiply(aOverH, aOverH));
      const W crit = W::Add(W::Multiply(W::Divide(hk, rh), k0p75), W::Divide(k50, W::Multiply(re, q)));
      if (W::Greater(crit, WideFloatOne)) continue;
      const W w = W::Multiply(W::Divide(WideFloatOne, crit), rh);
      const uint32_t vapour = VapourMask(RingTemperature(context, a), thresholds);
      const uint32_t lo = RingIndexAt(W::Subtract(a, w));
      const uint32_t hi = RingIndexAt(W::Add(a, w));
      DiscRing* inside = lo > 0 ? &rings[lo - 1] : nullptr;
      DiscRing* outside = hi + 1 < ringCount ? &rings[hi + 1] : nullptr;
      for (uint32_t j = lo; j <= hi; ++j) {
        DiscRing& ring = rings[j];
        const C moved = Selected(ring.mass, vapour);
        if (j == mid) {
          const C half = Scaled(moved, k0p5);
          if (inside != nullptr) AddTo(inside->mass, half);
          if (outside != nullptr) AddTo(outside->mass, half);
          C::SubtractClamped(ring.mass, half);
          C::SubtractClamped(ring.mass, half);
          continue;
        }
        DiscRing* to = j < mid ? inside : outside;
        if (to != nullptr) AddTo(to->mass, moved);
        C::SubtractSelectedClamped(ring.mass, moved, vapour);
      }
    }
  }
}
