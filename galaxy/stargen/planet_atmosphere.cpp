/*
 * Builds a planet's atmosphere in one pass and tells the caller through two flags whether to
 * repeat the pass or give up. Bodies without a solid surface take the giant path and return early;
 * the others go through temperature, stripping, outgassing and evolution, mass removal and then
 * surface settling. An early return on the solid path leaves the atmosphere unfinished, so the
 * flags must be read before the result is used.
 */
#include "galaxy/stargen/planet_atmosphere.h"

#include "galaxy/generatordata/atmosphere_generation.h"
#include "galaxy/generatordata/giant_atmosphere.h"
#include "galaxy/generatordata/rocky_atmosphere.h"
#include "galaxy/generatordata/solid_atmosphere.h"
#include "galaxy/generatordata/surface_equilibrium.h"
#include "galaxy/generatordata/uniform_draws.h"
#include "galaxy/stargen/authored_atmosphere.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/planet_geology.h"
#include "galaxy/stargen/system_generator.h"

namespace {

// Lets the atmosphere models draw from the generator's own random source, so their draws advance
// the same sequence as the rest of the system.
class GeneratorDraws final : public UniformDraws {
 public:
  explicit GeneratorDraws(SystemGenerator& state) : state_(state) {}
  WideFloat Between(const WideFloat& lo, const WideFloat& hi) override { return state_.RandomBetween(lo, hi); }

 private:
  SystemGenerator& state_;
};

}  // namespace

BodyAtmosphere GenerateAtmosphere(SystemGenerator& state, PlanetData& body, GeologyState& geology, bool* again,
                                  bool* giveUp) {
  using W = WideFloat;
  *again = false;
  *giveUp = false;
  W density, radius;
  body.GetDensityAndRadius(&density, &radius);
  BodyContext ctx(body.composition, radius, &geology);
  BodyAtmosphere& a = ctx.atmosphere;
  GeneratorDraws draws(state);

  if (!geology.hasSolidSurface) {
    GiantAtmosphereInputs in;
    in.hydrogenShare = state.composition.elementFraction[2];
    body.owner->AddAncestorHeating(WideFloatZero, W::FromRatio<0>(4, 10), WideFloatOne, &in.equilibriumTemperature,
                                   nullptr);
    GenerateGiantAtmosphere(draws, ctx, in, again);
    body.SetComposition(ctx.composition);
    // The composition is written back in either case, but the radius is unset only when another
    // pass is wanted, so that it is derived afresh.
    if (*again) body.radius = W::FromInt(-1);
    return a;
  }

  W fractions[eMassTypes_Count];
  MassTypeComposition::FractionsReversed(body.composition, fractions);
  W t = WideFloatZero;
  body.owner->AddAncestorHeating(WideFloatZero, PlanetAlbedo(fractions[2]), WideFloatOne, &t, nullptr);
  // Sets a floor: 3 becomes 20, while 150 stays as it is.
  if (W::Less(t, W::FromInt(20))) t = W::FromInt(20);
  a.equilibriumTemperature = t;
  a.surfaceTemperature = t;

  W flux = WideFloatZero;
  body.owner->AddFlux(WideFloatZero, &flux, nullptr);
  const W stripping = StrippingValue(flux, W::Add(ParentShielding(body), geology.magneticMoment));
  // A value of exactly 1000 still passes. Above it, the function leaves before any outgassing is
  // modelled.
  if (W::Greater(stripping, W::FromInt(1000))) {
    *giveUp = true;
    return a;
  }

  MassTypeComposition removed{};
  W loss[13];
  OutgasAtmosphere(ctx, stripping, removed, loss);
  EvolveRockyAtmosphere(draws, ctx, stripping, removed, -1);

  // Works on a copy, so the planet keeps its composition and radius when RemoveStrippedMass
  // returns false.
  MassTypeComposition reduced = body.composition;
  if (RemoveStrippedMass(reduced, removed, giveUp)) {
    body.SetComposition(reduced);
    body.radius = W::FromInt(-1);
    *again = true;
    return a;
  }

  W gasTotal = DropTraces(a);
  // An authored prescription comes first; unless it is complete, the
  // ordinary surface equilibrium and regulation follow.
  if (body.authored == nullptr || !RealiseAuthoredAtmosphere(ctx, *body.authored, draws, radius, gasTotal)) {
    SettleSurface(ctx, gasTotal);
    RegulateAtmosphere(ctx, gasTotal);
  }
  // Runs for authored and settled atmospheres alike, after the gases have been fixed by either
  // path.
  DeriveAtmosphereValues(ctx, gasTotal, geology);
  CheckEarthlike(a, body.composition, radius);
  return a;
}
