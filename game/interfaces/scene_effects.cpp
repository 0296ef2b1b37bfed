#include "game/interfaces/scene_effects.h"

#include <algorithm>

#include "game/interfaces/ship_services.h"

ParticleEffectRef EffectRef::CreateInstance(const EffectLightRef& light, const oMatrix44& frame) {
  if (!CanCreateInstance()) return nullptr;
  ParticleEffectRef instance = effects_->CreateEffectInstance(description_, light, frame);
  if (instance != nullptr) {
    made_.erase(std::remove_if(made_.begin(), made_.end(), [](const auto& weak) { return weak.expired(); }),
                made_.end());
    made_.push_back(instance);
  }
  return instance;
}

void EffectRef::StopAll() {
  for (const auto& weak : made_) {
    if (ParticleEffectRef instance = weak.lock()) instance->Stop();
  }
}

bool EffectRef::IsBusy() const {
  return std::any_of(made_.begin(), made_.end(), [](const auto& weak) { return !weak.expired(); });
}
