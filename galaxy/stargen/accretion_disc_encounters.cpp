// Close encounters between the bodies orbiting a disc's owner: the pass
// that finds them, and collisions, captures and scattering.
#include "galaxy/generator/constants.h"
#include "galaxy/generator/density_radius.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/resonance_tables.h"
#include "galaxy/generatordata/spin_formulas.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/new_bodies.h"
#include "galaxy/stargen/system_generator.h"

namespace disc_encounters {

using W = WideFloat;
using C = MassTypeComposition;

// ResolveEncounters starts each pair at kNone, which stands both for no encounter and for a drawn
// pass. Any other value calls exactly one handler.
enum EncounterOutcome : uint32_t { kNone = 0, kCollision = 1, kCapture = 2, kScatter = 3 };
// These values are the indices of the weight array w in Collide, so the order here and the order
// of the weights there must change together.
enum ImpactOutcome : uint32_t { kAccrete = 0, kDebrisMoon = 1, kMerge = 2, kDestroy = 3 };

W Sq(const W& v) { return W::Multiply(v, v); }
W Max(const W& a, const W& b) { return W::Less(a, b) ? b : a; }

C Sum(const C& a, const C& b) {
  C out = a;
  for (int32_t k = 0; k < eMassTypes_Count; ++k) out.mass[k] += b.mass[k];
  return out;
}

// The generator's numbers as a random source.
struct Numbers {
  SystemGenerator* gen;
  uint32_t Next() { return gen->RandomNumber(); }
};

// The spin and tilt of a body after an impact of target-to-impactor mass
// ratio rho: perturbed with strength 1 / rho, scaled by `scale`.
void ApplyImpactSpin(SystemGenerator& gen, BodyData* data, const W& rho, const W& scale) {
  // rho is used as a divisor and must not be 0. A heavier target is disturbed less: rho = 4 gives
  // strength 0.25. PerturbSpin changes the body's spin rate and tilt in place through the two
  // pointers.
  W density, radius;
  data->GetDensityAndRadius(&density, &radius);
  Numbers numbers{&gen};
  PerturbSpin(numbers, data->Mass(), radius, W::Divide(WideFloatOne, rho), scale, &data->spinRate, &data->tilt);
}

// Kinds other than a body or a binary answer a radius of zero, which drops them out of the minimum
// distance in Capture.
W RadiusOf(GenNode* node) {
  W density, radius;
  if (node->kind == kNodeBody || node->kind == kNodeBinary) {
    static_cast<PrimaryNode*>(node)->GetDensityAndRadius(&density, &radius);
  }
  return radius;
}

}  // namespace disc_encounters

void AccretionDisc::ResolveEncounters(SystemGenerator& generator, const DiscStepContext& context) {
  using namespace disc_encounters;
  using namespace WideFloatLiterals;
  SatelliteList& s = owner->satellites;
  const W central = context.centralMass;
  const ResonanceFactors& threeTwo = ResonanceTable[0];
  // The indices are signed 64-bit because a deletion at slot 0 steps them back to -1 before the
  // loop increment brings them to 0 again.
  for (int64_t i = 0; i < int64_t(s.count); ++i) {
    const GenNode* bodyI = s[uint32_t(i)]->GetPayload();
    if (bodyI == nullptr) continue;
    const W ai = s[uint32_t(i)]->GetRadius();
    const W mi = bodyI->GetMass(true);
    const W ri = HillRadius(central, ai, WideFloatZero, mi);
    const W inner = W::Subtract(ai, ri);
    const W outer = W::Add(ai, ri);
    // The window ends halfway between the 3:2 resonance and the edge of the Hill zone on each
    // side. With ai = 10, a Hill radius of 0.5 and an inner ratio of 0.76, lo is (7.6 + 9.5) / 2 =
    // 8.55.
    const W lo = W::Divide(W::Add(W::Multiply(threeTwo.innerRatio, ai), inner), k2);
    const W hi = W::Divide(W::Add(W::Multiply(threeTwo.outerRatio, ai), outer), k2);
    const W ti = OrbitalPeriod(ai, central);
    for (int64_t j = 0; j < int64_t(s.count); ++j) {
      if (j == i) continue;
      const GenNode* bodyJ = s[uint32_t(j)]->GetPayload();
      if (bodyJ == nullptr) continue;
      const W aj = s[uint32_t(j)]->GetRadius();
      if (W::Less(aj, lo)) continue;
      // Leaving the loop here relies on the satellites being in ascending order of radius; in an
      // unsorted list, partners further on would be missed.
      if (W::Greater(aj, hi)) break;
      const W mj = bodyJ->GetMass(true);
      // The pair is handled only from the heavier side, so the mass ratio q below is at least 1.
      // Two equal masses pass this test from both sides, so such a pair can be drawn for a second
      // time if both are left after the first.
      if (W::Less(mi, mj)) continue;

      uint32_t outcome = kNone;
      // A partner strictly inside the Hill zone collides without a draw.
      if (W::Less(inner, aj) && W::Less(aj, outer)) {
        outcome = kCollision;
      } else if (W::Less(lo, inner) && W::Greater(hi, outer)) {
        const W q = W::Divide(mi, mj);
        // t runs from 0 at the edge of the Hill zone to 1 at the end of the window. The enclosing
        // condition keeps both divisors above zero, and the window tests keep t within 0 to 1, so
        // the square root of 1 - t below is defined.
        const W t = W::Less(aj, ai) ? W::Divide(W::Subtract(inner, aj), W::Subtract(inner, lo))
                                    : W::Divide(W::Subtract(aj, outer), W::Subtract(hi, outer));
        // a, b and c are the weights of collision, capture and scattering. For q = 4 and t = 0, a
        // is 3 x 2 x 1 = 6 and c is 1; both fall to 0 at t = 1. The capture weight b peaks at t =
        // 0.15 with 0.9 q = 3.6.
        const W a = W::Multiply(W::Multiply(k3, W::Sqrt(q)), Sq(W::Subtract(k1, t)));
        const W b = W::Multiply(W::Pow(EulerE, W::Multiply(W::Negate(LnThousandOverSquare), Sq(W::Subtract(t, k0p15)))),
                                W::Multiply(k0p9, q));
        const W c = W::Sqrt(W::Subtract(k1, t));
        const W tj = OrbitalPeriod(aj, central);
        const W tmax = W::Less(ti, tj) ? tj : ti;
        const W tmin = W::Less(ti, tj) ? ti : tj;
        // d is the weight of passing without effect. It shrinks as the step holds more orbits and
        // as the periods lie further apart: 1e6 orbits at a period ratio of 1.25 give 10000 / (1e6
        // x 0.25) = 0.04.
        const W d = W::Divide(k10000, W::Multiply(W::Divide(context.dt, tmax), W::Subtract(W::Divide(tmax, tmin), k1)));
        const W s1 = W::Add(a, b);
        const W s2 = W::Add(s1, c);
        const W s3 = W::Add(s2, d);
        // One number decides among the four weights by running sums. A value from s2 up falls in
        // the share of d and leaves the outcome at kNone.
        const W u = generator.RandomBetween(WideFloatZero, s3);
        if (W::Less(u, a)) {
          outcome = kCollision;
        } else if (W::Less(u, s1)) {
          outcome = kCapture;
        } else if (W::Less(u, s2)) {
          outcome = kScatter;
        }
      }
      if (outcome == kNone) continue;
      bool removeI = false;
      bool removeJ = false;
      if (outcome == kCollision) {
        Collide(generator, uint32_t(i), uint32_t(j), &removeI, &removeJ);
      } else if (outcome == kCapture) {
        Capture(generator, uint32_t(i), uint32_t(j), &removeI, &removeJ);
      } else {
        Scatter(generator, uint32_t(i), uint32_t(j), &removeI, &removeJ);
      }
      if (removeJ) {
        // Deleting j moves later entries down one slot, so i follows when it lay behind j, and j
        // steps back to visit the entry that moved in. With i = 3 and j = 1, i becomes 2 and the
        // next j is 1 again.
        owner->DeleteSatellite(uint32_t(j));
        if (j < i) --i;
        --j;
      }
      if (removeI) {
        // i has already been corrected for the removal of j, so it still names the heavier body's
        // orbit. The inner loop must end here because the values taken from that body no longer
        // describe a satellite in the list.
        owner->DeleteSatellite(uint32_t(i));
        --i;
        break;
      }
      if (generator.Abandoned()) return;
    }
  }
  // Scatter changes radii in place, so the ascending order is restored once the pass is over.
  owner->SortSatellites();
}

MassTypeComposition AccretionDisc::AbsorbImpact(SystemGenerator& generator, GenNode* target,
                                                const MassTypeComposition& impactor, const WideFloat& rho) {
  using namespace disc_encounters;
  using namespace WideFloatLiterals;
  if (target->kind == kNodeBody) {
    BodyData* data = static_cast<BodyNode*>(target)->data;
    C comp = Sum(data->composition, impactor);
    // The ejected mass is the combined mass x v / (10 rho). With rho = 4 and v = 0.5 that is 1/80
    // of target and impactor together.
    const W v = generator.RandomBetween(k0p1, k1);
    const W ejected = W::Divide(W::Multiply(W::Multiply(W::SumOfFour(comp.mass), v), W::Divide(k1, rho)), k10);
    W f[eMassTypes_Count];
    C::Fractions(comp, f);
    W w[eMassTypes_Count];
    W volume;
    // Mass fraction over density is proportional to volume. Dividing by the sum makes the shares
    // add up to 1, so light types lose more than their share by mass.
    for (int32_t k = 0; k < eMassTypes_Count; ++k) w[k] = W::Divide(f[k], generator.constants.massTypeDensity[k]);
    for (int32_t k = 0; k < eMassTypes_Count; ++k) volume += w[k];
    C ejecta;
    for (int32_t k = 0; k < eMassTypes_Count; ++k) ejecta.mass[k] = W::Multiply(W::Divide(w[k], volume), ejected);
    C::SubtractClamped(comp, ejecta);
    data->composition = comp;
    // The stored radius belonged to the old composition. It is replaced by -1 together with the
    // new composition, before ApplyImpactSpin asks the body for its density and radius.
    data->radius = kMinus1;
    ApplyImpactSpin(generator, data, rho, k1);
    return ejecta;
  }
  if (target->kind == kNodeBinary) {
    BinaryNode* pair = static_cast<BinaryNode*>(target);
    const W m1 = pair->first->GetMass(true);
    const W m2 = pair->second->GetMass(true);
    const W u = generator.RandomBetween(WideFloatZero, k1);
    const W total = W::SumOfFour(impactor.mass);
    // The member is drawn in proportion to its mass: masses 3 and 1 give the first member a chance
    // of 0.75. The ratio is then formed again for that member alone, so the incoming rho is not
    // used here. The impactor must have mass, since its total is the divisor; Collide returns
    // early for one without.
    if (W::Less(u, W::Divide(m1, W::Add(m1, m2)))) {
      const C ejecta = AbsorbImpact(generator, pair->first, impactor, W::Divide(m1, total));
      pair->second->AddMaterial(ejecta, true);
    } else {
      const C ejecta = AbsorbImpact(generator, pair->second, impactor, W::Divide(m2, total));
      pair->first->AddMaterial(ejecta, true);
    }
  }
  return C{};
}

void AccretionDisc::Collide(SystemGenerator& generator, uint32_t i, uint32_t j, bool* removeI, bool* removeJ) {
  using namespace disc_encounters;
  using namespace WideFloatLiterals;
  *removeI = false;
  *removeJ = true;
  SatelliteNode* orbitI = owner->satellites[i];
  SatelliteNode* orbitJ = owner->satellites[j];
  const W ai = orbitI->GetRadius();
  const W aj = orbitJ->GetRadius();
  // The composition is copied now because the impactor's orbit is deleted by the caller after
  // every way out of this method.
  const C cj = orbitJ->GetComposition(true);
  const W mj = W::SumOfFour(cj.mass);
  // An impactor without mass: the target takes nothing, the impactor's
  // orbit goes.
  if (mj.IsZero()) return;

  GenNode* members[3];
  W masses[3];
  uint32_t count = 0;
  W sum;
  // The candidates are the payload and its companions, at most three, which is the size of both
  // arrays.
  for (GenNode* m = orbitI->GetPayload(); m != nullptr && count < 3; m = orbitI->NextCompanion(m)) {
    members[count] = m;
    masses[count] = m->GetMass(true);
    sum += masses[count];
    ++count;
  }
  if (count == 0) return;
  uint32_t chosen = 0;
  if (count > 1) {
    // The struck member is drawn by mass. With masses 5, 3 and 2 and u = 6, the first is passed
    // over, u becomes 1 and the second is chosen. If rounding lets every test fail, the first
    // member stays chosen.
    W u = generator.RandomBetween(WideFloatZero, sum);
    for (uint32_t k = 0; k < count; ++k) {
      if (W::Less(u, masses[k])) {
        chosen = k;
        break;
      }
      u = W::Subtract(u, masses[k]);
    }
  }
  GenNode* target = members[chosen];
  const W rho = W::Divide(masses[chosen], mj);
  const W ra = W::Less(ai, aj) ? W::Divide(ai, aj) : W::Divide(aj, ai);

  // The weights depend on the mass ratio rho and on ra, the smaller orbit radius over the larger.
  // For rho = 4 and ra = 0.9 they are 10, 1, 0.00324 and 0.0025, so plain accretion dominates. Up
  // to rho = 2 the first weight is 0.
  W w[4];
  w[0] = W::Multiply(Sq(Max(WideFloatZero, W::Subtract(W::Divide(rho, k2), k1))), k10);
  w[1] = W::Multiply(W::Multiply(Sq(W::Subtract(k1, ra)), k50), W::Sqrt(rho));
  w[2] = W::Multiply(W::Multiply(Sq(ra), k0p001), rho);
  w[3] = W::Multiply(k0p01, W::Divide(k1, rho));
  W total;
  for (int k = 0; k < 4; ++k) total += w[k];
  W u = generator.RandomBetween(WideFloatZero, total);
  // An outcome of -1 survives only when no weight catches u. The target is then left unchanged,
  // while the impactor's orbit is still removed.
  int outcome = -1;
  for (int k = 0; k < 4; ++k) {
    if (W::Less(u, w[k])) {
      outcome = k;
      break;
    }
    u = W::Subtract(u, w[k]);
  }
  switch (outcome) {
    case kAccrete:
      target->AddMaterial(cj, true);
      if (target->kind == kNodeBody) ApplyImpactSpin(generator, static_cast<BodyNode*>(target)->data, rho, k1);
      return;
    case kDebrisMoon: {
      StripSatellites(generator, target, k1);
      C debris = AbsorbImpact(generator, target, cj, rho);
      const W solids = C::SumSelected(debris, ~1u);
      // The gas in the debris is limited by its solids with a steep power: solids of half an Earth
      // mass allow 10 x 0.5^10, about 0.0098 Earth masses of gas, while one Earth mass allows 10.
      // Gas above the limit is dropped, not returned to the target.
      const W cap = W::Multiply(W::Multiply(EarthMass, k10), W::Pow(W::Divide(solids, EarthMass), k10));
      if (W::Less(cap, C::SumSelected(debris, 1))) debris.mass[eMassTypes_Gas] = cap;
      const W m = W::SumOfFour(debris.mass);
      if (!W::Greater(m, k1e21)) return;
      // The cast holds here because AbsorbImpact returns debris only for a kNodeBody target; a
      // binary or another kind gives zero mass and has left at the test above.
      PrimaryNode* primary = static_cast<PrimaryNode*>(target);
      const W ownMass = target->GetMass(false);
      const W hill = ParentHillRadius(*target, ownMass);
      const W limit = primary->GetInnerSatelliteLimit();
      W density, radius;
      DensityAndRadiusFromComposition(debris, &density, &radius);
      // This is the period of an orbit skimming the moon's own surface, 2 pi / sqrt(G m / r^3).
      // The distance ap at which the target's orbits have that period is one of the lower bounds
      // for the moon's orbit.
      const W period =
          W::Divide(TwoPi, W::Sqrt(W::Divide(W::Multiply(GravitationalConstant, m), W::Multiply(Sq(radius), radius))));
      const W ap = SemiMajorAxisForPeriod(period, ownMass);
      W lo = Max(W::Multiply(W::Add(limit, W::Multiply(k1p5, radius)), k1p05), ap);
      // The moon's orbit lies between 0.175 and 0.325 of the target's Hill radius, unless the
      // other bounds raise the lower end. For a Hill radius of 1e8 m that is 1.75e7 to 3.25e7 m.
      // When no room is left, no moon forms and the debris, already taken from the target, is
      // lost.
      lo = Max(lo, W::Multiply(hill, W::Multiply(k0p25, k0p7)));
      const W hi = W::Multiply(hill, W::Multiply(k1p3, k0p25));
      if (!W::Less(lo, hi)) return;
      const W a = generator.RandomBetween(lo, hi);
      PlanetData* data = MakePlanetData(generator, debris);
      if (data == nullptr) return;
      OrbitNode* orbit = MakeOrbitNode(generator, primary, a);
      if (orbit == nullptr) {
        // No node holds the planet data until the moon is made, so both failure paths have to
        // delete it here.
        delete data;
        return;
      }
      BodyNode* moon = generator_pools::Make<BodyNode>(generator, data);
      if (moon == nullptr) {
        delete data;
        generator.Abandon("no storage for a new moon");
        return;
      }
      moon->parent = orbit;
      orbit->payload = moon;
      orbit->SetInclination(generator.RandomBetween(W::Negate(W::Divide(Pi, k2)), W::Divide(Pi, k2)));
      return;
    }
    case kMerge: {
      // Stripping comes before the composition is read, so that satellites falling onto the target
      // are counted in the merged body. It also needs the target still in its place under its
      // parent, from which the Hill radius is formed.
      StripSatellites(generator, target, k1);
      C comp = Sum(target->GetComposition(true), cj);
      if (target->kind != kNodeBody) {
        PlanetData* data = MakePlanetData(generator, comp);
        if (data == nullptr) return;
        BodyNode* merged = generator_pools::Make<BodyNode>(generator, data);
        if (merged == nullptr) {
          delete data;
          generator.Abandon("no storage for a merged planet");
          return;
        }
        // The orbit is pointed at the merged body before the old target is deleted, so it does not
        // keep a pointer to a freed node.
        orbitI->ReplaceChild(target, merged);
        delete target;
        target = merged;
      }
      BodyData* data = static_cast<BodyNode*>(target)->data;
      ApplyImpactSpin(generator, data, rho, k5);
      W f[eMassTypes_Count];
      C::Fractions(comp, f);
      W volume;
      for (int32_t k = 0; k < eMassTypes_Count; ++k) {
        const W density = generator.constants.massTypeDensity[k];
        // Dividing by the density squared weights the loss towards light types more strongly than
        // the volume shares in AbsorbImpact do.
        f[k] = W::Divide(f[k], W::Multiply(density, density));
      }
      for (int32_t k = 0; k < eMassTypes_Count; ++k) volume += f[k];
      // The loss is the combined mass / (10 rho^2): a tenth for equal masses, 2.5 % for rho = 2.
      // Each type gives up at most what the body holds of it, and a shortfall in one type is not
      // made up from the others.
      const W lost = W::Divide(W::Multiply(W::SumOfFour(comp.mass), Sq(W::Divide(k1, rho))), k10);
      C loss;
      for (int32_t k = 0; k < eMassTypes_Count; ++k) {
        const W share = W::Multiply(W::Divide(f[k], volume), lost);
        const W held = C::SumSelected(comp, 1u << k);
        loss.mass[k] = W::Less(held, share) ? held : share;
      }
      C::SubtractClamped(comp, loss);
      data->composition = comp;
      data->radius = kMinus1;
      return;
    }
    case kDestroy:
      *removeI = true;
      return;
    default:
      return;
  }
}

void AccretionDisc::StripSatellites(SystemGenerator& generator, GenNode* body, const WideFloat& f) {
  using namespace disc_encounters;
  using namespace WideFloatLiterals;
  if (!W::Greater(f, WideFloatZero)) return;
  if (body->kind != kNodeBody && body->kind != kNodeBinary) return;
  PrimaryNode* primary = static_cast<PrimaryNode*>(body);
  const W hill = ParentHillRadius(*body, body->GetMass(false));
  SatelliteList& list = primary->satellites;
  // When all satellites go, no survival number is drawn for them, so the count of numbers taken
  // from the generator differs between the two modes.
  const bool all = !W::Less(f, k1);
  uint32_t k = 0;
  while (k < list.count) {
    SatelliteNode* satellite = list[k];
    if (!all) {
      const W u = generator.RandomBetween(WideFloatZero, k1);
      if (!W::Less(u, f)) {
        satellite->SetEccentricity(generator.RandomBetween(WideFloatZero, k0p1));
        const W quarter = W::Divide(Pi, k4);
        satellite->SetInclination(generator.RandomBetween(W::Negate(quarter), quarter));
        ++k;
        continue;
      }
    }
    const W x = W::Divide(satellite->GetRadius(), hill);
    const W v = generator.RandomBetween(WideFloatZero, k1);
    // With x the orbit radius over the Hill radius, a lost satellite falls onto the body with
    // chance 0.75 - x: half the time at x = 0.25, and not at all from x = 0.75 outwards, where its
    // material is lost.
    if (!W::Less(v, W::Add(x, k0p25))) primary->AddMaterial(satellite->GetComposition(true), true);
    // k stays put because the next satellite moves into this slot; it advances only past
    // survivors.
    primary->DeleteSatellite(k);
  }
  if (all && list.data != nullptr) {
    // The emptied list gives its array back with the capacity it was allocated for. Pointer, count
    // and capacity are then reset together, so the list does not refer to freed storage.
    primary->arrayAllocator->Free(reinterpret_cast<void**>(list.data), list.capacity);
    list.data = nullptr;
    list.count = 0;
    list.capacity = 0;
  }
}

void AccretionDisc::Capture(SystemGenerator& generator, uint32_t i, uint32_t j, bool* removeI, bool* removeJ) {
  using namespace disc_encounters;
  using namespace WideFloatLiterals;
  *removeI = false;
  *removeJ = true;
  SatelliteNode* orbitI = owner->satellites[i];
  SatelliteNode* orbitJ = owner->satellites[j];
  GenNode* bodyJ = orbitJ->GetPayload();
  const W mi = orbitI->GetMass(true);
  const W mj = orbitJ->GetMass(true);
  const W q = W::Divide(mi, mj);

  // The chance of becoming a trojan is 0 for equal masses and rises towards 1 % as q grows.
  const W p =
      W::Multiply(k0p01, W::Subtract(k1, W::Pow(EulerE, W::Multiply(W::Negate(LnTenOver200), W::Subtract(q, k1)))));
  const W u = generator.RandomBetween(WideFloatZero, k1);
  if (W::Less(u, p) && orbitI->IsOrbit()) {
    OrbitNode* orbit = static_cast<OrbitNode*>(orbitI);
    GenNode** place = nullptr;
    // A single free trojan place is taken, and with both free one is drawn. With both occupied,
    // place stays null and the ordinary capture below goes on.
    if (orbit->leadingTrojan != nullptr && orbit->trailingTrojan == nullptr) {
      place = &orbit->trailingTrojan;
    } else if (orbit->trailingTrojan != nullptr && orbit->leadingTrojan == nullptr) {
      place = &orbit->leadingTrojan;
    } else if (orbit->leadingTrojan == nullptr && orbit->trailingTrojan == nullptr) {
      place = generator.RandomIndex(0, 2) != 0 ? &orbit->trailingTrojan : &orbit->leadingTrojan;
    }
    if (place != nullptr) {
      // bodyJ has to leave its old orbit first, because the caller deletes that orbit. The same
      // holds for every path below that keeps the body.
      orbitJ->ReplaceChild(bodyJ, nullptr);
      *place = bodyJ;
      bodyJ->parent = orbit;
      return;
    }
  }

  GenNode* bodyI = orbitI->GetPayload();
  const W hill = orbitI->GetHillRadius(bodyI->GetMass(false), bodyI);
  const W ri = RadiusOf(bodyI);
  const W rj = RadiusOf(bodyJ);
  const W hi = W::Multiply(hill, k0p5);
  // The separation is at least twice the sum of the radii and at least a quarter of the Hill
  // radius, and stays below half of it. A Hill radius of 4e8 m and radii of 6e6 and 4e6 m give 1e8
  // to 2e8 m.
  const W lo = Max(W::Multiply(k2, W::Add(rj, ri)), W::Divide(hi, k2));
  // No room between the two bounds: the pair merges.
  if (!W::Less(lo, hi)) {
    bodyI->AddMaterial(bodyJ->GetComposition(true), true);
    return;
  }
  const W d = generator.RandomBetween(lo, hi);
  if (W::Greater(q, OneTenthTruncated)) {
    // This must run while bodyJ still hangs on its own orbit, since the Hill radius used for
    // stripping depends on its place there.
    StripSatellites(generator, bodyJ, k1);
    // The elements are drawn into named values one by one because C++ does not fix the order in
    // which arguments are evaluated; drawing them inside the call could change which number goes
    // where.
    const W n = generator.RandomBetween(NegativePi, Pi);
    const W tilt = W::Divide(Pi, k18);
    const W inc = generator.RandomBetween(W::Negate(tilt), tilt);
    const W m = generator.RandomBetween(WideFloatZero, TwoPi);
    const W phase = generator.RandomBetween(WideFloatZero, TwoPi);
    const W ecc = generator.RandomBetween(WideFloatZero, k0p2);
    BinaryNode* pair = generator_pools::Make<BinaryNode>(generator, OrbitElements(d, ecc, phase, m, inc, n));
    // The pair is made before either body is detached, so on failure both orbits still hold their
    // bodies.
    if (pair == nullptr) {
      generator.Abandon("no storage for a captured pair");
      return;
    }
    orbitJ->ReplaceChild(bodyJ, nullptr);
    orbitI->ReplaceChild(bodyI, pair);
    pair->SetFirst(bodyI);
    pair->SetSecond(bodyJ);
    return;
  }
  StripSatellites(generator, bodyJ, W::Divide(q, k0p01));
  PrimaryNode* host = static_cast<PrimaryNode*>(bodyI);
  OrbitNode* orbit = MakeOrbitNode(generator, host, d);
  if (orbit == nullptr) return;
  orbit->SetEccentricity(generator.RandomBetween(WideFloatZero, k0p3));
  orbit->SetInclination(generator.RandomBetween(NegativePi, Pi));
  orbitJ->ReplaceChild(bodyJ, nullptr);
  orbit->payload = bodyJ;
  bodyJ->parent = orbit;
  host->SortSatellites();
}

void AccretionDisc::Scatter(SystemGenerator& generator, uint32_t i, uint32_t j, bool* removeI, bool* removeJ) {
  using namespace disc_encounters;
  using namespace WideFloatLiterals;
  *removeI = false;
  *removeJ = false;
  SatelliteNode* orbitI = owner->satellites[i];
  SatelliteNode* orbitJ = owner->satellites[j];
  const ResonanceFactors& threeTwo = ResonanceTable[0];
  const W ai = orbitI->GetRadius();
  const W aj = orbitJ->GetRadius();
  // x measures the distance of j from i as a share of the way to the 3:2 resonance: 0 at i's
  // orbit, 1 at the resonance. With ai = 10, an outer ratio of 1.3 and aj = 11.5, x is 0.5.
  W x;
  if (!W::Less(aj, ai)) {
    x = W::Divide(W::Subtract(aj, ai), W::Subtract(W::Multiply(threeTwo.outerRatio, ai), ai));
  } else {
    const W resonance = W::Multiply(threeTwo.innerRatio, ai);
    x = W::Subtract(k1, W::Divide(W::Subtract(aj, resonance), W::Subtract(ai, resonance)));
  }
  const W mi = orbitI->GetMass(true);
  const W mj = orbitJ->GetMass(true);
  const W total = W::Add(mi, mj);
  if (!W::Greater(x, k0p2)) {
    const W q = W::Divide(mi, mj);
    // Close to the heavier body, the lighter one is thrown out with a chance that is 0 at equal
    // masses and approaches 1 as q grows. When it is not thrown out, both orbits stay as they are.
    const W p = W::Subtract(k1, W::Pow(EulerE, W::Multiply(W::Negate(LnTenOver100), W::Subtract(q, k1))));
    if (W::Less(generator.RandomBetween(WideFloatZero, k1), p)) *removeJ = true;
    return;
  }
  W di, dj;
  if (W::Less(aj, ai)) {
    const W ratio = threeTwo.innerRatio;
    const W k =
        W::Multiply(W::Subtract(aj, W::Multiply(ratio, ai)), W::Divide(total, W::Add(W::Multiply(ratio, mi), mj)));
    // The two shifts have opposite signs and push the orbits apart towards the resonance. Each is
    // weighted by the other body's mass, so mi di + mj dj is 0: with mi = 3 and mj = 1, i moves
    // out by k/8 and j moves in by 3k/8.
    di = W::Multiply(W::Divide(k, k2), W::Divide(mj, total));
    dj = W::Multiply(W::Divide(W::Negate(k), k2), W::Divide(mi, total));
  } else {
    const W ratio = threeTwo.outerRatio;
    const W k =
        W::Multiply(W::Subtract(W::Multiply(ratio, ai), aj), W::Divide(total, W::Add(W::Multiply(ratio, mi), mj)));
    di = W::Multiply(W::Divide(W::Negate(k), k2), W::Divide(mj, total));
    dj = W::Multiply(W::Divide(k, k2), W::Divide(mi, total));
  }
  // Both shifts were formed from the old radii before either is written. The list is not sorted
  // again here; that is left to the end of the encounter pass.
  orbitI->SetRadius(W::Add(ai, di));
  orbitJ->SetRadius(W::Add(aj, dj));
}
