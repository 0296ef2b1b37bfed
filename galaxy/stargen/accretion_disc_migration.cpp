// Migration of the bodies orbiting in an accretion disc: the gas drag and
// the pair forces of the period-ratio resonances.
#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/resonance_tables.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/scratch_stack.h"
#include "galaxy/stargen/system_generator.h"

namespace disc_migration {

using W = WideFloat;

W Sq(const W& v) { return W::Multiply(v, v); }

// The factors of the pull beyond the table's first and last resonances on
// each side (index 1 when the partner lies outside): they depend on the
// table only, so a step forms them once for all its pairs.
struct PairFactors {
  W inside[2];  // 9.99 / (1 - rho)^2 with rho the first entry's ratio
  W beyond[2];  // (100 - 1e-4) / (rho^2 x 1e-4) with rho the last entry's ratio
};

PairFactors MakePairFactors() {
  using namespace WideFloatLiterals;
  PairFactors f;
  for (int side = 0; side < 2; ++side) {
    const bool outer = side == 1;
    const ResonanceFactors& first = ResonanceTable[0];
    const ResonanceFactors& last = ResonanceTable[kResonanceCount - 1];
    const W rhoFirst = outer ? first.innerRatio : first.outerRatio;
    const W rhoLast = outer ? last.innerRatio : last.outerRatio;
    f.inside[side] = W::Divide(NinePointNineNine, Sq(W::Subtract(k1, rhoFirst)));
    f.beyond[side] = W::Divide(HundredLessTenThousandth, W::Multiply(Sq(rhoLast), k1em4));
  }
  return f;
}

// The pull of satellite B on A (k = aA / aB, n the orbits A makes in the
// step, B the outer partner when outer): the change of A's semi-major axis
// as a fraction of aB's, unclamped sign and all.
W PairEnergy(const W& k, const W& n, bool outer, const PairFactors& factors) {
  using namespace WideFloatLiterals;
  uint32_t j = 0;
  for (; j < kResonanceCount; ++j) {
    const ResonanceFactors& entry = ResonanceTable[j];
    if (outer ? W::Less(entry.innerRatio, k) : W::Greater(entry.outerRatio, k)) break;
  }
  const ResonanceFactors& bound = ResonanceTable[j < kResonanceCount ? j : kResonanceCount - 1];
  const W rho = outer ? bound.innerRatio : bound.outerRatio;
  W e;
  if (j == 0) {
    const W oneLessK = W::Subtract(k1, k);
    e = W::Divide(n, W::Add(W::Multiply(Sq(oneLessK), factors.inside[outer ? 1 : 0]), k0p01));
    if (outer) e = W::Negate(e);
  } else if (j == kResonanceCount) {
    const W kLessRho = W::Subtract(k, rho);
    e = W::Divide(n, W::Add(W::Multiply(Sq(kLessRho), factors.beyond[outer ? 1 : 0]), k0p01));
    if (outer) e = W::Negate(e);
  } else {
    const ResonanceZone& z = ResonanceZoneTables[outer ? ResonanceZone::kInner : ResonanceZone::kOuter][j];
    const W u = Sq(W::Subtract(k, z.centre));
    const W weight = W::Divide(u, W::Add(u, z.spread));
    const W p = W::Multiply(Sq(W::Subtract(k, z.ratio)), Sq(W::Subtract(k, z.neighbourRatio)));
    e = W::Multiply(W::Multiply(W::Add(W::Divide(z.offset, W::Add(p, k0p01)), z.scale), weight), n);
    if (W::Less(z.centre, k)) e = W::Negate(e);
  }
  return e;
}

}  // namespace disc_migration

WideFloat ResonancePairPull(const WideFloat& k, const WideFloat& n, bool outerPartner) {
  return disc_migration::PairEnergy(k, n, outerPartner, disc_migration::MakePairFactors());
}

void AccretionDisc::Migrate(SystemGenerator& generator, const DiscStepContext& context) {
  using namespace disc_migration;
  using namespace WideFloatLiterals;
  if (state == kDiscFinished || ringCount == 0) return;
  SatelliteList& list = owner->satellites;
  const W central = context.centralMass;
  ScratchStack& arena = generator.stepArena;
  const ScratchStack::Mark mark = arena.TakeMark();
  W* delta = nullptr;
  // Each satellite's radius and mass (orbit and all), read once for the
  // pair forces; a satellite without a body has a zero mass slot unused.
  W* radius = nullptr;
  W* orbitMass = nullptr;
  if (list.count > 0) {
    delta = static_cast<W*>(arena.Alloc(sizeof(W) * list.count * 3));
    if (delta == nullptr) {
      generator.Abandon("no scratch storage for the disc step");
      return;
    }
    radius = delta + list.count;
    orbitMass = radius + list.count;
    for (uint32_t i = 0; i < list.count; ++i) delta[i] = WideFloatZero;
  }

  // The gas drag.
  const W oneOverThousandth = W::Divide(k1, k0p001);
  const W thousandthOfAMillion = W::Multiply(k0p001, k1e6);
  for (uint32_t i = 0; i < list.count; ++i) {
    const GenNode* body = list[i]->GetPayload();
    if (body == nullptr) continue;
    const W a = list[i]->GetRadius();
    const W m = body->GetMass(true);
    const W rh = HillRadius(central, a, WideFloatZero, m);
    const W q = W::Divide(m, central);
    const DiscRing& ring = rings[RingIndexAt(a)];
    const W h = ring.scaleHeight;
    const W crit = W::Add(W::Multiply(W::Divide(h, rh), k0p75),
                          W::Divide(k50, W::Multiply(W::Multiply(oneOverThousandth, Sq(W::Divide(a, h))), q)));
    if (W::Greater(crit, k1)) {
      const uint32_t g =
          ~CondensedMassTypes(RingTemperature(context, ring), generator.constants.condensationTemperature) & 15u;
      const W sg = ring.SurfaceDensity(g);
      delta[i] =
          W::Negate(W::Multiply(W::Multiply(W::Multiply(sg, W::Multiply(q, k1em24)), W::Multiply(a, a)), context.dt));
    } else {
      const W omega = W::Divide(TwoPi, OrbitalPeriod(a, central));
      delta[i] = W::Negate(
          W::Multiply(W::Multiply(W::Multiply(thousandthOfAMillion, Sq(W::Divide(h, a))), omega), context.dt));
    }
  }

  // The pair forces.
  bool close = false;
  const ResonanceFactors& threeTwo = ResonanceTable[0];
  const W closeLow = W::Multiply(threeTwo.innerRatio, k1p01);
  const W closeHigh = W::Multiply(threeTwo.outerRatio, k0p99);
  for (uint32_t i = 0; i < list.count; ++i) {
    if (list[i]->GetPayload() == nullptr) continue;
    radius[i] = list[i]->GetRadius();
    orbitMass[i] = list[i]->GetMass(true);
  }
  const W minusFivePercent = W::Negate(k0p05);
  const PairFactors pairFactors = MakePairFactors();
  for (uint32_t ia = 0; ia < list.count; ++ia) {
    if (list[ia]->GetPayload() == nullptr) continue;
    const W& aA = radius[ia];
    const W& mA = orbitMass[ia];
    const W n = W::Divide(context.dt, OrbitalPeriod(aA, central));
    for (uint32_t ib = 0; ib < list.count; ++ib) {
      if (ib == ia || list[ib]->GetPayload() == nullptr) continue;
      const W& aB = radius[ib];
      const W& mB = orbitMass[ib];
      const W k = W::Divide(aA, aB);
      const W e = PairEnergy(k, n, ia < ib, pairFactors);
      const W s = W::Multiply(W::Multiply(e, k1em7), Sq(W::Divide(mB, mA)));
      W d;
      if (s.exponent < 4) {
        d = W::Multiply(W::Subtract(W::Pow(EulerE, s), k1), k);
      } else {
        d = W::Greater(s, WideFloatZero) ? k0p05 : minusFivePercent;
      }
      d = Clamp(d, minusFivePercent, k0p05);
      if (W::Less(closeLow, k) && W::Less(k, closeHigh)) close = true;
      delta[ia] = W::Add(delta[ia], W::Multiply(aB, d));
    }
  }
  if (!close && state == kDiscLateStage) state = kDiscFinished;

  // Apply: fall onto the owner, leave the disc, or move.
  const W innerEdge = rings[0].innerRadius;
  const W outerEdge = rings[ringCount - 1].outerRadius;
  const W closest = W::Multiply(k0p001, AstronomicalUnit);
  uint32_t i = 0;
  for (uint32_t slot = 0; slot < list.count;) {
    SatelliteNode* satellite = list[slot];
    const W change = delta[i++];
    if (satellite->GetPayload() == nullptr) {
      ++slot;
      continue;
    }
    const W a = satellite->GetRadius();
    const W bound = W::Multiply(k0p05, a);
    const W moved = W::Add(a, Clamp(change, W::Negate(bound), bound));
    if (W::Less(moved, innerEdge)) {
      owner->AddMaterial(satellite->GetComposition(true), true);
      owner->DeleteSatellite(slot);
    } else if (W::Greater(moved, outerEdge)) {
      owner->DeleteSatellite(slot);
    } else {
      satellite->SetRadius(W::Less(moved, closest) ? closest : moved);
      ++slot;
    }
  }
  owner->SortSatellites();
  arena.Release(mark);
}
