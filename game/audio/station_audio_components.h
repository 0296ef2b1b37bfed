// Small audio components of stations and other objects made from
// prototypes:
//
// StationMenuSounds posts the station service menus' interface sounds on
// the audio service's global object, the names coming from its data.
//
// AudioConditionListMember enters its owner, under each name of its data,
// in one of the condition data's two emitter lists (the force fields or
// the comms towers) while the owner is active.
//
// AudioApproachEmitters plays one event on an emitter of its owner and
// drives four of its parameters every frame from the player's motion
// towards the owner: approach rate, speed over distance, time to reach
// and focus.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/station_menu_sounds.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class IAudioConditionData;
class IAudioEmitterManager;
class IAudioService;
class ILocation;
class IPlayerService;

// --- StationMenuSounds -----------------------------------------------------------------------------

class StationMenuSounds final : public ComponentBase, public IStationMenuSounds {
 public:
  static constexpr const char* kClassName = "AudioStationServices";
  static constexpr uint32_t kClassKey = 0xE2DDA67Du;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kDecalSelect = "Module_Outfitting_Decal_Select";
  // The data is a table of event names read by byte offset; 128 is the last.
  static constexpr uint32_t kDataBytes = 132;

  StationMenuSounds(GameObject* owner, const void* data);
  void BindServices(const ServiceFinder& finder);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  void PlayBeginEndSound(uint32_t index, bool begin) override;
  void PlayVariantSoundA(uint32_t variant) override;
  void PlayVariantSoundB(uint32_t variant) override;
  void PlayVariantSoundC(uint32_t variant) override;
  void PlayVariantSoundD(uint32_t variant) override;
  void PlayVariantSoundE(uint32_t variant) override;
  void PlayVariantSoundF(uint32_t variant) override;
  void PlayVariantSoundG(uint32_t variant) override;
  void PlayVariantSoundH(uint32_t variant) override;
  void PlayModuleCategorySound(uint64_t mask) override;
  void PlayDecalSelectSound() override { Post(oStringA(kDecalSelect)); }

  // The data's name at a byte offset ("" when the slot is empty or the
  // data is too short).
  oStringA NameAt(uint32_t offset) const;

 private:
  // Variants 1..count map to the offsets given; others post nothing.
  void PlayVariant(uint32_t variant, const uint32_t* offsets, uint32_t count);
  void Post(const oStringA& event);

  InterfaceRef<IAudioService> audio_;
};

// --- AudioConditionListMember ----------------------------------------------------------------------

struct ConditionListMemberData {
  uint32_t unread[2];
  Ptr32<const Ptr32<const char>> names;
  uint32_t count;
};
static_assert(sizeof(ConditionListMemberData) == 16);

class AudioConditionListMember : public ComponentBase {
 public:
  enum List { kForceFields, kCommsTowers };

  AudioConditionListMember(GameObject* owner, const void* data, List list);
  void BindServices(const ServiceFinder& finder);
  // Waits for the owner's emitters.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

 private:
  List list_;
  InterfaceRef<IAudioConditionData> data_;
  InterfaceRef<IAudioEmitterManager> emitters_;
};

// Enters the force-field list.
class AudioConditionListMemberA final : public AudioConditionListMember {
 public:
  static constexpr const char* kClassName = "AudioForceField";
  static constexpr uint32_t kClassKey = 0x7EFEF18Au;
  static constexpr uint32_t kPoolBlock = 1;
  AudioConditionListMemberA(GameObject* owner, const void* data)
      : AudioConditionListMember(owner, data, kForceFields) {}
};

// Enters the comms-tower list.
class AudioConditionListMemberB final : public AudioConditionListMember {
 public:
  static constexpr const char* kClassName = "AudioOutpostComponent";
  static constexpr uint32_t kClassKey = 0xA2C21274u;
  static constexpr uint32_t kPoolBlock = 1;
  AudioConditionListMemberB(GameObject* owner, const void* data)
      : AudioConditionListMember(owner, data, kCommsTowers) {}
};

// --- AudioApproachEmitters -------------------------------------------------------------------------

struct ApproachEmitterData {
  uint32_t unread[2];
  Ptr32<const char> emitter;
  Ptr32<const char> event;
  Ptr32<const char> approachRate;
  Ptr32<const char> speedOverDistance;
  Ptr32<const char> timeToReach;
  Ptr32<const char> focus;
  float approachRateSmoothing;
  float timeToReachSmoothing;
};
static_assert(sizeof(ApproachEmitterData) == 40);

// The three motion values of one frame.
struct ApproachValues {
  float approachRate = 0.0f;       // the parameter's value: -(dt/dt of the time to reach), in [-100, 100]
  float speedOverDistance = 0.0f;  // sqrt(speed / distance), 0 at distance 0
  float timeToReach = 0.0f;        // distance / speed, 0 at rest; not clamped
};
// previousTime is the last frame's unclamped time to reach.
ApproachValues ApproachValuesFor(float speed, float distance, float previousTime, float dt);

class IAudioApproachEmitters {
 public:
  static constexpr const char* kInterfaceName = "IAudioApproachEmitters";

 protected:
  ~IAudioApproachEmitters() = default;
};

class AudioApproachEmitters final : public ComponentBase, public IAudioApproachEmitters {
 public:
  static constexpr const char* kClassName = "AudioSupercruiseStation";
  static constexpr uint32_t kClassKey = 0x0E942E73u;
  static constexpr uint32_t kPoolBlock = 16;
  // Begin/end pair without further suffix.
  static constexpr uint32_t kEventFlags = 20;
  static constexpr float kTimeToReachMaximum = 100.0f;
  static constexpr float kApproachRateLimit = 100.0f;

  AudioApproachEmitters(GameObject* owner, const void* data);
  ~AudioApproachEmitters() override;
  void BindServices(const ServiceFinder& finder);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // One frame: gathers the player's speed and distance, then applies them.
  bool Update(float dt);
  // Applies one frame's motion (the offset runs from the listener to the
  // owner) to the four parameters.
  void Apply(float speed, const oVector4& offset, float dt);

  const AudioEmitterHandle& Event() const { return event_; }
  const AudioEmitterHandle& Parameter(uint32_t index) const { return parameters_[index < 4 ? index : 3]; }
  float StoredTimeToReach() const { return previousTime_; }

 private:
  static const UpdatePassInvoker& PassKey();
  const ApproachEmitterData* Desc() const;

  SubscriberSlot slot_;
  InterfaceRef<IAudioService> audio_;
  InterfaceRef<IPlayerService> players_;
  InterfaceRef<IAudioEmitterManager> emitters_;
  InterfaceRef<ILocation> location_;
  GameObjectHandle owner_;
  GameObjectHandle character_;
  float speed_ = 0.0f;
  oVector4 offset_ = oVector4::Zero();
  float previousTime_ = 0.0f;
  AudioEmitterHandle event_;
  AudioEmitterHandle parameters_[4];
};
