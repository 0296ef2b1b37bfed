#include "engine/modelparts/heat_glow_material_params.h"

#include <cmath>

#include "src/core/text/symbol.h"

HeatGlowMaterialParams::HeatGlowMaterialParams(const char* materialName, const HeatGlowSettings& settings)
    : materialName_(materialName != nullptr ? materialName : "") {
  for (int i = 0; i < 3; ++i) {
    coldMapScales_[i] = settings.coldMapScales[i];
    hotMapScales_[i] = settings.hotMapScales[i];
    coldEmissive_[i] = settings.coldEmissive[i];
    hotEmissive_[i] = settings.hotEmissive[i];
    mapScales_.value.v[i] = settings.coldMapScales[i];
    emissive_.value.v[i] = settings.coldEmissive[i];
  }
  mapScales_.header.version = 1;
  emissive_.header.version = 1;
  riseTime_[0] = settings.riseTime;
  fallTime_[0] = settings.fallTime;
  exponent_[0] = settings.exponent;
}

void HeatGlowMaterialParams::SetInput(float x) {
  float input = x;
  if (!std::isfinite(input) || input < kMinimumInput) input = kMinimumInput;
  if (input > 1.0f) input = 1.0f;
  input_[0] = input;
  const float y = std::pow(input, exponent_[0]);
  curved_[0] = y;
  MaterialParamVector scales{};
  MaterialParamVector emissive{};
  for (int i = 0; i < 3; ++i) {
    scales.v[i] = coldMapScales_[i] + y * (hotMapScales_[i] - coldMapScales_[i]);
    emissive.v[i] = coldEmissive_[i] + y * (hotEmissive_[i] - coldEmissive_[i]);
  }
  mapScales_.ChangeXyz(scales);
  emissive_.ChangeXyz(emissive);
}

void HeatGlowMaterialParams::Contribute(MaterialParamBindings& parameters) {
  const oSymbol name(materialName_);
  MaterialParamSet& group = parameters.ForMaterial(name);
  group.AddVectorParamB(&mapScales_);
  group.AddVectorParamB(&emissive_);
}
