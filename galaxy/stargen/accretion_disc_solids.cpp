// The solids of the accretion disc: planets from ring embryos, bodies
// feeding on the rings, satellite discs of gas-bearing planets, and the pass
// that ends planet building once growth is over.
#include <algorithm>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/resonance_tables.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/new_bodies.h"
#include "galaxy/stargen/scratch_stack.h"
#include "galaxy/stargen/system_generator.h"

namespace disc_solids {

using W = WideFloat;
using C = MassTypeComposition;

// Bit i of a type mask stands for mass[i]; StartSatelliteDiscs uses 1 for gas, 2 for ice, 4 for
// rock and 8 for metal. A condensed mask c and ~c & kAllTypes split a composition into two parts
// that share nothing and leave nothing out.
constexpr uint32_t kAllTypes = 15;

C Selected(const C& c, uint32_t mask) {
  C out{};
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    if ((mask >> i) & 1u) out.mass[i] = c.mass[i];
  }
  return out;
}

C Scaled(const C& c, const W& f) {
  C out = c;
  C::ScaleSelected(out, f);
  return out;
}

void AddTo(C& c, const C& other) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) c.mass[i] += other.mass[i];
}

W Cube(const W& v) { return W::Multiply(W::Multiply(v, v), v); }
W Sq(const W& v) { return W::Multiply(v, v); }
W Min(const W& a, const W& b) { return W::Less(b, a) ? b : a; }
W Max(const W& a, const W& b) { return W::Less(a, b) ? b : a; }

// The share of a ring's area between r1 and r2 (squares as products).
W AreaFraction(const W& r1, const W& r2, const DiscRing& ring) {
  // Not clamped here: a radius outside the ring can push the result below 0 or above 1. For a ring
  // from 2 to 4 with r1 = 3 and r2 = 4 it is (16 - 9) / (16 - 4) = 7/12.
  return W::Divide(W::Subtract(Sq(r2), Sq(r1)), W::Subtract(Sq(ring.outerRadius), Sq(ring.innerRadius)));
}

// A new planet of the composition on an orbit at a about the owner; false
// when the generation had to be abandoned for want of storage.
bool MakePlanet(SystemGenerator& gen, PrimaryNode* owner, const C& composition, const W& lo, const W& hi) {
  PlanetData* data = MakePlanetData(gen, composition);
  if (data == nullptr) return false;
  const W a = gen.RandomBetween(lo, hi);
  OrbitNode* orbit = MakeOrbitNode(gen, owner, a);
  // Until a BodyNode takes data over, this function owns it, so both failure paths from here on
  // must delete it.
  if (orbit == nullptr) {
    delete data;
    return false;
  }
  BodyNode* body = generator_pools::Make<BodyNode>(gen, data);
  if (body == nullptr) {
    delete data;
    gen.Abandon("no storage for a new planet");
    return false;
  }
  body->parent = orbit;
  orbit->payload = body;
  return true;
}

}  // namespace disc_solids

// Closed-form approximation sqrt(1 - exp(-z^2 (4/pi + a z^2) / (1 + a z^2))) with a about 0.14. It
// holds for z >= 0; negative arguments use the odd symmetry, which recurses once. Zero gives
// exactly the root of 1 - 1.
WideFloat Erf(const WideFloat& z) {
  using namespace WideFloatLiterals;
  using W = WideFloat;
  if (W::Less(z, WideFloatZero)) return W::Negate(Erf(W::Negate(z)));
  const W a = W::Divide(W::Multiply(W::Subtract(Pi, k3), k8), W::Multiply(W::Multiply(Pi, k3), W::Subtract(k4, Pi)));
  const W s = W::Multiply(z, z);
  const W d = W::Add(k1, W::Multiply(s, a));
  const W n = W::Add(W::Divide(k4, Pi), W::Multiply(s, a));
  const W e1 = W::Pow(EulerE, W::Divide(W::Multiply(W::Negate(s), n), d));
  return W::Sqrt(W::Subtract(k1, e1));
}

// A node without a parent has no body to limit its reach, so it gets a fixed radius in place of a
// computed one.
WideFloat ParentHillRadius(const GenNode& node, const WideFloat& mass) {
  if (node.parent == nullptr) return WideFloatLiterals::k1p49e14;
  return node.parent->GetHillRadius(mass, &node);
}

// Turns the embryo of ring i into a planet. The embryo's condensed mass sets a feeding zone of 2
// root 3 Hill radii to each side of the ring's middle; if that reaches past the ring, the zone is
// grown to a steady width and the condensed types of the neighbours inside it are gathered too.
// Returns true only when a planet was made.
bool AccretionDisc::FormPlanetFromEmbryo(SystemGenerator& generator, uint32_t i, const DiscStepContext& context) {
  using namespace disc_solids;
  using namespace WideFloatLiterals;
  DiscRing& ring = rings[i];
  const uint32_t c = CondensedMassTypes(RingTemperature(context, ring), generator.constants.condensationTemperature);
  if (c == 0) return false;
  const W s = C::SumSelected(ring.mass, c);
  const W m = W::LessOrEqual(ring.embryoMass, s) ? ring.embryoMass : s;
  // With m the smaller of the embryo and the condensed mass, a ring holding no condensed mass also
  // ends here, which keeps the division by s below from dividing by zero.
  if (m.IsZero()) return false;
  C e = Scaled(Selected(ring.mass, c), W::Divide(m, s));

  W b = W::Multiply(HillRadius(context.centralMass, ring.midRadius, WideFloatZero, m), TwoRootThree);
  const W width = W::Subtract(ring.outerRadius, ring.innerRadius);
  const W hw = W::Divide(width, k2);
  if (W::Greater(b, hw)) {
    int64_t n = 0;
    // The zone and the mass it holds grow together until the zone stops
    // growing; the mass only grows, and with it the zone, so this ends.
    for (;;) {
      const W lo = W::Subtract(ring.midRadius, b);
      const W hi = W::Add(ring.midRadius, b);
      n = int64_t(W::Divide(W::Subtract(b, hw), width).ToInt64()) + 1;
      // The home ring is skipped in the sum because its contribution is already m.
      W total = m;
      // Signed 64-bit indices let i - n fall below zero and be clamped; in unsigned arithmetic it
      // would wrap to a huge index.
      const int64_t first = std::max<int64_t>(0, int64_t(i) - n);
      const int64_t end = std::min<int64_t>(ringCount, int64_t(i) + n);
      for (int64_t j = first; j < end; ++j) {
        if (j == int64_t(i)) continue;
        const DiscRing& other = rings[j];
        W avail = C::SumSelected(other.mass, c);
        if (j < int64_t(i) && W::Less(other.innerRadius, lo)) {
          avail = W::Multiply(avail, AreaFraction(lo, other.outerRadius, other));
        } else if (j > int64_t(i) && W::Less(hi, other.outerRadius)) {
          avail = W::Multiply(avail, AreaFraction(other.innerRadius, hi, other));
        }
        total += avail;
      }
      const W grown = W::Multiply(HillRadius(context.centralMass, ring.midRadius, WideFloatZero, total), TwoRootThree);
      // Settled means less than 0.1% growth: from 100 to 100.05 ends the loop, from 100 to 102
      // asks for another pass. The grown width is kept either way, so the gathering below uses the
      // latest zone.
      const bool settled = W::Less(W::Divide(grown, b), k1p001);
      b = grown;
      if (settled) break;
    }
    const W lo = W::Subtract(ring.midRadius, b);
    const W hi = W::Add(ring.midRadius, b);
    const int64_t first = std::max<int64_t>(0, int64_t(i) - n);
    const int64_t end = std::min<int64_t>(ringCount, int64_t(i) + n);
    for (int64_t j = first; j < end; ++j) {
      if (j == int64_t(i)) continue;
      DiscRing& other = rings[j];
      C f = Selected(other.mass, c);
      if (j < int64_t(i) && W::Less(other.innerRadius, lo)) {
        // The clamp matters here because f is both added to the planet and taken from the ring: a
        // share outside 0 to 1 would move a negative mass or more than the ring holds.
        f = Scaled(f, Clamp(AreaFraction(lo, other.outerRadius, other), WideFloatZero, k1));
      } else if (j > int64_t(i) && W::Less(hi, other.outerRadius)) {
        f = Scaled(f, Clamp(AreaFraction(other.innerRadius, hi, other), WideFloatZero, k1));
      }
      AddTo(e, f);
      C::SubtractSelectedClamped(other.mass, f, kAllTypes);
    }
  }
  if (W::Less(W::SumOfFour(e.mass), EarthMass)) return false;
  C::SubtractSelectedClamped(ring.mass, e, kAllTypes);
  return MakePlanet(generator, owner, e, ring.innerRadius, ring.outerRadius);
}

// Computes what one body takes from the rings within its Hill radius and adds it to the body, but
// leaves the rings alone: the amounts are summed in block, one entry per ring, and EvolveSolids
// subtracts them after the last body. Every body fed in a step thus sees the same ring masses.
void AccretionDisc::FeedBody(SystemGenerator& generator, MassTypeComposition* block, const DiscStepContext& context,
                             const SatelliteNode& orbit, GenNode* body) {
  using namespace disc_solids;
  using namespace WideFloatLiterals;
  if (ringCount == 0) return;
  const W mb = body->GetMass(true);
  if (W::Less(mb, EarthMass)) return;
  const W a = orbit.GetRadius();
  if (W::Less(a, rings[0].innerRadius) || W::Greater(a, rings[ringCount - 1].outerRadius)) return;
  const W central = context.centralMass;
  const DiscRing& home = rings[RingIndexAt(a)];
  const W h = home.scaleHeight;
  const W gate = W::Multiply(W::Sqrt(W::Divide(Cube(W::Divide(central, a)), k3200)),
                             W::Multiply(Cube(W::Divide(h, a)), RootThreeOverThirtyTwoPi));
  // The gate depends on the central mass, the orbit and the scale height at home; a body lighter
  // than it takes nothing this step.
  if (W::Less(W::Divide(mb, gate), k1)) return;

  // The home ring's temperature decides what counts as solid or gas for every ring in reach, and
  // for the body's own composition.
  const uint32_t c = CondensedMassTypes(RingTemperature(context, home), generator.constants.condensationTemperature);
  const uint32_t g = ~c & kAllTypes;
  const C comp = body->GetComposition(true);
  const W solid = C::SumSelected(comp, c);
  const W gas = C::SumSelected(comp, g);
  const W rh = HillRadius(central, a, WideFloatZero, W::Add(solid, gas));
  W rate;
  // Bodies that are mostly gas, or have a solid part above ten Earth masses, take gas at a rate
  // that follows the local gas density and the cube of the Hill radius; the others follow its
  // square. Doubling rh, all else equal, gives 8 times the rate in the first case and 4 times in
  // the second.
  if (W::Greater(gas, solid) || W::Greater(solid, TenEarthMasses)) {
    const W sg = home.SurfaceDensity(g);
    if (sg.IsZero()) return;
    const W omega = W::Divide(TwoPi, OrbitalPeriod(a, central));
    rate = W::Multiply(W::Multiply(W::Multiply(W::Divide(sg, h), omega), Cube(rh)), k0p7);
  } else {
    rate = W::Multiply(NinePointSixEMinus7, W::Multiply(rh, rh));
  }
  // The budget covers gas only. Solids are taken by the share of each ring's area in reach,
  // whatever the rate.
  const W limit = W::Multiply(rate, context.dt);

  const W vh = W::Multiply(W::Multiply(FourThirds, Pi), Cube(rh));
  const uint32_t lo = RingIndexAt(W::Subtract(a, rh));
  const uint32_t hi = RingIndexAt(W::Add(a, rh));
  const W threeRh = W::Multiply(k3, rh);
  // Times pi/3 this is the volume of a spherical cap of height x cut from the Hill sphere. Heights
  // run from the sphere's inner side at a - rh, so x goes from 0 to 2 rh. At x = 2 rh it gives 4
  // rh^3, and pi/3 of that is the whole sphere, vh.
  const auto cap = [&](const W& x) { return W::Multiply(W::Multiply(x, x), W::Subtract(threeRh, x)); };
  C taken{};
  for (uint32_t j = lo; j <= hi; ++j) {
    const DiscRing& ring = rings[j];
    const W gj = C::SumSelected(ring.mass, g);
    // A ring without gas is passed over, since the scaling below divides by gj.
    if (gj.IsZero()) continue;
    W x1 = W::Add(W::Subtract(ring.innerRadius, a), rh);
    // The cap formula holds only from 0 up. Unclamped, x1 = -rh would give 4 rh^3, the same as the
    // full sphere, and a ring enclosing the sphere would come out with no volume.
    if (!W::Greater(x1, WideFloatZero)) x1 = WideFloatZero;
    const W x2 = Min(W::Add(W::Subtract(ring.outerRadius, a), rh), W::Multiply(rh, k2));
    W vj = W::Multiply(W::Divide(Pi, k3), W::Subtract(cap(x2), cap(x1)));
    if (W::Less(vj, WideFloatZero)) vj = WideFloatZero;
    // The ring gets the share of the budget that its slice has of the sphere, but never yields
    // more gas than it holds. A ring that begins at a and covers the outer half has (4 - 2) / 4,
    // half the budget.
    const W take = Min(W::Multiply(W::Divide(vj, vh), limit), gj);
    C gasTaken{};
    C::CopySelected(gasTaken, ring.mass, g);
    C::ScaleSelected(gasTaken, W::Divide(take, gj));
    const W low = Max(ring.innerRadius, W::Subtract(a, rh));
    const W high = Min(ring.outerRadius, W::Add(a, rh));
    const W f = Clamp(AreaFraction(low, high, ring), WideFloatZero, k1);
    const C solidTaken = Scaled(Selected(ring.mass, c), f);
    AddTo(taken, gasTaken);
    AddTo(taken, solidTaken);
    AddTo(block[j], gasTaken);
    AddTo(block[j], solidTaken);
  }
  body->AddMaterial(taken, true);
}

// Splits a disc off each spinning, gas-bearing body under node, going down both sides of a binary.
// The body's composition is changed only once the disc is known to fit between the inner satellite
// limit and a fraction of the Hill radius.
void AccretionDisc::StartSatelliteDiscs(SystemGenerator& generator, GenNode* node) {
  using namespace disc_solids;
  using namespace WideFloatLiterals;
  if (node == nullptr) return;
  if (node->kind == kNodeBinary) {
    BinaryNode* pair = static_cast<BinaryNode*>(node);
    StartSatelliteDiscs(generator, pair->first);
    StartSatelliteDiscs(generator, pair->second);
    return;
  }
  if (node->kind != kNodeBody) return;
  BodyNode* body = static_cast<BodyNode*>(node);
  // A body that does not spin prograde has no rotation period to set the
  // disc's share by: it keeps everything.
  if (!W::Greater(body->data->spinRate, WideFloatZero)) return;
  const W period = W::Divide(TwoPi, body->data->spinRate);
  // Faster spin gives a larger disc: a 6 hour period makes t = 2, so u1 = 0.03 puts 0.06 of the
  // gas mass into the disc, while u1 = 0.08 would give 0.16 and is held to 0.1.
  const W t = W::Divide(SecondsPerHalfDay, period);
  const C comp = body->GetComposition(false);
  const W gas = C::SumSelected(comp, 1);
  if (gas.IsZero()) return;
  const W total = W::SumOfFour(comp.mass);

  const W u1 = generator.RandomBetween(k0p01, k0p1);
  const W frac = Min(W::Multiply(t, u1), k0p1);
  const W discMass = W::Multiply(frac, gas);
  const W fg = W::Divide(gas, total);
  // The gas share of the disc rises from 0.8 for a body with hardly any gas to 0.99 for one of
  // pure gas, steeply at first: at fg = 0.5 it is already about 0.94.
  const W gasShare = W::Add(W::Multiply(W::Divide(W::Subtract(k0p99, k0p8), EToMinusTwoMinusOne),
                                        W::Subtract(W::Pow(EulerE, W::Multiply(fg, kMinus2)), k1)),
                            k0p8);
  const W gasPart = W::Multiply(gasShare, discMass);
  const W solidPart = W::Multiply(W::Subtract(k1, gasShare), discMass);
  const W solids = W::Subtract(total, gas);
  // The solid part favours ice over rock and rock over metal by 8 to 5 to 1. With equal masses of
  // the three in the body, they get 8/14, 5/14 and 1/14; dividing by weights makes them add up to
  // solidPart.
  const W wi = W::Multiply(k8, W::Divide(C::SumSelected(comp, 2), solids));
  const W wr = W::Multiply(k5, W::Divide(C::SumSelected(comp, 4), solids));
  const W wm = W::Multiply(k1, W::Divide(C::SumSelected(comp, 8), solids));
  const W weights = W::Add(W::Add(wi, wr), wm);
  C discComp;
  discComp.mass[eMassTypes_Gas] = gasPart;
  discComp.mass[eMassTypes_Ice] = W::Divide(W::Multiply(wi, solidPart), weights);
  discComp.mass[eMassTypes_Rock] = W::Divide(W::Multiply(wr, solidPart), weights);
  discComp.mass[eMassTypes_Metal] = W::Divide(W::Multiply(wm, solidPart), weights);

  const W hill = ParentHillRadius(*body, total);
  const W u2 = generator.RandomBetween(OneSixth, OneThird);
  const W outer = Min(W::Multiply(hill, u2), W::Multiply(hill, k0p5));
  const W inner = body->GetInnerSatelliteLimit();
  if (!W::Less(inner, outer)) return;

  C kept = body->data->composition;
  C::SubtractClamped(kept, discComp);
  body->data->SetComposition(kept);
  constexpr int32_t kOnePointOne = 18454938;
  constexpr int32_t kZeroPointNine = 15099494;
  // Sets sigma0 so that the profile sigma0 r^-0.9, integrated over the disc's area, totals
  // discMass. The exponent 1.1 is 2 - 0.9, so the two constants must change together. EvolveGas
  // uses the same relation for its target.
  const W profile =
      W::Divide(W::MultiplyFixed(discMass, kOnePointOne),
                W::Multiply(W::Subtract(W::PowFixed(outer, kOnePointOne), W::PowFixed(inner, kOnePointOne)), TwoPi));
  body->disc.Start(discComp, inner, outer, kZeroPointNine, profile);
}

// Gathers material from the rings between inner and outer and shares it among one to four planets
// placed at random in that span. keep must not exceed 1, for the root below: 0 takes everything in
// the band, 0.75 takes half.
void AccretionDisc::FormPlanets(SystemGenerator& generator, const WideFloat& inner, const WideFloat& outer,
                                const WideFloat& keep, bool inward) {
  using namespace disc_solids;
  using namespace WideFloatLiterals;
  if (ringCount == 0) return;
  const uint32_t lo = RingIndexAt(inner);
  const uint32_t hi = RingIndexAt(outer);
  const W share = W::Sqrt(W::Subtract(k1, keep));
  C gathered{};
  for (uint32_t e = lo; e <= hi; ++e) {
    DiscRing& ring = rings[e];
    W fraction = k1;
    // Only the end towards the next band is cut by area. The ring there keeps its remainder, and
    // the next call, which meets that ring at its other end, counts it whole. Cutting both ends
    // would apply the fraction twice to what is left.
    if (inward && e == lo) {
      fraction = AreaFraction(inner, ring.outerRadius, ring);
    } else if (!inward && e == hi) {
      fraction = AreaFraction(ring.innerRadius, outer, ring);
    }
    const C part = Scaled(ring.mass, W::Multiply(fraction, share));
    AddTo(gathered, part);
    C::SubtractClamped(ring.mass, part);
  }
  const W n = W::Divide(W::SumOfFour(gathered.mass), k1e21);
  if (W::Less(n, k1)) return;
  // At most four planets, and no more than whole 1e21 kg units.
  const uint32_t units = W::Less(n, k4) ? static_cast<uint32_t>(n.ToInt()) : 4u;
  const uint32_t count = generator.RandomIndex(1, units + 1);
  W weights[4];
  W sum;
  for (uint32_t i = 0; i < count; ++i) {
    // Weights between 1 and 2 keep any planet from getting more than about twice the mass of
    // another: 1 and 1.5 split the material 0.4 to 0.6.
    weights[i] = generator.RandomBetween(k1, k2);
    sum += weights[i];
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!MakePlanet(generator, owner, Scaled(gathered, W::Divide(weights[i], sum)), inner, outer)) return;
  }
}

// In the gas phase each step may turn embryos into planets and then feeds the orbiting bodies. In
// the growth phase nothing happens until 90 million years have elapsed; then one closing pass
// starts satellite discs, thins the rings and builds planets from what remains.
void AccretionDisc::EvolveSolids(SystemGenerator& generator, const DiscStepContext& context) {
  using namespace disc_solids;
  using namespace WideFloatLiterals;
  const W* thresholds = generator.constants.condensationTemperature;
  if (state == kDiscGasPhase) {
    // The chance of at least one event in dt at a constant rate, so two steps of dt carry the same
    // odds as one of twice the length while the flag stays put.
    const W chance = W::Subtract(k1, W::Pow(EulerE, W::Multiply(W::Negate(Factor7p53504eMinus13), context.dt)));
    bool made = false;
    for (uint32_t i = 0; i < ringCount; ++i) {
      if (CondensedMassTypes(RingTemperature(context, rings[i]), thresholds) == 0) continue;
      const W flag = rings[i].embryoFlag;
      const W p = W::Multiply(W::Multiply(flag, flag), chance);
      // A number is drawn for every ring with condensed types, even when p is zero; skipping such
      // draws would shift all the random values that follow.
      if (W::Less(generator.RandomBetween(WideFloatZero, k1), p)) {
        if (FormPlanetFromEmbryo(generator, i, context)) made = true;
      }
    }
    // Migrate tells the outer partner of a pair by list position, so new planets must be put in
    // order.
    if (made) owner->SortSatellites();
    if (ringCount == 0) return;
    ScratchStack& arena = generator.stepArena;
    const ScratchStack::Mark mark = arena.TakeMark();
    C* block = static_cast<C*>(arena.Alloc(sizeof(C) * ringCount));
    if (block == nullptr) {
      generator.Abandon("no scratch storage for the disc step");
      return;
    }
    // FeedBody adds to these entries, so they must start at zero.
    for (uint32_t j = 0; j < ringCount; ++j) block[j] = C{};
    for (uint32_t s = 0; s < owner->satellites.count; ++s) {
      const SatelliteNode* satellite = owner->satellites[s];
      for (GenNode* body = satellite->GetPayload(); body != nullptr; body = satellite->NextCompanion(body)) {
        FeedBody(generator, block, context, *satellite, body);
      }
    }
    for (uint32_t j = 0; j < ringCount; ++j) C::SubtractSelectedClamped(rings[j].mass, block[j], kAllTypes);
    arena.Release(mark);
    return;
  }
  if (state != kDiscGrowth) return;
  if (W::Less(elapsed, W::Multiply(k0p9, W::Multiply(k1e8, SecondsPerYear)))) return;
  // Set before the work, so that none of the early returns below can lead to a second closing
  // pass.
  state = kDiscLateStage;

  for (uint32_t s = 0; s < owner->satellites.count; ++s) {
    const SatelliteNode* satellite = owner->satellites[s];
    for (GenNode* body = satellite->GetPayload(); body != nullptr; body = satellite->NextCompanion(body)) {
      StartSatelliteDiscs(generator, body);
    }
  }
  if (ringCount == 0) return;

  // Depletion towards the outer edge: from 1 at the inner edge to 0.3.
  const W span = W::Subtract(outerRadius, innerRadius);
  const W slope = W::Divide(W::Subtract(k0p3, k1), EToMinusThreeMinusOne);
  // The thinning is quickest near the inner edge: halfway across, f is already about 0.43.
  for (uint32_t i = 0; i < ringCount; ++i) {
    const W u = W::Divide(W::Subtract(rings[i].midRadius, innerRadius), span);
    const W f = W::Add(W::Multiply(slope, W::Subtract(W::Pow(EulerE, W::Multiply(W::FromInt(-3), u)), k1)), k1);
    C::ScaleSelected(rings[i].mass, f);
  }

  W density, radius;
  owner->GetDensityAndRadius(&density, &radius);
  const W roche = RocheLimit(density, radius, k500, true);

  if (owner->satellites.count == 0) {
    const W start = Max(rings[1 < ringCount ? 1 : 0].innerRadius, roche);
    W j;
    for (uint32_t i = 0; i < ringCount; ++i) j += W::SumOfFour(rings[i].mass.mass);
    if (W::Less(j, k1e21)) return;
    W previous = start;
    // Each band starts where the last one ended. A band that would reach the outer edge is not
    // formed, and its material stays in the rings.
    W b = W::Multiply(ThreeToOneRatioHigh, start);
    while (W::Less(b, outerRadius)) {
      FormPlanets(generator, previous, b, WideFloatZero, false);
      if (generator.Abandoned()) return;
      previous = b;
      b = W::Multiply(ThreeToOneRatioHigh, b);
    }
    return;
  }

  const W a0 = owner->satellites[0]->GetRadius();
  const W xr = W::Multiply(a0, ResonanceTable[0].innerRatio);
  // Building goes on only inside the innermost satellite's first resonance; if that lies at or
  // within the inner edge, there is no room.
  if (!W::Greater(xr, innerRadius)) return;
  const uint32_t k = RingIndexAt(xr);
  if (k == 0) return;
  const W m1 = owner->satellites[0]->GetMass(true);
  W total;
  for (uint32_t i = 0; i < k; ++i) total += W::SumOfFour(rings[i].mass.mass);
  if (W::Less(total, k1e21)) return;
  const W q = W::Multiply(k0p01, W::Divide(m1, total));
  // q exceeds 0.01 exactly when the innermost satellite outweighs the rings below k. Four times
  // their mass gives q = 0.04 and a width sigma of 0.2, in units of its orbit radius a0.
  if (W::Greater(q, k0p01)) {
    // Scattering: each ring inside the planet's reach is spread along a
    // Gaussian over the rings between the inner edge and the resonance.
    ScratchStack& arena = generator.stepArena;
    const ScratchStack::Mark mark = arena.TakeMark();
    C* spread = static_cast<C*>(arena.Alloc(sizeof(C) * (k + 1)));
    if (spread == nullptr) {
      generator.Abandon("no scratch storage for the disc step");
      return;
    }
    for (uint32_t j = 0; j <= k; ++j) spread[j] = C{};
    W sigma = W::Sqrt(q);
    const W sp = W::Sqrt(Pi);
    const W uIn = W::Divide(innerRadius, a0);
    const W w = W::Divide(xr, a0);
    for (uint32_t i = 0; i <= k; ++i) {
      // The middle of ring k can lie beyond the resonance, so the centre of the Gaussian is held
      // at w.
      const W y = Min(W::Divide(rings[i].midRadius, a0), w);
      W norm;
      // The halving guard only stops a run that could never end.
      for (int guard = 0; guard < 4096; ++guard) {
        const W zIn = W::Divide(W::Subtract(uIn, y), sigma);
        const W zW = W::Divide(W::Subtract(w, y), sigma);
        norm = W::Subtract(Erf(zW), Erf(zIn));
        // norm is zero when sigma is so wide that both ends give the same Erf value. Halving pulls
        // them apart, which the division by norm needs; the narrower sigma carries over to the
        // rings after this one.
        if (!norm.IsZero()) break;
        sigma = W::Divide(sigma, k2);
      }
      // sigma and the root of pi cancel out, leaving s2 = 1 / norm. Each ring j gets its slice of
      // the Gaussian relative to the part between the inner edge and the resonance.
      const W s = W::Multiply(W::Multiply(W::Divide(k2, W::Multiply(sigma, sp)), W::Divide(k1, norm)), sigma);
      const W s2 = W::Divide(W::Multiply(s, sp), k2);
      for (uint32_t j = 0; j <= k; ++j) {
        const W tIn = W::Divide(W::Subtract(W::Divide(rings[j].innerRadius, a0), y), sigma);
        const W tOut = W::Divide(W::Subtract(W::Divide(rings[j].outerRadius, a0), y), sigma);
        AddTo(spread[j], Scaled(rings[i].mass, W::Multiply(s2, W::Subtract(Erf(tOut), Erf(tIn)))));
      }
    }
    // Copied back only now, because every pass above reads the original ring masses.
    for (uint32_t i = 0; i <= k; ++i) rings[i].mass = spread[i];
    arena.Release(mark);
  }

  W j;
  for (uint32_t i = 0; i <= k; ++i) j += W::SumOfFour(rings[i].mass.mass);
  if (W::Less(j, k1e21)) return;
  // Inward bands of period ratio 3:1 below the innermost planet.
  const W first = owner->satellites[0]->GetRadius();
  const W firstMass = owner->satellites[0]->GetMass(true);
  // A heavy satellite keeps the nearest bands from forming planets, and its hold halves with each
  // band inward. From keep = 3, the bands at 3 and 1.5 are skipped, and the one at 0.75 gives up
  // half its material.
  W keep = W::Multiply(k0p01, W::Divide(firstMass, j));
  W hi = W::Multiply(ThreeToOneRatioLow, first);
  W lo = W::Multiply(ThreeToOneRatioLow, hi);
  for (;;) {
    if (!W::Greater(lo, innerRadius)) return;
    if (W::Less(keep, k1)) {
      // lo only shrinks from here, so once a band reaches below the Roche limit all later ones
      // would too.
      if (W::Less(lo, roche)) return;
      FormPlanets(generator, lo, hi, keep, true);
      if (generator.Abandoned()) return;
    }
    hi = lo;
    lo = W::Multiply(ThreeToOneRatioLow, lo);
    keep = W::Divide(keep, k2);
  }
}
