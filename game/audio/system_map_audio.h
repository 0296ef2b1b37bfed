// SystemMapAudioComponent: the system map's sound. The map plays four
// interface sounds through IAudioSystemMap and selects the sound of the
// body under the player's attention: a body by its class key (the most
// specific entry of the stellar-body sound table, the audio body classes'
// planet table), a ring by its class, the station or the star. Each new
// selection key stops the previous body sound (a body whose class no entry
// matches keeps the previous one). While active it plays its opening
// sound, tells the condition context the system map shows, and sets one
// global RTPC every frame from the map camera's zoom (× 100).
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/audio/audio_body_classes.h"
#include "game/audio/audio_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IAudioConditionData;
class IAudioService;
class IItemDatabase;
class ISystemMapCamera;

struct SystemMapAudioDesc {
  Ptr32<const char> openEvent;
  uint32_t unread1;
  Ptr32<const char> item;
  uint32_t unread3;
  Ptr32<const char> selectionEvent;
  Ptr32<const char> events[4];  // A, B, C, D
  Ptr32<const char> rtpc;
};
static_assert(sizeof(SystemMapAudioDesc) == 40);

class IAudioSystemMap {
 public:
  static constexpr const char* kInterfaceName = "IAudioSystemMap";

  virtual bool IsReady() const = 0;
  virtual void PlayA() = 0;
  virtual void PlayB() = 0;
  virtual void PlayC() = 0;
  virtual void PlayD() = 0;
  virtual void SelectBody(int32_t key, const PlanetAudioKey& classKey) = 0;
  virtual void SelectRing(int32_t key, uint32_t ringClass) = 0;
  virtual void SelectStation(int32_t key) = 0;
  virtual void SelectStar(int32_t key) = 0;

 protected:
  ~IAudioSystemMap() = default;
};

class SystemMapAudioComponent final : public ComponentBase, public IAudioSystemMap {
 public:
  static constexpr const char* kClassName = "AudioSystemMapControl";
  static constexpr uint32_t kClassKey = 0x2A64C31Bu;
  static constexpr uint32_t kPoolBlock = 1;

  SystemMapAudioComponent(GameObject* owner, const void* data);
  ~SystemMapAudioComponent() override;
  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Builds the sounds.
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool IsReady() const override { return audio_.IsReady(); }
  void PlayA() override { Play(events_[0]); }
  void PlayB() override { Play(events_[1]); }
  void PlayC() override { Play(events_[2]); }
  void PlayD() override { Play(events_[3]); }
  void SelectBody(int32_t key, const PlanetAudioKey& classKey) override;
  void SelectRing(int32_t key, uint32_t ringClass) override;
  void SelectStation(int32_t key) override;
  void SelectStar(int32_t key) override;

  bool Update(float dt);
  static const UpdatePassInvoker& PassKey();
  AudioComponent& Audio() { return audio_; }
  size_t BodySoundCount() const { return bodySounds_.size(); }

 private:
  struct BodySound {
    PlanetAudioKey key;
    AudioEvent* event;
  };

  static void Play(AudioEvent* event);
  static void Drop(AudioEvent*& event);
  void StopSelection();
  void ReleaseSounds();
  const SystemMapAudioDesc* Desc() const;

  AudioComponent audio_;
  InterfaceRef<IItemDatabase> items_;
  InterfaceRef<IAudioConditionData> data_;
  InterfaceRef<IAudioService> service_;
  InterfaceRef<ISystemMapCamera> camera_;
  AudioEvent* open_ = nullptr;
  AudioEvent* selection_ = nullptr;
  AudioEvent* events_[4] = {};
  AudioEvent* station_ = nullptr;
  AudioEvent* star_ = nullptr;
  std::vector<BodySound> bodySounds_;
  std::map<uint32_t, AudioEvent*> ringSounds_;
  AudioEvent* current_ = nullptr;  // not counted: one of the above
  int32_t lastKey_ = -1;
  bool haveLastKey_ = false;
  SubscriberSlot slot_;
};
