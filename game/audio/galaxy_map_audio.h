// The galaxy map's sound.
//
// GalaxyMapAudioComponent sits on the galaxy map's object and answers
// IAudioGalaxyMap: the map opens and closes it (the condition context
// hears whether the map shows) and hands it the stars nearest the camera.
// Every frame it reads the map's camera, view and interface and raises
// what changed on seventeen channels (16 is offered and never raised):
//   0 bool   the view's selected system exists and is resolved (on change)
//   1 bool   the interface's display flag (on change)
//   2 bool   a camera transition runs (on change)
//   3 float  100 x the transition amount while it runs; 0 once it ends
//   4 vector the camera's position
//   5 -      every frame, after 4
//   6 float  100 x the zoom rate
//   7 bool   the camera's fourth input is active (on change)
//   8 float  the first input's level, 10 and 9 the third's and second's
//   11 float the speed level, smoothed while the fourth input is active
//   12 float the largest level of 8 to 11 while the camera moves
//   13 bool  the camera is at rest (on change)
//   14 bool  the map's sound flag (on change)
//   15 record {the interface's second flag, the map's sound value, dt}
//
// AudioGalaxyMap, the activity described by the map's audio data, listens
// on channels 0 to 15 and plays their events, sets their global RTPCs and
// places one star emitter at each of the nearest stars.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/sectors/system_request.h"
#include "game/audio/audio_channel.h"
#include "game/interfaces/audio_galaxy_map.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class AudioComponent;
class AudioEvent;
class GalaxyMapView;
class IAudioConditionData;
class IAudioService;
class IGalaxyMapCamera;
class IGalaxyMapUI;
class IItemDatabase;
struct AudioDescription;

struct GalaxyMapAudioDesc {
  Ptr32<const char> item;
  int32_t maxStarEmitters;
  float starValue;
};
static_assert(sizeof(GalaxyMapAudioDesc) == 12);

// Channel 15's value.
struct GalaxyMapSoundRecord {
  bool flag;
  const oVector4* value;
  float dt;
};

// Two events the map sounds together; the second may be missing. The
// pair holds a reference to each.
struct GalaxyMapSoundPair {
  AudioEvent* first = nullptr;
  AudioEvent* second = nullptr;
};
// Posts the stop of the first event (which stays held, to play again) and,
// when there is a second, its stop too, and lets the second go.
void StopGalaxyMapSoundPair(GalaxyMapSoundPair& pair);

// Channel 11's smoothing: half the new level (1000 x the speed, held to
// [0, 100]) and half the last while the fourth input is active, else 0.
float GalaxyMapSpeedLevel(float smoothed, float speed, bool active);
// A level of 0 to 100: value x scale held to the range while active, else 0.
float GalaxyMapInputLevel(float value, float scale, bool active);

class GalaxyMapAudioComponent final : public ComponentBase, public IAudioGalaxyMap {
 public:
  static constexpr const char* kClassName = "AudioGalaxyMapControl";
  static constexpr uint32_t kClassKey = 0xA8CDD7BCu;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr uint32_t kChannelCount = 17;
  static constexpr const char* kChannelName = "IAudioGalaxyMapChannel";
  using ChannelIds = AudioChannelIds<GalaxyMapAudioComponent, kChannelCount>;
  static InterfaceId ChannelId(uint32_t channel) { return ChannelIds::Of(channel); }

  GalaxyMapAudioComponent(GameObject* owner, const void* data);
  ~GalaxyMapAudioComponent() override;
  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Finds the audio item and makes room for the stars.
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool IsReady() const override { return ready_; }
  void OpenMap() override;
  void CloseMap() override;
  bool IsClosed() const override { return closed_; }
  const void* GetAudioDescription() const override { return description_; }
  int32_t GetMaxStarEmitters() const override;
  float GetStarValue() const override;
  const GalaxyMapStarRecord* GetStarsBegin() const override { return stars_.data(); }
  const GalaxyMapStarRecord* GetStarsEnd() const override { return stars_.data() + stars_.size(); }
  void SetNearbyStars(GalaxyMapStarRecord* records, uint32_t count) override;

  // One frame of publication.
  bool Update(float dt);
  AudioChannel& Channel(uint32_t index) { return channels_[index < kChannelCount ? index : kChannelCount - 1]; }
  float SmoothedSpeed() const { return smoothed_; }

 private:
  static const UpdatePassInvoker& PassKey();
  const GalaxyMapAudioDesc* Desc() const;
  const SystemRequestRef* SelectedSystem() const;
  bool UiFlag() const;
  bool SoundFlag() const;
  // Raises a bool on its channel when it differs from the last one.
  void RaiseOnChange(uint32_t channel, bool value, bool* last);

  AudioChannel channels_[kChannelCount];
  SubscriberSlot slot_;
  InterfaceRef<IItemDatabase> items_;
  InterfaceRef<IAudioConditionData> data_;
  InterfaceRef<IGalaxyMapCamera> camera_;
  InterfaceRef<GalaxyMapView> view_;
  InterfaceRef<IGalaxyMapUI> ui_;
  InterfaceRef<IGalaxyMapSoundInputs> inputs_;
  const void* description_ = nullptr;
  bool ready_ = false;
  bool closed_ = false;
  std::vector<GalaxyMapStarRecord> stars_;
  SystemRequestRef lastRequest_;
  bool last1_ = false;
  bool last2_ = false;
  bool last7_ = false;
  bool last13_ = false;
  bool last14_ = false;
  float smoothed_ = 0.0f;
  oVector4 value15_ = oVector4::Zero();
};

class AudioGalaxyMap final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioGalaxyMap";
  static constexpr uint32_t kClassKey = 0x206FC09Bu;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr uint32_t kSlotCount = 16;
  // Extra creation flags of the main object and of a star emitter's.
  static constexpr uint32_t kMainFlags = 2;
  static constexpr uint32_t kStarFlags = 26;
  static constexpr const char* kStarVariant = "_Star";
  static constexpr float kSmoothingRate = 5.0f;

  AudioGalaxyMap(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioGalaxyMap() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  bool Started() const { return started_; }
  AudioComponent& Main() { return *main_; }
  size_t StarEmitterCount() const { return stars_.size(); }
  AudioComponent& StarEmitter(size_t i) { return *stars_[i]; }
  float Smoothed() const { return smoothed_; }
  // The channel slot k listens on.
  static uint32_t ChannelOfSlot(uint32_t slot);

 private:
  // Events 0 the main one (name 1), then the ones of names 2, 3, 4, 6, 13,
  // 14 and 16.
  enum Event { kMain, kRequest, kDisplay, kTransition, kInputD, kAtRest, kSound, kRecord, kEventCount };
  template <uint32_t Slot, class Arg, bool (AudioGalaxyMap::*Handler)(Arg)>
  static const UpdatePassInvoker& SlotKey();
  template <uint32_t Slot, class Arg, bool (AudioGalaxyMap::*Handler)(Arg)>
  void Subscribe();
  void UnsubscribeAll();
  void ReleaseSounds();
  oStringA Name(uint32_t position) const;

  bool OnPosition(const oVector4& position);
  bool OnStars(const AudioChannelSignal& signal);
  template <Event E>
  bool OnToggle(bool on);
  template <uint32_t Position>
  bool OnRtpc(float value);
  bool OnRecord(const GalaxyMapSoundRecord& record);

  UpdateSlot slots_[kSlotCount];
  IAudioService* audio_;
  IAudioGalaxyMap* map_;
  bool started_ = false;
  std::unique_ptr<AudioComponent> main_;
  AudioEvent* events_[kEventCount] = {};
  std::vector<std::unique_ptr<AudioComponent>> stars_;
  std::vector<AudioEvent*> starEvents_;
  float smoothed_ = 0.0f;
};
