/*
 * Derives escape speed and gravity once, at construction, from the summed composition mass and the
 * radius.
 */
#include "galaxy/generatordata/body_context.h"

#include "galaxy/generator/constants.h"

namespace {
using W = WideFloat;
}  // namespace

// The geology is kept as a pointer, so it must outlive the context.
BodyContext::BodyContext(const MassTypeComposition& comp, const WideFloat& radius, const GeologyState* geologyState)
    : geology(geologyState), composition(comp) {
  atmosphere.Clear();
  radiusEarth = W::Divide(radius, EarthRadius);
  const W mass = W::SumOfFour(composition.mass);
  // Multiplying back from radiusEarth ties both derived values to the stored radius.
  const W r = W::Multiply(radiusEarth, EarthRadius);
  escapeVelocity = W::Sqrt(W::Divide(W::Multiply(W::Multiply(W::FromInt(2), GravitationalConstant), mass), r));
  gravity = W::Divide(W::Multiply(GravitationalConstant, mass), W::Multiply(r, r));
  gravityEarth = W::Divide(gravity, StandardGravity);
}
