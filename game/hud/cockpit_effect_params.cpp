/*
 * Builds the scalar sources the cockpit writes and hands their addresses to the material bindings:
 * one shared alpha for six named tunnel effects, three dirt scalars for every set.
 */
#include "game/hud/cockpit_effect_params.h"

#include "engine/modelparts/material_binding.h"
#include "src/core/text/string.h"

CockpitParamSource::CockpitParamSource(const char* name) : FloatParamValue(name) {
  value = 0.0f;
  header.version = 1;
}

TunnelEffectParams::TunnelEffectParams()
    : effects_{oSymbol(oStringA(kEffectNames[0])), oSymbol(oStringA(kEffectNames[1])),
               oSymbol(oStringA(kEffectNames[2])), oSymbol(oStringA(kEffectNames[3])),
               oSymbol(oStringA(kEffectNames[4])), oSymbol(oStringA(kEffectNames[5]))},
      alpha_(kAlphaName) {}

void TunnelEffectParams::ApplyTo(MaterialParamBindings& bindings) {
  // All six sets point at the same alpha_, so one SetValue fades every tunnel effect together.
  for (const oSymbol& name : effects_) bindings.ForMaterial(name).AddScalarParamB(&alpha_);
}

HullDirtParams::HullDirtParams() = default;

void HullDirtParams::ApplyTo(MaterialParamBindings& bindings) {
  for (CockpitParamSource& source : sources_) bindings.AddSourceToAll(&source);
}
