/*
 * Brings a planet to its final state: the spin is aged, geology and atmosphere are computed in
 * turn until the atmosphere asks for no further round, and the result is classified and turned
 * into plain doubles. PlanetData::Complete drives this and copies the outcome from a local
 * PlanetCompletion, so a planet that is given up keeps its earlier class record and figures.
 * Random draws come from the shared generation state, so moving a step that draws changes the
 * steps drawn after it.
 */
#include "galaxy/stargen/planet_completion.h"

#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/body_geology.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/planet_classification.h"
#include "galaxy/generatordata/planet_colours_interface.h"
#include "galaxy/generatordata/planet_figures.h"
#include "galaxy/generatordata/spin_evolution.h"
#include "galaxy/generatordata/spin_formulas.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/planet_atmosphere.h"
#include "galaxy/stargen/planet_geology.h"
#include "galaxy/stargen/system_generator.h"

namespace {

// The mantissa counts in units of 2^-24 and the exponent is a power of ten: mantissa 8388608 with
// exponent 3 gives 0.5 x 1000 = 500.
double SlotValue(const WideFloat& v) {
  return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent);
}

// The first orbit node at or above `node`; null when none.
const OrbitNode* OrbitAbove(const GenNode* node) {
  for (; node != nullptr; node = node->parent) {
    if (node->kind == kNodeOrbit) return static_cast<const OrbitNode*>(node);
  }
  return nullptr;
}

// The kind test guards the cast and so has to come first; a null node counts as holding no star.
bool IsStarPrimary(const GenNode* node) {
  return node != nullptr && (node->kind == kNodeBody || node->kind == kNodeBinary) &&
         static_cast<const PrimaryNode*>(node)->ContainsStar();
}

}  // namespace

oStringA AuthoringDiagnostic(const PlanetData& body, uint32_t authoredClass, int32_t generatedClass,
                             const WideFloat& equilibrium) {
  // Both sides are compared as 64-bit values, so an authored 4294967295 does not match a generated
  // -1.
  if (static_cast<int64_t>(authoredClass) == generatedClass) return oStringA();
  // Codes past 18 share one text: 25 becomes 19, while 18 stays 18.
  const int32_t code = authoredClass > 18 ? 19 : static_cast<int32_t>(authoredClass);
  // Only the Earth-like classes need an orbit: the others' texts stand alone.
  if (code != 0 && code != 1) return ::AuthoringDiagnostic(code, equilibrium, WideFloat(), true);
  const OrbitNode* orbit = OrbitAbove(body.owner);
  if (orbit == nullptr) return oStringA();
  const bool orbitsStar = IsStarPrimary(orbit->parent);
  // In the chain moon, orbit, planet, orbit, star the first orbit found is the moon's own, so the
  // search goes on from the node above the planet.
  if (!orbitsStar) {
    // A moon: the range is for the orbit of its parent.
    orbit = orbit->parent != nullptr ? OrbitAbove(orbit->parent->parent) : nullptr;
    if (orbit == nullptr) return oStringA();
  }
  return ::AuthoringDiagnostic(code, equilibrium, orbit->elements.semiMajorAxis, orbitsStar);
}

bool CompleteBody(SystemGenerator& state, PlanetData& body, PlanetCompletion* out, const GeologyState* geology,
                  const BodyAtmosphere* atmosphere) {
  using W = WideFloat;
  GeologyState workingGeology;
  BodyAtmosphere workingAtmosphere;
  if (geology != nullptr) {
    workingGeology = *geology;
    workingAtmosphere = *atmosphere;
  } else {
    for (;;) {
      // The inputs are gathered anew in each round, because GenerateAtmosphere may have changed
      // the composition they are built from.
      ComputeGeology(&workingGeology, PlanetGeologyInputs(state, body));
      bool again = false, giveUp = false;
      workingAtmosphere = GenerateAtmosphere(state, body, workingGeology, &again, &giveUp);
      // Tested before the request for another round and before the first write to `out`.
      if (giveUp) return true;
      if (!again) break;
    }
  }

  // Taken after the loop, so that the fractions describe the composition the last round left.
  W fractions[eMassTypes_Count];
  MassTypeComposition::Fractions(body.composition, fractions);
  const W mass = W::SumOfFour(body.composition.mass);
  // Gas is what the other three leave of one: ice 0.2, rock 0.5 and metal 0.2 give 0.1.
  const W gas =
      W::Subtract(W::Subtract(W::Subtract(WideFloatOne, fractions[eMassTypes_Ice]), fractions[eMassTypes_Rock]),
                  fractions[eMassTypes_Metal]);
  // Rotations per orbit; 1000 is the fallback for a body without a primary orbit.
  W rotations = W::FromInt(1000);
  W primaryMass, primaryRadius, axis, eccentricity;
  if (body.owner != nullptr &&
      body.owner->GetPrimaryOrbit(&primaryMass, &primaryRadius, &axis, &eccentricity, nullptr)) {
    // The orbital period over the spin period 2 pi / spinRate: a 100-day orbit with a 10-day spin
    // gives 10.
    rotations = W::Divide(OrbitalPeriod(axis, primaryMass), W::Divide(TwoPi, body.spinRate));
  }
  out->classRecord =
      ClassifyPlanet(W::Divide(mass, EarthMass), gas, fractions[eMassTypes_Ice], fractions[eMassTypes_Rock],
                     fractions[eMassTypes_Metal], rotations, &workingGeology, &workingAtmosphere);

  // The authoring diagnostic is composed for the author's reading only.
  out->diagnostic = body.authored != nullptr
                        ? AuthoringDiagnostic(body, body.authored->classCode, out->classRecord.planetClass,
                                              out->classRecord.atmosphere.equilibriumTemperature)
                        : oStringA();
  // The slots below read the atmosphere held by the class record, not the working copy handed to
  // ClassifyPlanet.
  const BodyAtmosphere& classified = out->classRecord.atmosphere;
  out->derived[2] = SlotValue(classified.surfaceTemperature);
  out->derived[3] = 0.0;
  out->derived[4] = 0.0;
  out->derived[5] = SlotValue(classified.surfacePressure);
  out->derived[6] = SlotValue(classified.scaleHeight);
  W density, radius;
  body.GetDensityAndRadius(&density, &radius);
  out->derived[0] = SlotValue(radius);
  out->derived[1] =
      SlotValue(Flattening(density, radius, body.composition, body.spinRate, state.constants.massTypeDensity));
  out->derived[7] = SlotValue(ReliefHeight(body.composition, radius));
  out->authored = body.IsAuthored() ? 1 : 0;
  out->colourSeed = state.RandomNext64();
  // A generation state without colour tables (a bare test fixture) still
  // draws the seed, so the draws after it are the same.
  if (state.services.planetColours != nullptr && state.services.atmosphereColours != nullptr) {
    // Needs the temperature slot, the class record, the density, the seed and the authored flag,
    // so it comes after all of them.
    state.services.planetColours->ComputeRenderValues(&out->render, out->derived[2], out->classRecord,
                                                      SlotValue(density), out->colourSeed, out->authored != 0,
                                                      state.services.atmosphereColours);
  }
  return false;
}

// Replaces spinRate by its value at the system's age. The old rate is the input, so a second call
// would age an already aged rate.
void PlanetData::EvolveSpin(SystemGenerator& state) {
  WideFloat density, planetRadius;
  GetDensityAndRadius(&density, &planetRadius);
  WideFloat primaryMass, primaryRadius, axis, eccentricity;
  // Without a primary there is no orbit to lock to, and the rate stays as it is.
  if (owner == nullptr || !owner->GetPrimaryOrbit(&primaryMass, &primaryRadius, &axis, &eccentricity, nullptr)) {
    return;
  }
  SpinEvolutionInputs in;
  in.spinRate = spinRate;
  in.systemAge = state.systemAge;
  // This call also fills in.retrograde, so it has to run before EvolvedSpinRate reads the inputs.
  in.lockTime = TidalLockTime(primaryMass, axis, planetRadius, composition, density, spinRate, tilt, &in.retrograde);
  in.lockedRate = LockedSpinRate(axis, primaryMass);
  in.mass = Mass();
  in.radius = planetRadius;
  spinRate = EvolvedSpinRate(in);
}

// The spin comes first because the geology inputs, the flattening and the rotations per orbit read
// spinRate.
bool PlanetData::Complete(SystemGenerator& state) {
  // An authored planet whose record fixes its spin keeps its authored rate.
  if (authored == nullptr || authored->spinFixed == 0) EvolveSpin(state);
  PlanetCompletion done;
  // When the planet is given up, the fields below stay untouched, but the new spin rate remains.
  if (CompleteBody(state, *this, &done, nullptr, nullptr)) return true;
  classRecord = done.classRecord;
  for (int i = 0; i < 8; ++i) derivedValues[i] = done.derived[i];
  lastWord = done.authored;
  render = done.render;
  return false;
}
