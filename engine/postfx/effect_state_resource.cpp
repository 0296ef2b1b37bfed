#include "engine/postfx/effect_state_resource.h"

#include "engine/postfx/effect_state.h"
#include "src/core/resource/resource_type_info.h"

namespace HighDynamicRange {

namespace {
GenericResourceType* gType = nullptr;
int gStarts = 0;
}  // namespace

void EffectStateResourceStartUp() {
  if (gStarts++ != 0) return;
  gType = RegisterResourceType(kEffectStateGroup, kEffectStateType, kEffectStateKindNumber, kEffectStateTag);
}

void EffectStateResourceShutDown() {
  if (gStarts == 0 || --gStarts != 0) return;
  delete gType;
  gType = nullptr;
}

const ResourceTypeInfo* EffectStateResourceType() { return gType; }

}  // namespace HighDynamicRange
