/*
 * Gives the owner of an accretion disc a random set of comets on long, steep orbits. It first
 * measures the room for periapses between the zones of the existing satellites, then draws a
 * count, and for each comet an orbit, a mass, a composition taken from the disc and a spin. A draw
 * that does not fit is skipped, so fewer comets than the count may result. The order of draws
 * matters, since all of them advance the generation state's random source.
 */
#include "galaxy/stargen/comets.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/density_radius.h"
#include "galaxy/stargen/accretion_disc.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/new_bodies.h"
#include "galaxy/stargen/scratch_stack.h"
#include "galaxy/stargen/system_generator.h"

namespace {

using namespace WideFloatLiterals;

// Rotation periods of a comet: 10 and 48 hours as stored.
constexpr WideFloat kCometShortestRotation{60397976, 4};
constexpr WideFloat kCometLongestRotation{28991028, 5};

struct SatelliteZone {
  WideFloat inner;
  WideFloat outer;
};

// Returns a reference to one of its arguments. Callers pass temporaries, so the result must be
// copied within the same statement, as the values below are.
const WideFloat& CometSmaller(const WideFloat& a, const WideFloat& b) { return WideFloat::Less(a, b) ? a : b; }

}  // namespace

void AddComets(SystemGenerator& gen, AccretionDisc& disc) {
  if (disc.active == 0) return;
  PrimaryNode* owner = disc.owner;
  const WideFloat limit = owner->GetInnerSatelliteLimit();
  const WideFloat hill =
      owner->parent != nullptr ? owner->parent->GetHillRadius(owner->GetMass(false), owner) : k1p49e14;
  const WideFloat reach = CometSmaller(WideFloat::Multiply(WideFloat::FromInt(3, 0), disc.outerRadius), hill);
  const WideFloat lo = WideFloat::Multiply(limit, k1p01);
  // x bounds the periapsis and reach the apoapsis. A disc edge of 8e12 m with a Hill radius of
  // 3e12 m gives reach 3e12 and x = 1.5e12.
  const WideFloat x = CometSmaller(WideFloat::Divide(disc.outerRadius, WideFloat::FromInt(4, 0)),
                                   WideFloat::Divide(reach, WideFloat::FromInt(2, 0)));
  if (WideFloat::LessOrEqual(x, lo)) return;

  const uint32_t zoneCount = owner->satellites.count;
  SatelliteZone* zones = nullptr;
  if (zoneCount > 0) {
    zones = static_cast<SatelliteZone*>(gen.stepArena.Alloc(sizeof(SatelliteZone) * zoneCount));
    if (zones == nullptr) {
      gen.Abandon("no storage for the comets' satellite zones");
      return;
    }
  }
  for (uint32_t i = 0; i < zoneCount; ++i) {
    const SatelliteNode* s = owner->satellites[i];
    WideFloat h;
    // A payload widens the zone by its Hill radius on both sides; without one h stays zero.
    if (const GenNode* payload = s->GetPayload(); payload != nullptr) {
      h = payload->parent->GetHillRadius(payload->GetMass(false), payload);
    }
    zones[i].inner = WideFloat::Subtract(s->GetInnerEdge(), h);
    zones[i].outer = WideFloat::Add(s->GetOuterEdge(), h);
  }

  // The free length of [lo, x] between the zones.
  WideFloat free;
  // The walk relies on satellites listed from the inside outwards. With lo = 1, x = 10 and zones
  // 3-4 and 6-7, the free length is 2 + 2 + 3 = 7.
  WideFloat pos = lo;
  for (uint32_t i = 0; i < zoneCount; ++i) {
    if (!WideFloat::LessOrEqual(zones[i].inner, x)) continue;
    if (WideFloat::Less(pos, zones[i].inner)) free = WideFloat::Add(free, WideFloat::Subtract(zones[i].inner, pos));
    pos = zones[i].outer;
  }
  if (WideFloat::Less(pos, x)) free = WideFloat::Add(free, WideFloat::Subtract(x, pos));

  const WideFloat u = gen.RandomBetween(WideFloatZero, WideFloatOne);
  const WideFloat three = WideFloat::FromInt(3, 0);
  const WideFloat spread =
      WideFloat::Divide(WideFloat::FromInt(14, 0), WideFloat::Subtract(WideFloat::Pow(EulerE, three), WideFloatOne));
  // Small counts are favoured: u = 0 gives 1, u = 0.5 gives 3 and u = 1 would give 15.
  const int32_t count =
      WideFloat::Add(
          WideFloat::Multiply(spread,
                              WideFloat::Subtract(WideFloat::Pow(EulerE, WideFloat::Multiply(u, three)), WideFloatOne)),
          WideFloatOne)
          .ToInt();

  // The apoapsis to periapsis ratio at eccentricity 0.6, which is 4.
  const WideFloat apoapsisFactor =
      WideFloat::Divide(WideFloat::Add(WideFloatOne, k0p6), WideFloat::Subtract(WideFloatOne, k0p6));
  for (int32_t j = 0; j < count; ++j) {
    // t is a position within the free length, and the walk puts the zones back in: in the example
    // above, t = 4.5 passes two gaps of 2 and ends at 7 + 0.5 = 7.5.
    WideFloat t = gen.RandomBetween(WideFloatZero, free);
    pos = lo;
    for (uint32_t i = 0; i < zoneCount; ++i) {
      const WideFloat gap = WideFloat::Subtract(zones[i].inner, pos);
      if (WideFloat::Less(t, gap)) break;
      t = WideFloat::Subtract(t, gap);
      pos = zones[i].outer;
    }
    const WideFloat q = WideFloat::Add(pos, t);
    // A periapsis at the edge itself leaves no room for an apoapsis below it.
    if (WideFloat::GreaterOrEqual(q, reach)) continue;
    WideFloat apoapsisGuess = WideFloat::Multiply(apoapsisFactor, q);
    // Each pass halves the distance to q, which is below reach, so the guess comes under it: q = 1
    // and reach = 3 take 4 to 2.5.
    while (WideFloat::GreaterOrEqual(apoapsisGuess, reach)) {
      apoapsisGuess = WideFloat::Divide(WideFloat::Add(q, apoapsisGuess), WideFloat::FromInt(2, 0));
    }
    WideFloat p = gen.RandomBetween(apoapsisGuess, reach);
    // An apoapsis inside a zone moves just beyond it. Later zones test the moved value, and the
    // check after the loop drops a comet pushed past reach.
    for (uint32_t i = 0; i < zoneCount; ++i) {
      if (WideFloat::LessOrEqual(zones[i].inner, p) && WideFloat::LessOrEqual(p, zones[i].outer)) {
        p = WideFloat::Multiply(zones[i].outer, k1p05);
      }
    }
    if (WideFloat::Greater(p, reach)) continue;
    const WideFloat eccentricity = WideFloat::Divide(WideFloat::Subtract(p, q), WideFloat::Add(p, q));
    // Equals (p + q) / 2: q = 1 and p = 4 give eccentricity 0.6 and an axis of 2.5.
    const WideFloat semiMajorAxis = WideFloat::Divide(q, WideFloat::Subtract(WideFloatOne, eccentricity));

    const WideFloat meanAnomaly = gen.RandomBetween(WideFloatZero, TwoPi);
    const WideFloat nodeAngle = gen.RandomBetween(NegativePi, Pi);
    const WideFloat inclination = gen.RandomBetween(WideFloat::Multiply(Pi, k0p25), WideFloat::Multiply(Pi, k0p75));
    const WideFloat mass = gen.RandomBetween(k1e12, k1e15);

    MassTypeComposition composition{};
    if (disc.ringCount > 0) {
      const MassTypeComposition& ring = disc.rings[disc.RingIndexAt(p)].mass;
      // Gas is left out, so a ring of gas alone, like a disc without rings, gives a zero sum and
      // no comet.
      for (int i = eMassTypes_Gas + 1; i < eMassTypes_Count; ++i) composition.mass[i] = ring.mass[i];
    }
    const WideFloat sum = WideFloat::SumOfFour(composition.mass);
    if (sum.IsZero()) continue;
    const WideFloat scale = WideFloat::Divide(mass, sum);
    for (int i = 0; i < eMassTypes_Count; ++i) composition.mass[i] = WideFloat::Multiply(composition.mass[i], scale);

    WideFloat density;
    WideFloat r;
    DensityAndRadiusFromComposition(composition, &density, &r);
    const WideFloat v = gen.RandomBetween(k0p3, k0p6);
    // Volume grows by 1 / v at the same mass: v = 0.5 halves the density and makes the radius 1.26
    // times larger.
    const WideFloat radius = WideFloat::Multiply(r, WideFloat::Cbrt(WideFloat::Divide(WideFloatOne, v)));

    CometData* data = generator_pools::Make<CometData>(nullptr);
    const WideFloat tilt = gen.RandomBetween(NegativePi, Pi);
    const WideFloat period = gen.RandomBetween(kCometShortestRotation, kCometLongestRotation);
    if (data == nullptr) {
      gen.Abandon("no storage for a comet");
      return;
    }
    data->composition = composition;
    data->radius = radius;
    data->tilt = tilt;
    data->spinRate = WideFloat::Divide(TwoPi, period);
    BodyNode* body = generator_pools::Make<BodyNode>(gen, data);
    if (body == nullptr) {
      delete data;
      gen.Abandon("no storage for a comet");
      return;
    }
    OrbitNode* orbit = MakeOrbitNode(gen, owner, semiMajorAxis);
    if (orbit == nullptr) {
      // The record was handed to the node, so only the node is deleted here.
      delete body;
      return;
    }
    orbit->elements = OrbitElements(semiMajorAxis, eccentricity, WideFloatZero, meanAnomaly, inclination, nodeAngle);
    orbit->payload = body;
    // The link back to the orbit is what the body's sphere of influence is later worked out from.
    body->parent = orbit;
  }
}
