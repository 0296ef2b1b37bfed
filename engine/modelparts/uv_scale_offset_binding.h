// UVScaleOffsetBinding: one effect's UV scale and offset (four floats:
// scale u, scale v, offset u, offset v), set on the effect as its
// "pUVScaleOffset" parameter. Whatever draws a cell of an atlas makes one
// per effect (the UI's render set-up, the map's labels, the gunsight's
// indicators); as a material parameter source it is applied whenever its
// model's parameters are rebuilt.
//
// The render context it applies to is a model's parameter bindings: one
// parameter block per effect (material) name, made on demand from the
// bindings' default block.
//
// Threads: the thread that owns the model's binding (its rebuild pass).
#pragma once

#include "engine/modelparts/material_binding.h"
#include "src/core/text/symbol.h"

class UVScaleOffsetBinding final : public MaterialParameterSource {
 public:
  static constexpr const char* kParameterName = "pUVScaleOffset";

  // `effectName` null or empty: the bindings' default block.
  UVScaleOffsetBinding(const char* effectName, const float value[4]);

  const oSymbol& EffectName() const { return effect_; }
  const oSymbol& ParameterName() const { return parameter_; }
  const float* Value() const { return value_.v; }
  // Takes effect at the next apply (the next rebuild of a model's
  // parameters).
  void SetValue(const float value[4]);

  // Makes the effect's block when the context has none, then sets the value
  // as its "pUVScaleOffset" (replacing the one it holds).
  void Apply(MaterialParamBindings& context) const;
  void Contribute(MaterialParamBindings& parameters) override { Apply(parameters); }

 private:
  oSymbol effect_;
  oSymbol parameter_;
  MaterialParamVector value_{};
};
