// The settling pass after a system's evolution: each primary's satellites get
// their final orbit shapes, a wide gap in a satellite chain is closed (and may
// leave a belt), a ring forms inside the Roche limit, the outcome of the
// evolution is applied, and satellites beyond a third of the Hill radius are
// lost while those dipping inside the primary are swallowed.
#include "galaxy/generator/constants.h"
#include "galaxy/generator/resonance_factors.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/belt_annuli.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

namespace settling {

using W = WideFloat;
using C = MassTypeComposition;
using namespace WideFloatLiterals;

// e^y.
W Exp(const W& y) { return W::Pow(EulerE, y); }

W Larger(const W& a, const W& b) { return W::Less(a, b) ? b : a; }

C Sum(const C& a, const C& b) {
  C r = a;
  for (int i = 0; i < eMassTypes_Count; ++i) r.mass[i] += b.mass[i];
  return r;
}

// Built on the first call and shared by later ones.
const ResonanceFactors& TwoToOne() {
  static const ResonanceFactors factors(2, 1);
  return factors;
}

// A belt or ring of no authored record; null (the state abandoned) when the
// pool gives none.
DiscNode* NewDisc(SystemGenerator& gen) {
  DiscNode* node = generator_pools::Make<DiscNode>(nullptr);
  if (node == nullptr) gen.Abandon("no storage for a belt or ring");
  return node;
}

// Hands a new disc to its primary; false (the node deleted, the state
// abandoned) when the satellite list cannot grow.
bool Adopt(SystemGenerator& gen, PrimaryNode* owner, DiscNode* node) {
  // On success the primary owns the node. On failure it is already deleted, so the caller must not
  // touch it again.
  if (owner->AppendSatellite(node)) return true;
  delete node;
  gen.Abandon("no storage for a satellite list");
  return false;
}

// The twister as a source for the belt clusters' seed draw.
struct TwisterSource {
  SystemGenerator* gen;
  uint32_t Next() { return gen->RandomNumber(); }
};

}  // namespace settling

// Works from the satellites' orbits to the primary itself, then through the outcome to the losses.
// Each step can abandon the state, and the pass stops there, leaving the rest unsettled.
void PrimaryNode::Settle(SystemGenerator& state, const EvolutionOutcome* outcome) {
  using namespace settling;
  disc.SettleSatellites(state);
  if (state.Abandoned()) return;
  SettleSelf(state, outcome);
  if (state.Abandoned()) return;
  if (outcome != nullptr) {
    const EvolutionOutcome own = outcome->ForBody(state, *this);
    own.Apply(state, *this);
    if (state.Abandoned()) return;
  }
  // Measured after the outcome has been applied, since that may change the body. Radius and limit
  // then stay fixed for the loop, even when swallowed satellites add mass.
  W density, radius;
  GetDensityAndRadius(&density, &radius);
  const W limit =
      parent != nullptr ? W::Multiply(parent->GetHillRadius(GetMass(false), this), OneThird) : W::FromInt(1, 100);
  uint32_t i = 0;
  // The index advances only past a satellite that stays; after a deletion the same slot is looked
  // at again.
  while (i < satellites.count) {
    SatelliteNode* s = satellites[i];
    if (W::Less(limit, s->GetOuterEdge())) {
      // Lost from the system.
      DeleteSatellite(i);
      continue;
    }
    if (W::Less(s->GetInnerEdge(), radius)) {
      // Swallowed: the whole composition goes to the primary's own data.
      AddMaterial(s->GetComposition(true), true);
      DeleteSatellite(i);
      continue;
    }
    // Survivors settle their own satellites in turn. They get no outcome, so it is applied only to
    // the primary it was passed to.
    s->Settle(state, nullptr);
    if (state.Abandoned()) return;
    ++i;
  }
}

// Keeps the mass types that are solid at distance r. The temperature falls with the square root of
// the distance: 400 K at innerRadius becomes 200 K at four times that radius, and 10 K of ambient
// heating makes it 210 K.
MassTypeComposition AccretionDisc::CondensedAt(const SystemGenerator& generator, const MassTypeComposition& c,
                                               const WideFloat& r) const {
  using namespace settling;
  const W inner = owner->EquilibriumTemperature(innerRadius, k0p1, k0p9);
  W ambient;
  owner->AddAncestorHeating(WideFloatZero, k0p1, k0p9, &ambient, nullptr);
  const W t = W::Add(W::Multiply(inner, W::Sqrt(W::Divide(innerRadius, r))), ambient);
  const uint32_t solid = CondensedMassTypes(t, generator.constants.condensationTemperature);
  C out{};
  for (int k = 0; k < eMassTypes_Count; ++k) {
    // Bit k of the mask stands for mass type k: a mask of 6 keeps types 1 and 2 and leaves the
    // others at zero.
    if ((solid >> k) & 1u) out.mass[k] = c.mass[k];
  }
  return out;
}

// The node still belongs to the caller after a failure.
bool AccretionDisc::MakeBeltClusters(SystemGenerator& generator, DiscNode* node) {
  settling::TwisterSource source{&generator};
  if (::MakeBeltClusters(source, node, node->isBelt != 0)) return true;
  generator.Abandon("no storage for a belt's clusters");
  return false;
}

// Draws shapes for satellites that have none, closes the first wide gap, may fill it with a belt,
// then forms a ring. The list has to be in order of radius on entry, as neighbours are compared by
// index.
void AccretionDisc::SettleSatellites(SystemGenerator& generator) {
  using namespace settling;
  PrimaryNode* const p = owner;
  SatelliteList& s = p->satellites;
  const uint32_t n = s.count;
  uint32_t marker = n;
  W previous;
  const W m = p->GetMass(false);
  const W eTwoMinusOne = W::Subtract(Exp(k2), k1);
  const W eSixMinusOne = W::Subtract(Exp(k6), k1);
  for (uint32_t k = 0; k < n; ++k) {
    const W a = s[k]->GetRadius();
    // Marks the first satellite whose inner neighbour lies below 0.3 of its radius: radii 1, 2 and
    // 10 give 2 / 10 = 0.2 and marker 2. A marker still equal to n means no gap.
    if (marker == n && k > 0 && W::Less(W::Divide(previous, a), k0p3)) marker = k;
    previous = a;
    // A satellite with either value already set keeps both and takes no draws, but it has been
    // counted as a neighbour above.
    if (!s[k]->GetEccentricity().IsZero() || !s[k]->GetInclination().IsZero()) continue;
    W scaleE = k0p1;
    W scaleI = PiOverSix;
    if (active != 0) {
      // x is the place within the disc, 0 at the inner edge and 1 at the outer. The scale grows as
      // (e^2x - 1) / (e^2 - 1), so half way out it is about 0.27 of the full value.
      const W x = W::Divide(W::Subtract(a, innerRadius), W::Subtract(outerRadius, innerRadius));
      scaleE = W::Multiply(W::Divide(k0p1, W::Subtract(Exp(k2), k1)), W::Subtract(Exp(W::Multiply(k2, x)), k1));
      scaleI = W::Multiply(W::Divide(PiOverSix, eTwoMinusOne), W::Subtract(Exp(W::Multiply(k2, x)), k1));
    }
    const W u1 = generator.RandomBetween(WideFloatZero, k1);
    // The exponential favours small values: a draw of 0.5 gives about 0.12 of scaleE, a draw of 1
    // the whole of it.
    const W ecc = W::Multiply(W::Subtract(Exp(W::Multiply(u1, k4)), k1), W::Divide(scaleE, EToTheFourMinusOne));
    s[k]->SetEccentricity(ecc);
    const W u2 = generator.RandomBetween(WideFloatZero, k1);
    W inc = W::Multiply(W::Subtract(Exp(W::Multiply(u2, k6)), k1), W::Divide(scaleI, eSixMinusOne));
    // One more draw picks the side of the tilt, with even odds.
    if ((generator.RandomNumber() & 1u) != 0) inc = W::Negate(inc);
    s[k]->SetInclination(inc);
  }

  if (marker < n) {
    const W ri = TwoToOne().innerRatio;
    const W am = s[marker]->GetRadius();
    const W ap = s[marker - 1]->GetRadius();
    const W g = W::Divide(ap, am);
    // The gap's width in resonance steps. With a step ratio of 0.63, a neighbour at 0.1 of the
    // radius is ln 0.1 / ln 0.63, or about 4.98 steps away.
    W steps = W::Divide(W::Ln(g), W::Ln(ri));
    const bool massive = W::Less(W::FromInt(1, -4), W::Divide(s[marker]->GetMass(true), m));
    const W x0 = W::Multiply(am, ri);
    W z = am;
    // Takes off whole steps until at most 3 are left. For 4.98 steps it runs twice, and z ends at
    // 0.63 x 0.63, about 0.4 of the marked radius.
    while (W::Less(k3, steps)) {
      steps = W::Subtract(steps, k1);
      z = W::Multiply(z, ri);
    }
    const W c0 = z;
    // Places the inner satellites anew from the gap inward, each a little inside the resonance
    // with the one before it. The index runs from marker down to 1, so the unsigned counter does
    // not wrap.
    for (uint32_t i = marker; i >= 1; --i) {
      const W u = generator.RandomBetween(k0p85, k0p95);
      z = W::Multiply(W::Multiply(u, ri), z);
      s[i - 1]->SetRadius(z);
    }
    // c0 lies below x0 only after two or more steps were taken off, which needs a gap of more than
    // 4 steps. The belt then fills the stretch between them.
    if (massive && W::Less(c0, x0)) {
      C comp{};
      if (ringCount > 0) {
        const uint32_t i0 = RingIndexAt(c0);
        const uint32_t i1 = RingIndexAt(x0);
        for (uint32_t j = i0; j <= i1; ++j) {
          comp = Sum(comp, rings[j].mass);
          // Emptied as it is counted, so FormRing cannot collect the same mass again.
          rings[j].mass = C{};
        }
      }
      const C solid = CondensedAt(generator, comp, W::Divide(W::Add(c0, x0), k2));
      if (W::Less(k1e14, W::SumOfFour(solid.mass))) {
        DiscNode* belt = NewDisc(generator);
        if (belt == nullptr) return;
        belt->isBelt = p->ContainsStar() ? 1 : 0;
        const W t = generator.RandomBetween(k0p001, k0p01);
        belt->innerRadius = c0;
        belt->outerRadius = x0;
        belt->thickness = W::Multiply(t, W::Subtract(x0, c0));
        belt->composition = solid;
        if (belt->isBelt != 0) belt->thickness = Larger(belt->thickness, k4500);
        const W u = generator.RandomBetween(WideFloatZero, k1);
        const W kept = W::Divide(W::Subtract(Exp(W::Multiply(u, k4)), k1), EToTheFourMinusOne);
        C::ScaleSelected(belt->composition, kept);
        // The belt is not in the satellite list yet, so it has to be deleted here on failure.
        if (!MakeBeltClusters(generator, belt)) {
          delete belt;
          return;
        }
        if (!Adopt(generator, p, belt)) return;
      }
    }
  }

  // Comes after the gap is closed, so satellites are tested against the Roche limit at their new
  // radii.
  FormRing(generator);
  if (generator.Abandoned()) return;
  // Radii were changed and discs were added to the list, so the order by radius has to be
  // restored.
  p->SortSatellites();
}

void AccretionDisc::FormRing(SystemGenerator& generator) {
  using namespace settling;
  PrimaryNode* const p = owner;
  if (p->kind != kNodeBody || active == 0) return;
  W density, radius;
  p->GetDensityAndRadius(&density, &radius);
  const W roche = RocheLimit(density, radius, k500, true);

  C comp{};
  if (ringCount > 0) {
    const uint32_t last = RingIndexAt(roche);
    for (uint32_t j = 0; j <= last; ++j) {
      comp = Sum(comp, rings[j].mass);
      rings[j].mass = C{};
    }
  }
  uint32_t i = 0;
  while (i < p->satellites.count) {
    SatelliteNode* s = p->satellites[i];
    // Satellites reaching inside the limit are broken up into ring material; authored ones are
    // spared. The composition is read before the deletion.
    if (!s->IsAuthored() && W::Less(s->GetInnerEdge(), roche)) {
      comp = Sum(comp, s->GetComposition(true));
      p->DeleteSatellite(i);
      continue;
    }
    ++i;
  }

  const W inner = W::Multiply(radius, generator.RandomBetween(OneAndOneThird, k2));
  const C solid = CondensedAt(generator, comp, W::Divide(W::Add(inner, roche), k2));
  // Too little solid matter makes no ring, but the disc mass and satellites gathered above are
  // gone all the same.
  if (!W::Less(k1e12, W::SumOfFour(solid.mass))) return;
  if (!W::Less(inner, roche)) return;

  DiscNode* ring = NewDisc(generator);
  if (ring == nullptr) return;
  ring->isBelt = p->ContainsStar() ? 1 : 0;
  const W t = generator.RandomBetween(k1em5, k1em4);
  ring->innerRadius = inner;
  ring->outerRadius = roche;
  ring->thickness = W::Multiply(W::Subtract(roche, inner), t);
  ring->composition = solid;
  if (ring->isBelt != 0) ring->thickness = Larger(ring->thickness, k4500);

  const W area = W::Multiply(Pi, W::Subtract(W::Square(roche), W::Square(inner)));
  const W sigma = W::Divide(W::SumOfFour(solid.mass), area);
  // y caps the part that is kept: a density of 40000 gives 10000 / 40000 = 0.25, and a density
  // under 10000 gives 1.
  W y = W::Divide(k10000, sigma);
  if (W::Less(k1, y)) y = k1;
  const W k = W::Divide(kMinus2, W::Sqrt(y));
  const W u = generator.RandomBetween(WideFloatZero, k1);
  // Rises from 0 at u = 0 to y at u = 1, mostly early. With y = 0.25, k is -4 and a draw of 0.5
  // gives about 0.22.
  const W f = W::Divide(W::Multiply(W::Subtract(Exp(W::Multiply(u, k)), k1), y), W::Subtract(Exp(k), k1));
  C::ScaleSelected(ring->composition, f);

  if (ring->isBelt == 0) {
    const W ringArea = W::Multiply(Pi, W::Subtract(W::Square(ring->outerRadius), W::Square(ring->innerRadius)));
    // Denser rings split more often: a density of 7500 gives 7500 x 2/3 / 10000 = 0.5.
    const W chance =
        W::Divide(W::Multiply(W::Divide(W::SumOfFour(ring->composition.mass), ringArea), TwoThirds), k10000);
    if (W::Less(generator.RandomBetween(WideFloatZero, k1), chance)) {
      SplitRing(generator, ring);
      if (generator.Abandoned()) {
        // The ring has not been handed over yet, so it is still this method's to delete.
        delete ring;
        return;
      }
    }
  }
  if (!Adopt(generator, p, ring)) return;
  // Made after a possible split, from the ring's final edges and mass. The primary owns the ring
  // by now, so a failure does not delete it here.
  MakeBeltClusters(generator, ring);
}

// Cuts an inner ring of rock and metal out of `ring`, which keeps the outer part. Failure shows
// only through the abandoned state, which the caller has to check.
void AccretionDisc::SplitRing(SystemGenerator& generator, DiscNode* ring) {
  using namespace settling;
  PrimaryNode* const p = owner;
  DiscNode* inner = NewDisc(generator);
  if (inner == nullptr) return;
  inner->isBelt = ring->isBelt;
  W f[eMassTypes_Count];
  C::Fractions(ring->composition, f);
  if (W::Less(k0p05, f[eMassTypes_Ice])) {
    f[eMassTypes_Gas] = WideFloatZero;
    f[eMassTypes_Ice] = WideFloatZero;
  } else {
    f[eMassTypes_Gas] = WideFloatZero;
    f[eMassTypes_Ice] = WideFloatZero;
    // With little ice the rock is cut to a sixth, which makes the inner ring rich in metal: rock
    // 0.6 and metal 0.3 become 0.1 and 0.3, and 0.25 and 0.75 once scaled to a sum of one.
    f[eMassTypes_Rock] = W::Divide(f[eMassTypes_Rock], k6);
  }
  const W t = W::Add(f[eMassTypes_Rock], f[eMassTypes_Metal]);
  f[eMassTypes_Rock] = W::Divide(f[eMassTypes_Rock], t);
  f[eMassTypes_Metal] = W::Divide(f[eMassTypes_Metal], t);

  const W u = generator.RandomBetween(k0p05, k0p2);
  const W in = ring->innerRadius;
  const W out = ring->outerRadius;
  const W split = W::Add(in, W::Multiply(W::Subtract(out, in), u));
  // The inner ring's share of the area, not of the width: edges 1 and 2 split at 1.2 give 0.44 /
  // 3, about 0.15 of the mass.
  const W share = W::Divide(W::Subtract(W::Square(split), W::Square(in)), W::Subtract(W::Square(out), W::Square(in)));
  const W mass = W::Multiply(W::SumOfFour(ring->composition.mass), share);
  C taken;
  for (int k = 0; k < eMassTypes_Count; ++k) taken.mass[k] = W::Multiply(f[k], mass);
  // Clamped because the inner mix may ask for more of one mass type than the ring holds.
  C::SubtractClamped(ring->composition, taken);

  ring->innerRadius = W::Add(split, k1e5);
  const W half = W::Divide(W::Add(split, ring->outerRadius), k2);
  // In a narrow ring the gap stops half way to the outer edge, so the inner edge cannot pass the
  // outer one.
  if (!W::Less(ring->innerRadius, half)) ring->innerRadius = half;

  inner->innerRadius = in;
  inner->outerRadius = split;
  inner->thickness = ring->thickness;
  inner->composition = taken;
  if (!MakeBeltClusters(generator, inner)) {
    delete inner;
    return;
  }
  Adopt(generator, p, inner);
}
