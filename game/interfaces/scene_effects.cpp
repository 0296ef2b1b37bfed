/*
 * Makes particle effect instances and remembers them by weak reference, so stopping and the busy
 * check reach just those still held elsewhere.
 */
#include "game/interfaces/scene_effects.h"

#include <algorithm>

#include "game/interfaces/ship_services.h"

SceneParticleEffectRef SceneEffectSource::CreateInstance(const EffectLightRef& light, const oMatrix44& frame) {
  if (!CanCreateInstance()) return nullptr;
  SceneParticleEffectRef instance = effects_->CreateEffectInstance(description_, light, frame);
  if (instance != nullptr) {
    // Expired entries are dropped here alone, so the list cannot grow with every effect ever made.
    made_.erase(std::remove_if(made_.begin(), made_.end(), [](const auto& weak) { return weak.expired(); }),
                made_.end());
    made_.push_back(instance);
  }
  return instance;
}

void SceneEffectSource::StopAll() {
  for (const auto& weak : made_) {
    if (SceneParticleEffectRef instance = weak.lock()) instance->Stop();
  }
}

bool SceneEffectSource::IsBusy() const {
  return std::any_of(made_.begin(), made_.end(), [](const auto& weak) { return !weak.expired(); });
}
