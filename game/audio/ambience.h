// Ambient sound beds and where the player is.
//
// AudioAmbience and AudioAmbienceStation are activities that game data
// place on stations and outposts: each makes a list of events on its
// object's emitters and registers with the AudioAmbienceComponent (through
// IAudioAmbience), which starts and stops them: of all positional
// ambiences only the one whose locator is nearest the listener sounds (of
// equal distances the first in the map's order), and a location ambience
// sounds only while the player is inside a station (mode 0) or only while
// outside (mode 1). The component also keeps the sound engine's state group
// "player_location": "outside_station", "inside_station",
// "inside_docking_bay", "nearby_outpost", "inside_docking_bay_outpost",
// sent on change; deactivation logs the last one sent (level 2).
//
// Data: AudioAmbience word 0 the locator (a node of the owner's rig), 1 the
// entry count, 2 the entries {event, emitter}; AudioAmbienceStation word 0
// the mode, 1 the faction suffix (above 0: "_<faction>" on every event), 2
// the count, 3 the entries. Texts and tables are checked against the
// activity's data; an entry whose emitter the object lacks makes no event,
// and an ambience whose locator the rig lacks does not register (logged
// once).
//
// Game thread; the component runs in the frame list.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/audio_station_info.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"

class AudioCondition;
class AudioAmbienceBase;
class IAudioConditionManager;
class IAudioEmitterManager;
class IAudioService;
class IKinematicRig;
struct KinematicOutput;

class IAudioAmbience {
 public:
  static constexpr const char* kInterfaceName = "IAudioAmbience";

  // An activity already registered changes nothing.
  virtual void AddPositionalAmbience(AudioAmbienceBase* ambience, const KinematicOutput* locator) = 0;
  // Stops the events of the one now sounding.
  virtual void RemovePositionalAmbience(AudioAmbienceBase* ambience) = 0;
  // Mode 0: inside a station; 1: outside.
  virtual void AddLocationAmbience(AudioAmbienceBase* ambience, int32_t mode) = 0;
  virtual void RemoveLocationAmbience(AudioAmbienceBase* ambience) = 0;

 protected:
  ~IAudioAmbience() = default;
};

// What both activities share: the events the component starts and stops.
class AudioAmbienceBase : public Activity {
 public:
  AudioAmbienceBase(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  // Start every event (when silent) / stop them (when sounding).
  void StartEvents();
  void StopEvents();

  bool Sounding() const { return active_; }
  const std::vector<AudioEmitterHandle>& Events() const { return events_; }

 protected:
  // One {event, emitter} entry per table row on the owner's emitters; the
  // suffix (may be null) follows the event name.
  void MakeEvents(uint32_t countWord, uint32_t tableWord, uint32_t flags, const char* suffix);
  void DestroyEvents();

  IAudioAmbience* ambience_;
  IAudioEmitterManager* emitters_;
  bool registered_ = false;

 private:
  std::vector<AudioEmitterHandle> events_;
  bool active_ = false;
};

class AudioAmbience final : public AudioAmbienceBase {
 public:
  static constexpr const char* kClassName = "AudioAmbience";
  static constexpr uint32_t kClassKey = 0x5975550Bu;
  static constexpr uint32_t kPoolBlock = 16;

  AudioAmbience(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioAmbience() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  const KinematicOutput* Locator() const { return locator_; }

 private:
  IKinematicRig* rig_;
  const KinematicOutput* locator_ = nullptr;
  bool reportedMissing_ = false;
};

class AudioAmbienceStation final : public AudioAmbienceBase {
 public:
  static constexpr const char* kClassName = "AudioAmbienceStation";
  static constexpr uint32_t kClassKey = 0x3074408Du;
  static constexpr uint32_t kPoolBlock = 2;

  AudioAmbienceStation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioAmbienceStation() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  int32_t StationFaction() const { return stationFaction_; }

 private:
  IAudioStationInfo* station_;
  int32_t stationFaction_ = 0;
};

class AudioAmbienceComponent final : public ComponentBase, public IAudioAmbience {
 public:
  static constexpr const char* kClassName = "AmbienceEngine";
  static constexpr uint32_t kClassKey = 0x10CFE54Fu;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kStateGroup = "player_location";
  enum Location : int32_t {
    kUnknown = 0,
    kOutsideStation = 1,
    kInsideStation = 2,
    kInsideDockingBay = 3,
    kNearbyOutpost = 4,
    kInsideDockingBayOutpost = 5,
  };
  // The state name of a location value ("unknown" beyond the table).
  static const char* LocationName(int32_t location);

  AudioAmbienceComponent(GameObject* owner, const void* data);
  ~AudioAmbienceComponent() override;

  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // One frame.
  bool Update(float dt);

  // IAudioAmbience.
  void AddPositionalAmbience(AudioAmbienceBase* ambience, const KinematicOutput* locator) override;
  void RemovePositionalAmbience(AudioAmbienceBase* ambience) override;
  void AddLocationAmbience(AudioAmbienceBase* ambience, int32_t mode) override;
  void RemoveLocationAmbience(AudioAmbienceBase* ambience) override;

  AudioAmbienceBase* CurrentAmbience() const { return current_; }
  int32_t PlayerLocation() const { return playerLocation_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void ReleaseConditions();

  SubscriberSlot slot_;
  IAudioService* audio_ = nullptr;
  IAudioConditionManager* conditions_ = nullptr;
  oHashMap<AudioAmbienceBase*, const KinematicOutput*> positional_;
  AudioAmbienceBase* current_ = nullptr;
  oHashMap<AudioAmbienceBase*, int32_t> location_;
  AudioCondition* nearOutpost_ = nullptr;
  AudioCondition* inStation_ = nullptr;
  AudioCondition* inDockingBay_ = nullptr;
  int32_t playerLocation_ = kUnknown;
};
