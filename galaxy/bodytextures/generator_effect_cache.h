// GeneratorEffectCache: the game-object component that loads the effects of
// the body-class generators (class key 0xD9078E3E, a pool of 20). It owns
// one AstroEffectCache (created when the component is activated, deleted
// when it is switched off), offers it as IGeneratorEffectCache on its owner
// and steps it once per frame from the frame-update hub: the oldest queued
// name, or with a preload step requested, also the next class of the
// preload list. The effects come from the graphics manager's effect system
// (IGraphicsManager, found on the owner), or from a pass device a tool or
// test sets.
//
// Threads: the game thread, which is the device thread here; requests and
// steps never run at once. A component without a graphics manager or pass
// device steps nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "galaxy/bodytextures/astro_effect_cache.h"
#include "src/core/app/subscriber_hub.h"

class IGraphicsManager;

class GeneratorEffectCache final : public ComponentBase, public IGeneratorEffectCache {
 public:
  static constexpr const char* kClassName = "GeneratorEffectCache";
  static constexpr uint32_t kClassKey = 0xD9078E3Eu;
  static constexpr uint32_t kPoolSize = 20;

  GeneratorEffectCache(GameObject* owner, const void* data);
  ~GeneratorEffectCache() override;

  // IGeneratorEffectCache (nothing before activation).
  o3dxEffect* GetEffect(const char* name) override;
  void RequestPreloadStep() override { preloadStep_ = true; }

  // Component hooks: 9 registers the interface, 12 creates the loader and
  // subscribes, 14 unsubscribes, 15 deletes the loader.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnSecondaryOff() override;

  // The frame update: one loader step (the frame time is not used).
  bool Update(float frameTime);

  // Tools and tests: the device the effects are made on, in place of the
  // graphics manager's.
  void SetPassDevice(const NoisePassDevice& device) {
    device_ = device;
    ownDevice_ = true;
  }
  AstroEffectCache* Loader() const { return loader_.get(); }
  bool Subscribed() const { return subscribed_; }

  // Start-up: the component type with a pool of `capacity` per block and its
  // factory registration; false when either could not be made. Unregister
  // removes both.
  static bool Register(uint32_t capacity);
  static void Unregister();

  SubscriberSlot slot_;

 private:
  NoisePassDevice Device();

  IGraphicsManager* graphics_ = nullptr;
  std::unique_ptr<AstroEffectCache> loader_;
  NoisePassDevice device_;
  bool ownDevice_ = false;
  bool preloadStep_ = false;
  bool subscribed_ = false;
};
