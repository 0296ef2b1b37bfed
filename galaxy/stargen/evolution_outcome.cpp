/*
 * Applies the last event of a system to the satellites of one primary. ForBody draws the event and
 * stores it as the count of a copy; Apply on that copy runs the matching helper and then, for a
 * choice of 1, the excitation of the outer orbits. The helpers edit the satellite list in place,
 * so they correct their indices after a deletion and sort again once orbits have moved or been
 * added. Random numbers come from the shared generation state, which makes the order of draws part
 * of the result.
 */
#include "galaxy/stargen/evolution_outcome.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/resonance_factors.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/new_bodies.h"
#include "galaxy/stargen/system_generator.h"
#include "src/core/platform/engine_assert.h"

namespace evolution_outcome {

using W = WideFloat;
using C = MassTypeComposition;
using namespace WideFloatLiterals;

W Exp(const W& y) { return W::Pow(EulerE, y); }
W IntQuotient(int64_t num, int64_t den) { return W::Divide(W::FromInt64(num, 0), W::FromInt64(den, 0)); }
W Ratio(int64_t num, int64_t den) { return W::FromRatio<0>(num, den); }

const ResonanceFactors& TwoToOne() {
  static const ResonanceFactors factors(2, 1);
  return factors;
}

// Half the Hill radius of the body under its parent, or `otherwise` at the
// root.
W HalfHillOr(const PrimaryNode& body, const W& otherwise) {
  if (body.parent == nullptr) return otherwise;
  return W::Multiply(body.parent->GetHillRadius(body.GetMass(false), &body), k0p5);
}

// Deletes satellite i of the body, lowering `best` when it lay behind i.
void DeleteKeepingIndex(PrimaryNode& body, uint32_t i, uint32_t* best) {
  body.DeleteSatellite(i);
  if (i < *best) --*best;
}

// Moves the heaviest orbit close to the primary, strips it of trojans and moons, and pushes the
// others out of its way. The list is not sorted until the end, so `best` can stand for the
// migrating planet throughout.
void Migrate(SystemGenerator& gen, PrimaryNode& body) {
  constexpr uint32_t kNone = ~0u;
  uint32_t best = kNone;
  W bestMass;
  for (uint32_t i = 0; i < body.satellites.count; ++i) {
    SatelliteNode* s = body.satellites[i];
    if (!s->IsOrbit()) continue;
    const W m = s->GetMass(true);
    // Strict, so the first of equal masses wins and a massless orbit is not chosen.
    if (W::Greater(m, bestMass)) {
      bestMass = m;
      best = i;
    }
  }
  if (best == kNone) return;

  OrbitNode* orbit = static_cast<OrbitNode*>(body.satellites[best]);
  GenNode* payload = orbit->GetPayload();
  // The trojans are gone.
  for (GenNode* t = orbit->NextCompanion(payload); t != nullptr;) {
    GenNode* next = orbit->NextCompanion(t);
    orbit->ReplaceChild(t, nullptr);
    delete t;
    t = next;
  }
  // A binary planet is first reduced to one body, which deletes the pair that payload points to,
  // so x is used from here on.
  if (PrimaryNode* x = EvolutionOutcome::CollapseToBody(orbit, payload)) {
    for (uint32_t i = 0; i < x->satellites.count; ++i) delete x->satellites.data[i];
    x->arrayAllocator->Free(reinterpret_cast<void**>(x->satellites.data), x->satellites.capacity);
    // The storage has gone back to its allocator, so the list must not keep the old pointer and
    // count.
    x->satellites = SatelliteList{};
  }

  const W r = W::Add(body.GetInnerSatelliteLimit(),
                     gen.RandomBetween(W::Multiply(k0p01, AstronomicalUnit), W::Multiply(k0p5, AstronomicalUnit)));
  orbit->SetRadius(r);
  orbit->SetEccentricity(k0p01);

  const W limit = HalfHillOr(body, W::FromInt(1, 100));
  const W k = TwoToOne().outerRatio;
  const W f = IntQuotient(105, 100);
  W ref = r;
  uint32_t i = 0;
  // Measures each satellite from the last one placed. From a planet at 1 AU, with a ratio of about
  // 1.59, a neighbour whose inner edge is at 1.2 AU moves to 1 x 1.59 x 1.05, about 1.67 AU, and
  // the next is measured from there. The first with enough room ends the walk.
  while (i < body.satellites.count) {
    if (i == best) {
      ++i;
      continue;
    }
    SatelliteNode* s = body.satellites[i];
    if (!W::Less(W::Divide(s->GetInnerEdge(), ref), k)) break;
    const W moved = W::Multiply(W::Multiply(k, ref), f);
    if (W::Less(limit, moved)) {
      DeleteKeepingIndex(body, i, &best);
      continue;
    }
    // Set before the kind is tested, so a disc, which is deleted rather than moved, still uses up
    // its step of the chain.
    ref = moved;
    if (s->IsOrbit()) {
      s->SetRadius(moved);
      const W m = s->GetMass(true);
      C ice{};
      ice.mass[eMassTypes_Ice] = W::Multiply(k0p001, m);
      s->AddMaterial(ice, true);
      ++i;
    } else {
      DeleteKeepingIndex(body, i, &best);
    }
  }
  body.SortSatellites();
}

// True when the body is a neutron star or black hole.
bool IsCompactStar(const PrimaryNode& body) {
  if (body.kind != kNodeBody) return false;
  const BodyData* data = static_cast<const BodyNode&>(body).data;
  if (data->kind != kBodyDataStar) return false;
  const uint32_t code = static_cast<const StarBodyData*>(data)->star.Kind();
  return code == 40 || code == 41;
}

void AddExtraPlanet(SystemGenerator& gen, PrimaryNode& body) {
  const W a0 = body.GetInnerSatelliteLimit();
  const W b0 = HalfHillOr(body, W::Multiply(k50, AstronomicalUnit));
  if (!W::Less(a0, b0)) return;

  const W hi = W::Add(W::FromInt64(1, 0), Ratio(1, 2));
  const W u0 = gen.RandomBetween(WideFloatZero, k1);
  // Computes 1 + 0.5 (e^(5 u0) - 1) / (e^5 - 1), which runs from 1 to 1.5 and leans towards 1: u0
  // = 0.5 gives about 1.04.
  const int32_t n = W::Add(W::Multiply(W::Divide(W::Subtract(hi, k1), W::Subtract(Exp(k5), k1)),
                                       W::Subtract(Exp(W::Multiply(u0, k5)), k1)),
                           k1)
                        .ToInt();
  for (int32_t c = 0; c < n; ++c) {
    const ExtraPlanetClass& row = ExtraPlanetClasses[gen.RandomNumber() & 3u];
    const W m = W::Multiply(gen.RandomBetween(row.lowestMass, row.highestMass), EarthMass);
    const W u = gen.RandomBetween(WideFloatZero, k1);
    // In the order gas, ice, rock, metal, one draw enriches the heavier materials more: u = 1
    // gives 1, 1.25, 1.5 and 2. The masses can thus exceed their plain shares of m.
    const W factor[eMassTypes_Count] = {k1, W::Add(k1, W::Divide(u, W::FromInt(4, 0))),
                                        W::Add(k1, W::Divide(u, W::FromInt(2, 0))), W::Add(k1, u)};
    const W fraction[eMassTypes_Count] = {row.gas, row.ice, row.rock, row.metal};
    C composition{};
    for (int j = 0; j < eMassTypes_Count; ++j)
      composition.mass[j] = W::Multiply(factor[j], W::Multiply(fraction[j], m));

    // a1 is the periapsis, in the inner half of the range, and a2 the apoapsis, between a1 and b0.
    // Axis and eccentricity follow from them: 1 and 3 give 2 and 0.5.
    const W a1 = gen.RandomBetween(a0, W::Divide(W::Add(a0, b0), k2));
    const W u2 = gen.RandomBetween(WideFloatZero, k1);
    const W a2 = W::Add(W::Multiply(W::Divide(W::Subtract(b0, a1), W::Subtract(Exp(k1), k1)),
                                    W::Subtract(Exp(W::Multiply(u2, k1)), k1)),
                        a1);
    const W a = W::Divide(W::Add(a1, a2), k2);
    const W ecc = W::Divide(W::Subtract(a2, a1), W::Add(a2, a1));
    const W incl = gen.RandomBetween(NegativePi, Pi);

    // The new orbit clears the space between its 2:1 resonances.
    const W low = W::Multiply(TwoToOne().innerRatio, a1);
    const W high = W::Multiply(TwoToOne().outerRatio, a2);
    // Done before the new orbit joins the list, or it could delete itself. After a deletion the
    // next entry stands at i, so i does not advance.
    uint32_t i = 0;
    while (i < body.satellites.count) {
      const W r = body.satellites[i]->GetRadius();
      if (W::Less(low, r) && W::Less(r, high)) {
        body.DeleteSatellite(i);
        continue;
      }
      ++i;
    }

    PlanetData* data = MakePlanetData(gen, composition);
    if (data == nullptr) return;
    OrbitNode* orbit = MakeOrbitNode(gen, &body, a);
    if (orbit == nullptr) {
      delete data;
      return;
    }
    BodyNode* planet = generator_pools::Make<BodyNode>(gen, data);
    if (planet == nullptr) {
      // No node owns the data yet, so it is deleted here; the orbit is already among the body's
      // satellites and stays there.
      delete data;
      gen.Abandon("no storage for a new planet");
      return;
    }
    planet->parent = orbit;
    orbit->payload = planet;
    orbit->elements.eccentricity = ecc;
    orbit->elements.inclination = incl;
    body.SortSatellites();

    if (IsCompactStar(body)) {
      const BodyData* star = static_cast<const BodyNode&>(body).data;
      const W period = OrbitalPeriod(a, W::SumOfFour(star->composition.mass));
      W density, radius;
      data->GetDensityAndRadius(&density, &radius);
      // This is 1.5 times the period of an orbit skimming the planet's own surface, which depends
      // on its density. A planet that circles the star faster is removed again, so a denser one
      // may stay closer in.
      const W grazing =
          W::Multiply(W::Divide(TwoPi, W::Sqrt(W::Divide(W::Multiply(GravitationalConstant, m),
                                                         W::Multiply(W::Multiply(radius, radius), radius)))),
                      k1p5);
      if (W::Less(period, grazing)) {
        for (uint32_t k = 0; k < body.satellites.count; ++k) {
          if (body.satellites[k] != orbit) continue;
          RemoveSatellite(body, k);
          delete orbit;
          break;
        }
      }
    }
  }
}

// Deletes satellites beyond a random reach and stirs those in its outer half. With a reach of 28
// AU, an orbit at 30 is lost, one at 20 (ratio 0.71) gets new values and one at 10 stays as it is.
void Excite(SystemGenerator& gen, PrimaryNode& body) {
  W reach = HalfHillOr(body, body.disc.outerRadius);
  reach = W::Multiply(reach, gen.RandomBetween(Ratio(6, 10), Ratio(8, 10)));
  uint32_t i = 0;
  while (i < body.satellites.count) {
    SatelliteNode* s = body.satellites[i];
    const W r = s->GetRadius();
    if (W::Less(reach, r)) {
      body.DeleteSatellite(i);
      continue;
    }
    if (W::Greater(W::Divide(r, reach), Ratio(1, 2))) {
      s->SetInclination(gen.RandomBetween(NegativePi, Pi));
      s->SetEccentricity(gen.RandomBetween(Ratio(5, 100), Ratio(2, 10)));
    }
    ++i;
  }
}

}  // namespace evolution_outcome

EvolutionOutcome EvolutionOutcome::ForBody(SystemGenerator& gen, PrimaryNode& body) const {
  using namespace evolution_outcome;
  EvolutionOutcome result = *this;
  const W x = W::Divide(body.GetMass(false), SolarMass);
  // The middle weight grows with the mass x: 0.1 solar masses give about 0.45, and 1 gives 0.99.
  const W w[3] = {k1,
                  W::Multiply(W::Divide(IntQuotient(99, 100), W::Subtract(k1, Exp(W::FromInt(-6, 0)))),
                              W::Subtract(k1, Exp(W::Multiply(W::FromInt(-6, 0), x)))),
                  k1};
  W total;
  for (int k = 0; k < 3; ++k) total = W::Add(total, W::Multiply(OutcomeEventWeights[k], w[k]));
  W u = gen.RandomBetween(WideFloatZero, total);
  // Takes each weight off u until u fits. At one solar mass the parts are 100, 1.98 and 10: u =
  // 101 leaves 1 after the first and picks count 1. If rounding carries u past all three, the
  // copied count stands.
  for (uint32_t k = 0; k < 3; ++k) {
    const W t = W::Multiply(OutcomeEventWeights[k], w[k]);
    if (W::Less(u, t)) {
      result.count = k;
      break;
    }
    u = W::Subtract(u, t);
  }
  return result;
}

void EvolutionOutcome::Apply(SystemGenerator& gen, PrimaryNode& body) const {
  using namespace evolution_outcome;
  if (count == 1) {
    Migrate(gen, body);
  } else if (count == 2) {
    AddExtraPlanet(gen, body);
  }
  if (gen.Abandoned()) return;
  if (choice == 1) Excite(gen, body);
}

PrimaryNode* EvolutionOutcome::CollapseToBody(OrbitNode* orbit, GenNode* node) {
  if (node == nullptr) return nullptr;
  if (node->kind == kNodeBody) return static_cast<PrimaryNode*>(node);
  if (node->kind != kNodeBinary) return nullptr;
  BinaryNode* pair = static_cast<BinaryNode*>(node);
  PrimaryNode* a = CollapseToBody(nullptr, pair->first);
  PrimaryNode* b = CollapseToBody(nullptr, pair->second);
  // The members of a pair are primaries, so both collapse to bodies.
  ENGINE_ASSERT(a != nullptr && b != nullptr);
  a->parent = nullptr;
  b->parent = nullptr;
  // A nested pair was deleted by its own call, so these pointers may be stale; they are cleared
  // before pair is deleted.
  pair->first = nullptr;
  pair->second = nullptr;
  const MassTypeComposition ca = a->GetComposition(true);
  const MassTypeComposition cb = b->GetComposition(true);
  const bool firstHeavier = WideFloat::Greater(WideFloat::SumOfFour(ca.mass), WideFloat::SumOfFour(cb.mass));
  PrimaryNode* survivor = firstHeavier ? a : b;
  PrimaryNode* other = firstHeavier ? b : a;
  survivor->AddMaterial(firstHeavier ? cb : ca, false);
  // The orbit must take the survivor before the pair is deleted, or it would keep pointing at the
  // dead node.
  if (orbit != nullptr) orbit->ReplaceChild(node, survivor);
  delete other;
  delete pair;
  return survivor;
}

void RemoveSatellite(PrimaryNode& body, uint32_t i) {
  ENGINE_ASSERT(i < body.satellites.count);
  // A, B, C, D with i = 1 becomes A, C, D, B with a count of 3, which leaves B just past the end.
  for (uint32_t k = i; k + 1 < body.satellites.count; ++k) {
    SatelliteNode* t = body.satellites.data[k];
    body.satellites.data[k] = body.satellites.data[k + 1];
    body.satellites.data[k + 1] = t;
  }
  --body.satellites.count;
}
