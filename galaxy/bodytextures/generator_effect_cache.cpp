/*
 * Ties the effect loader to the component's life and to the frame update. Activation creates the
 * loader and subscribes; each frame then hands it the current device for one step. Deactivation
 * stops the steps but keeps the loader, which OnSecondaryOff deletes. Without a loader, GetEffect
 * gives null and Update does nothing.
 */
#include "galaxy/bodytextures/generator_effect_cache.h"

#include <new>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/component_type.h"

namespace {

const UpdatePass<GeneratorEffectCache, &GeneratorEffectCache::slot_, float, &GeneratorEffectCache::Update> kUpdatePass;

ComponentType<GeneratorEffectCache>* gType = nullptr;

}  // namespace

GeneratorEffectCache::GeneratorEffectCache(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  graphics_ = LookupInterface<IGraphicsManager>();
}

// Unsubscribes first, so no frame update can reach a deleted loader.
GeneratorEffectCache::~GeneratorEffectCache() {
  OnDeactivated();
  loader_.reset();
}

o3dxEffect* GeneratorEffectCache::GetEffect(const char* name) {
  return loader_ != nullptr ? loader_->GetEffect(name) : nullptr;
}

void GeneratorEffectCache::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IGeneratorEffectCache>(registry, this, clearing);
}

void GeneratorEffectCache::OnActivated() {
  if (loader_ == nullptr) loader_.reset(new (std::nothrow) AstroEffectCache);
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kUpdatePass) != nullptr;
}

void GeneratorEffectCache::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kUpdatePass);
  subscribed_ = false;
}

void GeneratorEffectCache::OnSecondaryOff() { loader_.reset(); }

NoisePassDevice GeneratorEffectCache::Device() {
  if (ownDevice_) return device_;
  // Retries the lookup in case the constructor ran before the manager was available.
  if (graphics_ == nullptr) graphics_ = LookupInterface<IGraphicsManager>();
  return NoisePassDevice::From(graphics_);
}

bool GeneratorEffectCache::Update(float frameTime) {
  (void)frameTime;
  if (loader_ == nullptr) return false;
  const NoisePassDevice device = Device();
  if (preloadStep_) {
    // Cleared before the step: several requests within one frame merge into one preload.
    preloadStep_ = false;
    loader_->UpdateAndPreload(device);
  } else {
    loader_->Update(device);
  }
  return false;
}

bool GeneratorEffectCache::Register(uint32_t capacity) {
  // A repeated call ignores its capacity and reports the first outcome.
  if (gType != nullptr) return gType->IsRegistered();
  gType = new (std::nothrow)
      ComponentType<GeneratorEffectCache>(kClassName, capacity, FixedPool::kUnlimitedBlocks, kClassKey);
  return gType != nullptr && gType->IsRegistered();
}

void GeneratorEffectCache::Unregister() {
  delete gType;
  gType = nullptr;
}
