#include "game/effects/named_vector_material_parameter.h"

#include "engine/modelparts/material_binding.h"
#include "src/core/text/symbol.h"

void NamedVectorMaterialParameter::Apply(MaterialParamBindings& bindings) const {
  // The empty string interns as the empty name.
  const oSymbol name(name_);
  // A name the bindings do not hold yet gets its set, made from the
  // default set.
  if (!bindings.Contains(name)) bindings.ForMaterial(name);
  bindings.FindOrInsert(name).StaticValues().Set<MaterialParamKind::kVectorB>(name, value_);
}
