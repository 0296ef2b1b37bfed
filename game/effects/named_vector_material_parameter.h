// NamedVectorMaterialParameter: one named four-float vector that a render
// object hands to the material parameter sets of what it draws (radar and
// kinematic model parts keep such binders).
//
// Apply writes the vector as a static vector value under the name into the
// per-material set of that name: a name the bindings do not know yet first
// gets its set (started from the default set), then the value is stored,
// replacing the value of an earlier apply. The set's values are baked into
// the material instance the next time the binding applies its materials.
//
// Threads: the thread that owns the bindings (as for MaterialParamSet).
#pragma once

#include "engine/modelparts/material_param_set.h"
#include "src/core/text/string.h"

class MaterialParamBindings;

class NamedVectorMaterialParameter {
 public:
  NamedVectorMaterialParameter() = default;
  NamedVectorMaterialParameter(const oStringA& name, const MaterialParamVector& value) : name_(name), value_(value) {}

  void SetName(const oStringA& name) { name_ = name; }
  void SetValue(const MaterialParamVector& value) { value_ = value; }
  const oStringA& Name() const { return name_; }
  const MaterialParamVector& Value() const { return value_; }

  void Apply(MaterialParamBindings& bindings) const;

 private:
  oStringA name_;
  MaterialParamVector value_{};
};
