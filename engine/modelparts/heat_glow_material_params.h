// HeatGlowMaterialParams: the glow of a hot part (a weapon, an ejected
// heat sink, a radiator, an emissive panel). It turns one input between 0
// and 1 into two shader values of the named material of a model: the map
// scales ("gStandardMapScales") and the emissive colour
// ("pEmissiveColour"), each between its cold and its hot setting, the input
// first raised to the glow's exponent. The owning effect moves the input
// over time (its rise and fall times are kept here for it).
//
// Counted: made with one reference, deleted by the last Release. As a
// material parameter source it binds both values by reference into the
// group of its material (the group of the empty name when it has none), so
// later SetInput calls reach the material without another apply; a value's
// change counter moves only when its first three components change.
//
// Bad input: an input that is not finite is taken as the smallest input
// (1.1920929e-7). Game thread.
#pragma once

#include <cstdint>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_param_set.h"
#include "src/core/text/string.h"

// The glow record of an effect's data after its material name.
struct HeatGlowSettings {
  float coldMapScales[3];
  float hotMapScales[3];
  float coldEmissive[3];
  float hotEmissive[3];
  float riseTime;
  float fallTime;
  float exponent;
};
static_assert(sizeof(HeatGlowSettings) == 60, "the glow record after its name");

class HeatGlowMaterialParams final : public MaterialParameterSource {
 public:
  static constexpr const char* kMapScalesName = "gStandardMapScales";
  static constexpr const char* kEmissiveName = "pEmissiveColour";
  static constexpr float kMinimumInput = 1.1920929e-7f;

  // One reference; a null or empty name is the empty name.
  static HeatGlowMaterialParams* Create(const char* materialName, const HeatGlowSettings& settings) {
    return new HeatGlowMaterialParams(materialName, settings);
  }
  void AddRef() { ++references_; }
  void Release() {
    if (--references_ == 0) delete this;
  }
  uint32_t References() const { return references_; }

  // The input clamped to [1.1920929e-7, 1]; both values follow it.
  void SetInput(float x);
  // Binds the map scales, then the emissive colour, into the group of the
  // material's name (made from the default group when new).
  void Contribute(MaterialParamBindings& parameters) override;

  float Input() const { return input_[0]; }
  float CurvedInput() const { return curved_[0]; }
  const VectorParamValueB& MapScales() const { return mapScales_; }
  const VectorParamValueB& Emissive() const { return emissive_; }
  float RiseTime() const { return riseTime_[0]; }
  float FallTime() const { return fallTime_[0]; }
  float Exponent() const { return exponent_[0]; }
  const oStringA& MaterialName() const { return materialName_; }

 private:
  HeatGlowMaterialParams(const char* materialName, const HeatGlowSettings& settings);
  ~HeatGlowMaterialParams() override = default;

  uint32_t references_ = 1;
  float input_[4] = {};
  float curved_[4] = {};
  VectorParamValueB mapScales_{kMapScalesName};
  VectorParamValueB emissive_{kEmissiveName};
  float riseTime_[4] = {};
  float fallTime_[4] = {};
  float exponent_[4] = {};
  float coldMapScales_[4] = {};
  float hotMapScales_[4] = {};
  float coldEmissive_[4] = {};
  float hotEmissive_[4] = {};
  oStringA materialName_;
};
