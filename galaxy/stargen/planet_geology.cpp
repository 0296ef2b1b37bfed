/*
 * Both functions climb from a body's owner node through the tree: one collects what the geology
 * computation needs, the other adds up the magnetic moments of enclosing planets.
 */
#include "galaxy/stargen/planet_geology.h"

#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"

GeologyInputs PlanetGeologyInputs(SystemGenerator& state, BodyData& body) {
  GeologyInputs in;
  in.composition = body.composition;
  WideFloat density;
  body.GetDensityAndRadius(&density, &in.radius);
  in.spinRate = body.spinRate;
  in.systemAge = state.systemAge;
  // A body without an owner keeps the default orbit and flux inputs.
  if (body.owner != nullptr) {
    WideFloat primaryRadius;
    body.owner->GetPrimaryOrbit(&in.primaryMass, &primaryRadius, &in.semiMajorAxis, &in.eccentricity, nullptr);
    body.owner->AddFlux(WideFloatZero, &in.flux, nullptr);
  }
  return in;
}

// Reads the class record that PlanetData::Complete stores, so an enclosing planet has to be
// completed before its moons ask.
WideFloat ParentShielding(const BodyData& body) {
  WideFloat sum = WideFloatZero;
  if (body.owner == nullptr) return sum;
  WideFloat axis = WideFloatZero;
  for (const GenNode* node = body.owner->parent; node != nullptr; node = node->parent) {
    if (node->kind == kNodeOrbit) {
      // Remembers the orbit just passed; the next body up is the one it circles, and its
      // magnetosphere is measured against this axis.
      axis = static_cast<const OrbitNode*>(node)->elements.semiMajorAxis;
      continue;
    }
    if (node->kind != kNodeBody) continue;
    const BodyNode* holder = static_cast<const BodyNode*>(node);
    if (holder->ContainsStar()) break;
    if (holder->data != nullptr && holder->data->kind == kBodyDataPlanet) {
      const PlanetData* planet = static_cast<const PlanetData*>(holder->data);
      const GeologyState& geology = planet->classRecord.geology;
      if (WideFloat::Less(axis, geology.magnetosphereRadius)) sum += geology.magneticMoment;
    }
  }
  return sum;
}
