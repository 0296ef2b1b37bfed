// The audio's global activities and cues:
//
// AudioPostGlobalEvent posts an event on the audio service's global object
// at its start, or at its stop when its second word is not 0.
// AudioState sets a state of the sound engine at its start (and waits for
// the audio service).
// AudioCueService plays named cues (IAudioCueService) on the player's
// ship's emitter of the cue's key when the ship has one, else on its own
// audio object (from its start hook to its stop hook).
// AudioStubComponent offers IAudioStub, which does nothing.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/audio_global_events.h"
#include "src/core/memory/ptr32.h"

class AudioObject;
class IAudioEmitterManager;
class IAudioService;
class IPlayerService;

class AudioPostGlobalEvent final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioPostGlobalEvent";
  static constexpr uint32_t kClassKey = 0xCFA4BB90u;
  static constexpr uint32_t kPoolBlock = 20;

  AudioPostGlobalEvent(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

 private:
  void Post();

  IAudioService* audio_;
};

class AudioState final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioState";
  static constexpr uint32_t kClassKey = 0xE2377CF8u;
  static constexpr uint32_t kPoolBlock = 20;

  AudioState(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;

 private:
  IAudioService* audio_;
};

struct AudioCueServiceData {
  Ptr32<const char> objectName;
};

class AudioCueService final : public ComponentBase, public IAudioCueService {
 public:
  static constexpr const char* kClassName = "AudioCueService";
  static constexpr uint32_t kPoolBlock = 1;

  AudioCueService(GameObject* owner, const void* data);
  ~AudioCueService() override;
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void PlayCue(const oStringA& event, const oStringA& key) override;
  void PlayCueList(const std::vector<Cue>& cues, const oStringA& defaultKey) override;

  AudioObject* Object() const { return object_; }

 private:
  IAudioEmitterManager* ShipEmitters() const;
  void Play(IAudioEmitterManager* emitters, const oStringA& event, const oStringA& key);

  InterfaceRef<IAudioService> audio_;
  InterfaceRef<IPlayerService> players_;
  AudioObject* object_ = nullptr;
};

// An audio interface that nothing binds yet: its implementation does
// nothing (the handles it is given are only released).
class IAudioStub {
 public:
  static constexpr const char* kInterfaceName = "AudioStub";
  virtual void Notify(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual void ObjectAdded(GameObjectHandle object) = 0;
  virtual void ObjectRemoved(GameObjectHandle object) = 0;

 protected:
  ~IAudioStub() = default;
};

class AudioStubComponent final : public ComponentBase, public IAudioStub {
 public:
  static constexpr const char* kClassName = "AudioStubComponent";
  static constexpr uint32_t kPoolBlock = 1;

  AudioStubComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioStub>(registry, this, clearing);
  }
  void Notify(uint32_t, uint32_t, uint32_t) override {}
  void ObjectAdded(GameObjectHandle) override {}
  void ObjectRemoved(GameObjectHandle) override {}
};
