/*
 * Works out the approach's aspect and fitted field of view, steps its texture work once a frame,
 * and makes and gives back material bindings.
 */
#include "tools/systemrender/approach_graphics.h"

#include "engine/graphics/graphics_manager_rules.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"

namespace systemrender {

float ApproachGraphics::GetAspectRatio() const {
  // A zero height answers 0 instead of dividing; 1280 x 720 gives about 1.778.
  return height_ != 0 ? static_cast<float>(width_) / static_cast<float>(height_) : 0.0f;
}

float ApproachGraphics::AdjustFieldOfView(float angle) const {
  // The leading :: is needed: without it the name finds this one-argument method.
  return ::AdjustFieldOfView(angle, GetAspectRatio(), false, false);
}

uint32_t ApproachTextureWork::Step(const IRenderingService* service) {
  effects_.Step(device_);
  return queue_.ProcessQueue(service);
}

MaterialBinding* ApproachNodeFactory::CreateMaterialBinding() {
  return provider_ != nullptr ? provider_->CreateBinding(false, 0, 0) : nullptr;
}

// An owned binding returns to its own provider, which need not be provider_.
void ApproachNodeFactory::ReleaseMaterialBinding(MaterialBinding** binding) {
  if (binding == nullptr || *binding == nullptr) return;
  if (MaterialBindingProvider* provider = (*binding)->Owner()) {
    provider->ReleaseBinding(binding);
    return;
  }
  delete *binding;
  *binding = nullptr;
}

}  // namespace systemrender
