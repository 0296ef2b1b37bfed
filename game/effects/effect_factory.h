// The effect factory: every visual effect the game fires is an
// EffectInstance, a counted object owning one ToggleableActivityContainer
// with the effect's activities, the transform driver that moves it and the
// link to the render-side effect it drives. EffectFactoryComponent (on the
// ship, station or location that shows the effects) makes and owns them
// through IEffectFactory, advances every launched instance's driver once a
// frame and pushes the transform into its link, and keeps instances whose
// last holder has gone until their activities have wound down. Containers
// of components (not of instances) are given their drivers by their
// components; the factory keeps them until the containers go.
//
// Threads: the game thread (instance counts are plain integers).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_base.h"
#include "game/effects/effect_transform_driver.h"
#include "game/effects/toggleable_activity_container.h"
#include "src/core/app/subscriber_hub.h"

class AudioObject;
class EffectFactoryComponent;
class GameObject;
class IAudioService;

class EffectInstance {
 public:
  EffectInstance(EffectFactoryComponent* owner, IActivityOwner* activities, SubscriberHub* hub, const char* name,
                 const oSymbol& itemName, int32_t* creatorCount);
  ~EffectInstance();
  EffectInstance(const EffectInstance&) = delete;
  EffectInstance& operator=(const EffectInstance&) = delete;

  void AddRef() { ++count_; }
  // The last holder's release hands the instance back to its factory.
  void Release();
  int32_t Count() const { return count_; }

  // The container is ready (state 2).
  bool IsReady() const { return container_.GetState() == UpdateListActivityContainer::kReady; }
  // The container knows its definition, or finds it now.
  bool IsPrepared() { return container_.IsBegun() || container_.Prepare(); }
  // Follows a shared copy of the matrix (returned with one use for the
  // launcher); target null: an empty link. Starts the container.
  SharedTransform* Launch(const oMatrix44& matrix, EffectTargetLink* target);
  void LaunchStatic(const oMatrix44& matrix, EffectTargetLink* target);
  // Attaches a driver (owned) and a link (owned; null: an empty link) with
  // the owner flag, without starting.
  void Attach(EffectTransformDriver* driver, EffectTargetLink* target, bool ownerFlag);
  // Once: stops the container and the link.
  void Stop();

  ToggleableActivityContainer& Container() { return container_; }
  const ToggleableActivityContainer& Container() const { return container_; }
  EffectTargetLink* Link() const { return link_.get(); }
  EffectTransformDriver* Driver() const { return driver_.get(); }
  bool OwnerFlag() const { return ownerFlag_; }
  bool IsStopped() const { return stopped_; }
  // No link, or the link has finished.
  bool IsFinished() const { return link_ == nullptr || link_->IsFinished(); }

 private:
  int32_t count_ = 0;
  EffectFactoryComponent* owner_;
  ToggleableActivityContainer container_;
  std::unique_ptr<EffectTargetLink> link_;
  std::unique_ptr<EffectTransformDriver> driver_;
  bool ownerFlag_ = false;
  int32_t* creatorCount_;
  bool stopped_ = false;
  friend class EffectFactoryComponent;
};

class IEffectFactory {
 public:
  static constexpr const char* kInterfaceName = "IEffectFactory";

  // A new instance of the definitions (`bytes` bytes at data hold them);
  // its container begins at once. Counted once for the caller; null when
  // none can be made. creatorCount (nullable) counts the instances alive.
  virtual EffectInstance* CreateInstance(const Ptr32<const uint32_t>* definitions, uint32_t count, const uint8_t* data,
                                         size_t bytes, int32_t* creatorCount) = 0;
  // A new instance of the named container in the named item's data.
  virtual EffectInstance* CreateNamedInstance(const char* itemName, const char* containerName) = 0;
  virtual EffectTransformDriver* GetTransformDriver(const ToggleableActivityContainer* container) const = 0;
  virtual bool GetOwnerFlag(const ToggleableActivityContainer* container) const = 0;
  // The link of the active instance whose container it is (null once the
  // instance has no holder).
  virtual EffectTargetLink* GetTargetLink(const ToggleableActivityContainer* container) const = 0;
  // A container that belongs to a component, not to an instance, gets its
  // driver here (the factory keeps it until the container is removed), so
  // that its activities follow their object.
  virtual void AddContainerDriver(const ToggleableActivityContainer* container,
                                  std::unique_ptr<EffectTransformDriver> driver) {
    (void)container;
    (void)driver;
  }
  virtual void RemoveContainerDriver(const ToggleableActivityContainer* container) { (void)container; }

 protected:
  ~IEffectFactory() = default;
};

// A sound that follows an effect's transform: the effect's driver is read
// once a frame into the audio object's position and velocity. Counted; the
// last release removes it from its factory and releases the audio object.
class VfxAudioPairing {
 public:
  VfxAudioPairing(EffectFactoryComponent* owner, const EffectTransformDriver* driver, AudioObject* object,
                  float seconds, bool ownerFlag);
  ~VfxAudioPairing();
  VfxAudioPairing(const VfxAudioPairing&) = delete;
  VfxAudioPairing& operator=(const VfxAudioPairing&) = delete;
  void AddRef() { ++uses_; }
  void Release();

  // One frame: position and orientation from the driver, velocity from the
  // moved position over dt (zero for dt 0); a timed pairing counts down.
  void Update(float dt);
  AudioObject* Object() const { return object_; }
  float Timer() const { return timer_; }
  bool IsTimed() const { return timed_; }
  bool OwnerFlag() const { return ownerFlag_; }
  void Orphan() { owner_ = nullptr; }

 private:
  int32_t uses_ = 0;
  EffectFactoryComponent* owner_;
  const EffectTransformDriver* driver_;
  AudioObject* object_;
  float timer_;
  bool timed_;
  bool ownerFlag_;
};

class IVFXAudioFactory {
 public:
  static constexpr const char* kInterfaceName = "IVFXAudioFactory";
  // A pairing whose "vfx" audio object follows the container's effect,
  // counted once for the caller; null without an audio service.
  virtual VfxAudioPairing* CreateTimedPairing(const ToggleableActivityContainer* container, float seconds) = 0;
  virtual VfxAudioPairing* CreatePairing(const ToggleableActivityContainer* container) = 0;

 protected:
  ~IVFXAudioFactory() = default;
};

class EffectFactoryComponent final : public ComponentBase, public IEffectFactory, public IVFXAudioFactory {
 public:
  static constexpr const char* kClassName = "EffectFactoryComponent";
  static constexpr uint32_t kClassKey = 0x8BF54BB5u;
  static constexpr uint32_t kPoolElements = 20;

  EffectFactoryComponent(GameObject* owner, const void* data);
  ~EffectFactoryComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnDeactivated() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  EffectInstance* CreateInstance(const Ptr32<const uint32_t>* definitions, uint32_t count, const uint8_t* data,
                                 size_t bytes, int32_t* creatorCount) override;
  EffectInstance* CreateNamedInstance(const char* itemName, const char* containerName) override;
  EffectTransformDriver* GetTransformDriver(const ToggleableActivityContainer* container) const override;
  bool GetOwnerFlag(const ToggleableActivityContainer* container) const override;
  EffectTargetLink* GetTargetLink(const ToggleableActivityContainer* container) const override;
  void AddContainerDriver(const ToggleableActivityContainer* container,
                          std::unique_ptr<EffectTransformDriver> driver) override;
  void RemoveContainerDriver(const ToggleableActivityContainer* container) override;

  // The last holder let go: destroyed once its container has stopped,
  // kept (and finished by the update) otherwise.
  void Release(EffectInstance* instance);
  // The frame: finishes the unreferenced instances, then advances every
  // driver and pushes its transform into the link.
  bool Update(float dt);
  // The hub the containers and the update run in (the frame-update hub
  // unless a test gives another).
  void SetHub(SubscriberHub* hub) { hub_ = hub; }

  // IVFXAudioFactory.
  static constexpr uint32_t kPairingFlags = 122;
  static constexpr uint32_t kTimedPairingFlags = 58;
  VfxAudioPairing* CreateTimedPairing(const ToggleableActivityContainer* container, float seconds) override;
  VfxAudioPairing* CreatePairing(const ToggleableActivityContainer* container) override;
  void SetAudio(IAudioService* audio) { audio_ = audio; }
  void SetPairingHub(SubscriberHub* hub) { pairingHub_ = hub; }
  void OnActivated() override;
  // The pairings' frame.
  bool UpdatePairings(float dt);
  const std::vector<VfxAudioPairing*>& Pairings() const { return pairings_; }
  void RemovePairing(VfxAudioPairing* pairing);

  const std::vector<EffectInstance*>& Active() const { return active_; }
  const std::vector<EffectInstance*>& Unreferenced() const { return unreferenced_; }

 private:
  void Finish();
  void DestroyInstance(EffectInstance* instance);

  ComponentActivityOwner activityOwner_{this};
  SubscriberHub* hub_;
  SubscriberSlot slot_;
  std::vector<EffectInstance*> active_;
  std::vector<EffectInstance*> unreferenced_;
  std::vector<std::unique_ptr<oStringA>> names_;
  // The drivers of component containers.
  std::vector<std::pair<const ToggleableActivityContainer*, std::unique_ptr<EffectTransformDriver>>> containerDrivers_;
  IAudioService* audio_ = nullptr;
  SubscriberHub* pairingHub_ = nullptr;
  SubscriberSlot pairingSlot_;
  std::vector<VfxAudioPairing*> pairings_;
  friend class EffectInstance;

  static const UpdatePass<EffectFactoryComponent, &EffectFactoryComponent::slot_, float,
                          &EffectFactoryComponent::Update>
      kPass;
  static const UpdatePass<EffectFactoryComponent, &EffectFactoryComponent::pairingSlot_, float,
                          &EffectFactoryComponent::UpdatePairings>
      kPairingPass;
};
