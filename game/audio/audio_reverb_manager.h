// Reverb: every reverb (a station interior, a docking bay, the space around
// a planetary ring) is an auxiliary bus of the sound banks, and every
// reverberant audio object sends part of its signal to at most two of them.
//
// AudioReverbManagerComponent is the arbiter: reverb zones (IAudioReverbZone,
// audio_reverb_zone.h) register with it while they are active, and as the
// audio service's state provider it makes one AudioReverbObject for every
// audio object created with flag 0x40, which the audio object keeps told of
// its engine id and its position. Once a frame, after all other per-frame
// work (the frame-end hub), each object takes the zone of greatest weight
// among the highest-priority active zones that give it any weight (the
// first active zone when none does; of equal weights the earlier zone), and
// crossfades its two sends over one second when its zone changes. With no
// active zone every object fades its send out, and its sends are cleared in
// the sound engine once the fade has ended.
//
// Game thread; counts and arrays are not locked.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/audio/audio_state_provider.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class AudioReverbObject;
class IAudioService;

// A reverb zone as the manager sees it.
class IAudioReverbZone {
 public:
  static constexpr const char* kInterfaceName = "IAudioReverbZone";

  virtual bool IsActive() const = 0;
  virtual int32_t GetZoneId() const = 0;
  virtual uint32_t GetAuxBusId() const = 0;
  // The zone's weight at a position (x, y, z used).
  virtual float GetWeight(const oVector4& position) = 0;
  virtual float GetPriority() const = 0;

 protected:
  ~IAudioReverbZone() = default;
};

class IAudioReverbManager {
 public:
  static constexpr const char* kInterfaceName = "IAudioReverbManager";

  virtual bool IsActive() const = 0;
  // 1, 2, 3, ... in turn.
  virtual int32_t NextZoneId() = 0;
  // Zones are kept by priority, larger first; equal priorities in the
  // order they were added.
  virtual void AddZone(IAudioReverbZone* zone) = 0;
  // A zone that is not registered changes nothing.
  virtual void RemoveZone(IAudioReverbZone* zone) = 0;
  // A new object with one reference for the caller.
  virtual AudioReverbObject* CreateReverbObject() = 0;
  virtual void DestroyReverbObject(AudioReverbObject* object) = 0;

 protected:
  ~IAudioReverbManager() = default;
};

// One send of a reverb object: its value fades linearly to its target over
// one second, whatever the distance between them.
struct ReverbSend {
  // One frame of the fade.
  void Advance(float dt);
  // Starts fading out from the present value.
  void FadeOut();

  float value = 0.0f;
  float target = 0.0f;
  float start = 0.0f;
  float progress = 1.0f;
  uint32_t auxBusId = 0;
  bool fading = false;
  bool enabled = false;
};

class AudioReverbObject final : public IAudioStateHook {
 public:
  explicit AudioReverbObject(IAudioReverbManager* owner) : owner_(owner) {}
  AudioReverbObject(const AudioReverbObject&) = delete;
  AudioReverbObject& operator=(const AudioReverbObject&) = delete;

  // The last release clears the object's sends in the sound engine (when it
  // has an engine id) and has the manager destroy it.
  void AddRef() override { ++references_; }
  void Release() override;
  void SetEngineId(uint64_t engineId) override { gameObjectId_ = engineId; }
  void SetPosition(const oVector4& position) override { position_ = position; }

  // The manager's update: the zone of the frame and its weight, or none;
  // then the sends advance and go to the sound engine.
  void SetZone(IAudioReverbZone* zone, float weight);
  void ClearZone();
  void Apply(float dt);

  int32_t CurrentZoneId() const { return currentZoneId_; }
  int32_t CurrentSend() const { return currentSend_; }
  const ReverbSend& Send(int32_t index) const { return sends_[index & 1]; }
  const oVector4& Position() const { return position_; }
  bool SendsApplied() const { return sendsApplied_; }
  uint64_t GameObjectId() const { return gameObjectId_; }
  int32_t References() const { return references_; }

 private:
  ~AudioReverbObject() = default;
  friend class AudioReverbManagerComponent;

  int32_t references_ = 0;
  IAudioReverbManager* owner_;
  int32_t currentZoneId_ = -1;
  oVector4 position_ = oVector4::Zero();
  int32_t currentSend_ = 1;
  ReverbSend sends_[2];
  uint64_t gameObjectId_ = ~0ull;
  bool sendsApplied_ = false;
};

class AudioReverbManagerComponent final : public ComponentBase, public IAudioReverbManager, public IAudioStateProvider {
 public:
  static constexpr const char* kClassName = "AudioReverbManager";
  static constexpr uint32_t kClassKey = 0xDB2ECA58u;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kZonesWait = "waiting for all reverb zones to be unregistered";
  static constexpr const char* kObjectsWait = "waiting for all reverb objects to be unregistered";

  AudioReverbManagerComponent(GameObject* owner, const void* data);
  ~AudioReverbManagerComponent() override;

  // Binds the audio service when it is still unbound (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Waits for nothing: the audio service's wait is only reported.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Reports the zones and objects still registered, then goes inactive.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // One frame (the frame-end hub runs it).
  bool Update(float dt);

  // IAudioReverbManager.
  bool IsActive() const override { return active_; }
  int32_t NextZoneId() override { return ++lastZoneId_; }
  void AddZone(IAudioReverbZone* zone) override;
  void RemoveZone(IAudioReverbZone* zone) override;
  AudioReverbObject* CreateReverbObject() override;
  void DestroyReverbObject(AudioReverbObject* object) override;

  // IAudioStateProvider: a reverb object.
  IAudioStateHook* CreateHook() override { return CreateReverbObject(); }

  const std::vector<IAudioReverbZone*>& Zones() const { return zones_; }
  const std::vector<AudioReverbObject*>& ReverbObjects() const { return objects_; }

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IAudioService* audio_ = nullptr;
  std::vector<AudioReverbObject*> objects_;
  std::vector<IAudioReverbZone*> zones_;
  std::vector<IAudioReverbZone*> candidates_;
  bool active_ = false;
  int32_t lastZoneId_ = 0;
};
