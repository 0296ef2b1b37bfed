/*
 * Hands out generator effects by body class name without ever loading inside the request.
 * GetEffect answers from the map or queues the name, ResolvePending loads one queued name at a
 * time, and PreloadNext works through the class list once the queue yields nothing. The map owns
 * one reference to each effect, released in the destructor, so callers get a borrowed pointer.
 */
#include "galaxy/bodytextures/astro_effect_cache.h"

#include <algorithm>

#include "galaxy/bodytextures/body_class_generator.h"
#include "galaxy/bodytextures/body_class_table.h"
#include "galaxy/bodytextures/noise_report.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"

AstroEffectCache::~AstroEffectCache() {
  for (auto& entry : effects_) {
    if (entry.second == nullptr) continue;
    // Called while the cache's reference still keeps the effect alive; after Release the pointer
    // may dangle.
    ForgetUnheldClassEffect(entry.second);
    entry.second->Release();
  }
}

o3dxEffect* AstroEffectCache::LoadEmbeddedEffect(const NoisePassDevice& device, const char* name) {
  if (name == nullptr || name[0] == '\0' || device.effects == nullptr) return nullptr;
  const int32_t index = FindBodyClassByHash(BodyClassHash(name));
  if (index < 0) return nullptr;
  // The image name is built from the table's key, not from the name passed in.
  const std::string image = std::string(BodyClassTable()[index].key) + "Generator";
  const o3dxBuiltinImage* built = o3dxFindBuiltinImage(image.c_str());
  if (built == nullptr) return nullptr;
  o3dxEffect* effect = device.effects->GetEffect(built->bytes, built->size);
  if (effect == nullptr) return nullptr;
  if (device.defaultTexture != nullptr) {
    // A texture slot must hold something for the effect to apply.
    auto& parameters = effect->Definition()->Parameters();
    for (auto* node = parameters.First(); node != nullptr; node = parameters.Next(node)) {
      const o3dxEffectParam* param = node->value;
      if (param->Kind() == kO3dxKindTexture) effect->SetTexture(param, device.defaultTexture);
    }
  }
  return effect;
}

o3dxEffect* AstroEffectCache::GetEffect(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const auto found = effects_.find(name);
  if (found != effects_.end()) return found->second;
  if (FindBodyClass(name) < 0) {
    // The insert succeeds only the first time, so a bad name asked for every frame is reported
    // once.
    if (refused_.insert(name).second) NoiseReport("generator effects: \"%s\" names no body class", name);
    return nullptr;
  }
  // Callers may ask again each frame until the load succeeds, so a name already waiting is not
  // queued twice.
  if (std::find(pending_.begin(), pending_.end(), name) == pending_.end()) pending_.emplace_back(name);
  return nullptr;
}

bool AstroEffectCache::ResolvePending(const NoisePassDevice& device) {
  if (pending_.empty()) return false;
  // A copy, because erasing the front would invalidate a reference to it.
  const std::string name = pending_.front();
  // Loading again would overwrite the map entry and lose the reference it owns.
  if (Holds(name.c_str())) {
    // Preloaded meanwhile.
    pending_.erase(pending_.begin());
    return true;
  }
  o3dxEffect* effect = LoadEmbeddedEffect(device, name.c_str());
  pending_.erase(pending_.begin());
  if (effect == nullptr) {
    // Tried again after the names queued behind it.
    pending_.push_back(name);
    return false;
  }
  effects_[name] = effect;
  return true;
}

bool AstroEffectCache::PreloadNext(const NoisePassDevice& device) {
  if (ResolvePending(device)) return true;
  while (preloadCursor_ < kBodyClassCount && Holds(kGeneratorClassList[preloadCursor_])) ++preloadCursor_;
  if (preloadCursor_ >= kBodyClassCount) return false;
  const char* name = kGeneratorClassList[preloadCursor_];
  o3dxEffect* effect = LoadEmbeddedEffect(device, name);
  // The cursor stays put, so the next call retries this class. False therefore means either a
  // failed load or a finished list.
  if (effect == nullptr) return false;
  effects_[name] = effect;
  ++preloadCursor_;
  return true;
}

void AstroEffectCache::Step(const NoisePassDevice& device) {
  if (preloadRequested_) {
    // Cleared before the call, so a request made while it runs is kept for the next Step.
    preloadRequested_ = false;
    UpdateAndPreload(device);
  } else {
    Update(device);
  }
}
