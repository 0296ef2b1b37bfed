/*
 * Keeps four floats and writes them as a static material parameter, into the named effect's block
 * or into the default block when the name is empty. A null value pointer stores four zeros.
 */
#include "engine/modelparts/uv_scale_offset_binding.h"

UVScaleOffsetBinding::UVScaleOffsetBinding(const char* effectName, const float value[4])
    : effect_(effectName != nullptr && effectName[0] != '\0' ? oSymbol(oStringA(effectName)) : oSymbol()),
      parameter_(oStringA(kParameterName)) {
  SetValue(value);
}

void UVScaleOffsetBinding::SetValue(const float value[4]) {
  for (int i = 0; i < 4; ++i) value_.v[i] = value != nullptr ? value[i] : 0.0f;
}

void UVScaleOffsetBinding::Apply(MaterialParamBindings& context) const {
  MaterialParamSet& block = effect_.IsEmpty() ? context.Default() : context.ForMaterial(effect_);
  block.StaticValues().Set<MaterialParamKind::kVectorA>(parameter_, value_);
}
