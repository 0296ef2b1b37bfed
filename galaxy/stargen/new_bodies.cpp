/*
 * Makes new orbits and planet records from pool storage, taking the random draws in a fixed order
 * from the generator. When storage runs out, the functions call Abandon and return null, so
 * callers must check the result.
 */
#include "galaxy/stargen/new_bodies.h"

#include "galaxy/generator/constants.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

namespace {
// 35999.99964 and 172799.9985 s: 10 and 48 hours as the bounds are stored.
constexpr WideFloat kTenHours{60397976, 4};
constexpr WideFloat kFortyEightHours{28991028, 5};
}  // namespace

OrbitNode* MakeOrbitNode(SystemGenerator& gen, PrimaryNode* parent, const WideFloat& a) {
  // The named locals fix the order of the draws. Written as constructor arguments they could be
  // evaluated in any order, and the same random sequence could then give other angles.
  const WideFloat n = gen.RandomBetween(NegativePi, Pi);
  const WideFloat m = gen.RandomBetween(WideFloatZero, TwoPi);
  const WideFloat p = gen.RandomBetween(WideFloatZero, TwoPi);
  OrbitNode* node = generator_pools::Make<OrbitNode>(OrbitElements(a, WideFloatZero, p, m, WideFloatZero, n));
  if (node == nullptr) {
    gen.Abandon("no storage for a new orbit");
    return nullptr;
  }
  if (!parent->AppendSatellite(node)) {
    delete node;
    gen.Abandon("no storage for a satellite list");
    return nullptr;
  }
  return node;
}

PlanetData* MakePlanetData(SystemGenerator& gen, const MassTypeComposition& composition) {
  PlanetData* data = generator_pools::Make<PlanetData>(nullptr);
  // The draws are part of the system whether or not the record was made.
  const WideFloat tilt = gen.RandomBetween(WideFloat::Negate(PiOverSix), PiOverSix);
  const WideFloat period = gen.RandomBetween(kTenHours, kFortyEightHours);
  if (data == nullptr) {
    gen.Abandon("no storage for a new planet");
    return nullptr;
  }
  data->composition = composition;
  data->radius = WideFloatLiterals::kMinus1;
  data->tilt = tilt;
  // A period of 36000 s gives about 1.745e-4 rad/s and one of 172800 s about 3.64e-5 rad/s.
  data->spinRate = WideFloat::Divide(TwoPi, period);
  return data;
}
