// AudioService: the component through which the game talks to the sound
// engine kit. It starts the kit (pools from its description, the file I/O
// object, voices and volume threshold) and registers the kit's codec and
// plug-ins when attached, creates and owns every AudioObject, keeps the
// "GlobalAudioObject", moves listener 0 with the current view's camera
// every frame, runs the AudioUpdateHub and offers states, global RTPCs, bus
// effects and pause. Placed once, on the application-level object; it
// offers IAudioService, the AudioUpdateHub and the start-up resource
// manager's IAudioServiceGate.
//
// Readiness phase 2 waits for the resource service (when one is offered)
// and the audio condition manager; without a rendering service (headless)
// it does not wait and the listener stays where it is. Phase 4 stops every
// object and waits until no audio object is left. The destructor stops the
// kit (counted). Game thread, from the frame-end hub; the kit's threads
// reach only the callback records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/startup_resources/startup_services.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/ship_audio.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class AudioObject;
class AudioEventCallbackRegistry;
class CameraService;
class AudioCondition;
class IAudioConditionManager;
class IAudioStateProvider;
class IPlayerService;
class IRenderingService;
class IResourceService;
class omWisePoolRegistry;
struct omWiseSoundEngineSettings;

// The hub of per-type audio updates, run once per frame by the service
// with an AudioUpdateArgument.
class AudioUpdateHub final : public SubscriberHub {
 public:
  static constexpr const char* kInterfaceName = "AudioUpdateHub";
};

struct AudioUpdateArgument {
  float dt = 0.0f;
  const AudioListenerState* listener = nullptr;
};

// The component's description record. Each location record is a memory
// pool (kind, fixed-size blocks, block size, pool size, alignment), put at
// pool index 1 and 2; the prepared-event pool is a pool index.
struct AudioServiceDescription {
  uint32_t firstLocation[5] = {1, 0, 0, 16u << 20, 16};
  uint32_t secondLocation[5] = {1, 1, 64u << 10, 4u << 20, 16};
  uint8_t engineFlag = 0;
  uint8_t preparedEventPool = 2;
  float volumeThresholdDb = -60.0f;
  uint16_t maxVoices = 64;
};
static_assert(sizeof(AudioServiceDescription) == 52);

// Where the kit's blocks go and how they are made (the "Audio" settings).
struct AudioEngineOutput {
  std::string output = "null";
  uint32_t sampleRate = 48000;
  uint32_t channels = 2;
  uint32_t blockFrames = 1024;
  // Mix on the caller's thread in RenderAudio (tests and tools).
  bool manualRender = false;
};

class AudioService final : public ComponentBase,
                           public IAudioService,
                           public IAudioServiceGate,
                           public IGlobalSoundEvents {
 public:
  static constexpr const char* kClassName = "AudioService";

  AudioService(GameObject* owner, const void* data);
  // Stops the kit (counted) and frees what is left.
  ~AudioService() override;

  // The output the next start uses.
  static void SetEngineOutput(const AudioEngineOutput& output);
  static const AudioEngineOutput& EngineOutput();

  // Binds the service references still unresolved through the finder
  // (tools and tests; with an owner, its hierarchy binds them).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Starts the kit from the description (its size is known from here on).
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IAudioService.
  bool IsReady() const override { return ready_; }
  bool IsShutDown() const override { return shutDown_; }
  AudioObject* CreateAudioObject(const oStringA& name, uint32_t flags) override;
  AudioObject* CreateAudioObject(const char* name, uint32_t flags) override;
  IAudioObject* CreateAudioObjectInterface(const char* name, uint32_t flags) override;
  IAudioObject* CreateAttachedAudioObjectInterface(const char* name, const GameObjectHandle& object,
                                                   const oStringA& attachPoint, uint32_t flags) override;
  AudioObject* CreateAttachedAudioObject(const oStringA& name, const GameObjectHandle& object,
                                         const oStringA& attachPoint, uint32_t flags) override;
  AudioObject* CreateAttachedAudioObject(const char* name, const GameObjectHandle& object, const oStringA& attachPoint,
                                         uint32_t flags) override;
  void DestroyAudioObject(AudioObject* object) override;
  AudioObject* GetGlobalAudioObject() override;
  // IGlobalSoundEvents.
  void PostGlobalEvent(const char* event) override;
  void SetState(const oSymbol& group, const oSymbol& state) override;
  void SetState(const oStringA& group, const oStringA& state) override;
  void SetState(const char* group, const char* state) override;
  void SetGlobalRtpc(const oStringA& name, float value) override;
  void SetGlobalRtpc(const char* name, float value) override;
  void SetBusEffect(const oStringA& bus, uint32_t slot, const oStringA& shareSet) override;
  void ClearBusEffect(const oStringA& bus, uint32_t slot) override;
  void SetListenerUsesPlayerOrientation(bool on) override { usePlayerOrientation_ = on; }
  oVector4 GetListenerPosition() const override { return listener_.position; }
  oVector4 GetListenerForward() const override { return listener_.forward; }
  oVector4 GetListenerUp() const override { return listener_.up; }
  oVector4 GetListenerSide() const override { return listener_.side; }
  oVector4 GetListenerVelocity() const override { return listener_.velocity; }
  void PauseAudio() override;
  void ResumeAudio() override;

  // IAudioServiceGate: ready once phase 2 passed; resources may go once
  // the service shut down or when it never started.
  bool LetsResourcesGo() const override { return shutDown_ || !started_; }
  // The game's named values become states.
  void SetNamedValue(const char* name, const char* value) override { SetState(name, value); }

  // The frame-end pass.
  bool Update(float dt);
  static const UpdatePassInvoker& PassKey();

  AudioUpdateHub& UpdateHub() { return hub_; }
  const AudioListenerState& ListenerState() const { return listener_; }
  size_t LiveObjectCount() const { return m_audioObject.size(); }
  size_t WaitingObjectCount() const { return m_audioObjectsWaitingToDie.size(); }
  // Whether this service's start found the kit running.
  bool EngineStarted() const { return engineStarted_; }

 private:
  void StartSoundEngine();
  static void RegisterEnginePlugins();
  void ResolveServices();
  void UpdateListener(float dt);
  void ReapWaitingObjects();
  void UpdateAudioObjects(float dt);
  void StopAllObjects();
  void DropGlobalObject();
  AudioObject* Track(AudioObject* object);

  SubscriberSlot slot_;
  AudioUpdateHub hub_;
  InterfaceRef<IResourceService> resources_;
  InterfaceRef<CameraService> cameras_;
  InterfaceRef<IPlayerService> players_;
  InterfaceRef<IRenderingService> rendering_;
  InterfaceRef<IAudioConditionManager> conditions_;
  InterfaceRef<AudioEventCallbackRegistry> callbacks_;
  InterfaceRef<IAudioStateProvider> states_;
  bool ready_ = false;
  std::vector<AudioObject*> m_audioObject;
  std::vector<AudioObject*> m_audioObjectsWaitingToDie;
  bool shutDown_ = false;
  bool started_ = false;
  bool engineStarted_ = false;
  bool ownsEngineStart_ = false;
  AudioObject* global_ = nullptr;
  AudioListenerState listener_;
  bool usePlayerOrientation_ = false;
  AudioCondition* atGalaxyMap_ = nullptr;
};
