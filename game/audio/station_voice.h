// The voices of stations and outposts.
//
// AudioStationVoice plays random announcements from the station's
// speakers: line groups of the data, made into events on one emitter group
// of the station under "<line>_<allegiance>", one started at random
// intervals, never from the group played last when there are several. The
// countdown waits while a line plays.
//
// AudioOutpostReporter tells the condition data whether the player's ship
// is inside the outpost's radius and sets an emitter parameter to the
// number of ships the conditions track around it.
//
// StationAudioState works the station's allegiance out once while the
// station becomes ready (from the station's faction information in the
// game, else from the system's controlling faction), reports it to the
// condition data and offers it as IAudioStationInfo. StationVoiceItemLoader
// then loads the voice item of that allegiance and holds it until the
// station shuts down.
//
// Parameter words: AudioStationVoice 1 the StationVoiceData record;
// AudioOutpostReporter 1 emitter, 2 parameter, 3 count radius (float,
// metres), 4 inside radius (float, metres).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/audio_station_info.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class IAudioConditionData;
class IAudioConditionManager;
class IAudioEmitterManager;
class IAudioStationInfo;
class ILocation;

struct StationVoiceLineGroup {
  uint32_t unread;
  uint32_t lines;  // arena slot of `count` name slots
  uint32_t count;
};
static_assert(sizeof(StationVoiceLineGroup) == 12);

struct StationVoiceData {
  float minimumInterval;
  float maximumInterval;
  uint32_t emitterGroup;  // name slot
  uint32_t groups;        // arena slot of `groupCount` StationVoiceLineGroup
  uint32_t groupCount;
};
static_assert(sizeof(StationVoiceData) == 20);

class AudioStationVoice final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioStationVoice";
  static constexpr uint32_t kClassKey = 0x3BEF4BAFu;
  static constexpr uint32_t kPoolBlock = 1;
  // The built name is posted as it stands.
  static constexpr uint32_t kLineFlags = 16;

  AudioStationVoice(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioStationVoice() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  // Leaves the frame list and destroys every line (a playing one stops).
  void Stop() override;

  // One frame; never finishes by itself.
  bool Update(float dt);

  float Countdown() const { return countdown_; }
  uint32_t LineCount() const { return total_; }
  uint32_t GroupCount() const { return static_cast<uint32_t>(groups_.size()); }
  // -1 before the first pick, and when the last pick found no line.
  int32_t CurrentGroup() const { return current_ != nullptr ? currentGroup_ : -1; }
  uint32_t LastGroup() const { return lastGroup_; }
  const AudioEmitterGroupHandle* CurrentLine() const { return current_; }
  const std::vector<std::vector<AudioEmitterGroupHandle>>& Groups() const { return groups_; }
  const oStringA& Suffix() const { return suffix_; }

 private:
  static const UpdatePassInvoker& PassKey();
  const StationVoiceData* VoiceData() const;
  void PickLine();
  float NextInterval() const;

  SubscriberSlot slot_;
  IAudioEmitterManager* emitters_;
  IAudioStationInfo* station_;
  const AudioEmitterGroupHandle* current_ = nullptr;
  int32_t currentGroup_ = -1;
  std::vector<std::vector<AudioEmitterGroupHandle>> groups_;
  uint32_t lastGroup_ = 0;
  uint32_t total_ = 0;
  float countdown_ = 0.0f;
  oStringA suffix_;
};

class AudioOutpostReporter final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioOutpostReporter";
  static constexpr uint32_t kClassKey = 0xAB1BF848u;
  static constexpr uint32_t kPoolBlock = 1;

  AudioOutpostReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioOutpostReporter() override;

  const char* TypeName() const override { return kClassName; }
  // Waits for the owner's emitters and its location.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  // Destroys the parameter and clears the inside flag.
  void Stop() override;

  bool Update(float dt);
  // One report for an outpost at `outpost` (null: its location is not
  // known).
  void Report(const oVector4* outpost);

  const AudioEmitterHandle& Parameter() const { return parameter_; }

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IAudioConditionManager* conditions_;
  IAudioConditionData* data_;
  IAudioEmitterManager* emitters_;
  const ILocation* location_;
  AudioEmitterHandle parameter_;
};

// --- StationAudioState -----------------------------------------------------------------------------

class IAudioConditionData;
class IItemDatabase;
class ILocationInformation;
class IMainGameFlow;
class IStationFactionInfo;

struct StationFactionOverride {
  uint32_t factionKey;
  int32_t allegiance;
};
static_assert(sizeof(StationFactionOverride) == 8);

struct StationGovernmentOverride {
  int32_t allegiance;
  Ptr32<const Ptr32<const char>> names;
  uint32_t count;
};
static_assert(sizeof(StationGovernmentOverride) == 12);

struct StationAudioStateData {
  uint32_t unread[2];
  Ptr32<const StationFactionOverride> factions;
  uint32_t factionCount;
  uint32_t dataValue;
  Ptr32<const StationGovernmentOverride> governments;
  uint32_t governmentCount;
  float independentThreshold;
};
static_assert(sizeof(StationAudioStateData) == 32);

// The allegiance rules over a station's data (values as AllegianceTable).
namespace StationAllegiance {

constexpr int32_t kTessary = 1;
constexpr int32_t kAnarchy = 2;
constexpr int32_t kIndependent = 4;
constexpr int32_t kUndefined = 5;

// An independent value through the government overrides (the first whose
// names hold the government, case ignored), then, still independent, 1
// when the score reaches the threshold, else 2.
int32_t FromIndependent(const StationAudioStateData& data, const oStringA& government, float score);
// The system's controlling faction: none (all ones, or all ones but bit
// 0) and a faction without an override give 2; an override's independent
// value goes on through FromIndependent.
int32_t FromSystem(const StationAudioStateData& data, uint64_t faction, const oStringA& government, float score);

}  // namespace StationAllegiance

class StationAudioState final : public ComponentBase, public IAudioStationInfo {
 public:
  static constexpr const char* kClassName = "AudioStationFaction";
  static constexpr uint32_t kClassKey = 0x0441CDBDu;
  static constexpr uint32_t kPoolBlock = 1;

  StationAudioState(GameObject* owner, const void* data);
  void BindServices(const ServiceFinder& finder);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Works the allegiance out once; in the game it waits for the station's
  // faction information.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  int32_t GetFaction() const override { return static_cast<int32_t>(value_); }
  oStringA GetAllegianceName() const override;
  uint32_t GetDataValue() const override;
  bool IsAllegianceKnown() const override { return known_; }

 private:
  const StationAudioStateData* StateData() const;
  int32_t FromStation(const StationAudioStateData& data, const IStationFactionInfo& info) const;
  int32_t FromSystem(const StationAudioStateData& data, float score) const;

  InterfaceRef<IMainGameFlow> flow_;
  InterfaceRef<IAudioConditionData> conditions_;
  InterfaceRef<IStationFactionInfo> faction_;
  InterfaceRef<ILocationInformation> location_;
  bool known_ = false;
  uint32_t value_ = 0;
};

// --- StationVoiceItemLoader ------------------------------------------------------------------------

struct StationVoiceItemData {
  uint32_t unread[2];
  Ptr32<const char> tessaryItem;  // values 1 and 4
  Ptr32<const char> anarchyItem;  // value 2
  Ptr32<const char> thirdItem;    // value 3
  Ptr32<const char> otherItem;    // every other value
};
static_assert(sizeof(StationVoiceItemData) == 24);

class StationVoiceItemLoader final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StationVoiceControl";
  static constexpr uint32_t kClassKey = 0x95DC31DEu;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kLoadingText = "station voice item loading";

  StationVoiceItemLoader(GameObject* owner, const void* data);
  void BindServices(const ServiceFinder& finder);
  // Waits for the allegiance, then for the chosen item's data.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Lets the item go.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  const oStringA& AllegianceName() const { return name_; }
  const ItemHandle& Item() const { return item_; }
  const ItemDataRef& ItemData() const { return dataRef_; }

 private:
  InterfaceRef<IItemDatabase> items_;
  InterfaceRef<IAudioStationInfo> station_;
  oStringA name_;
  ItemHandle item_;
  ItemDataRef dataRef_;
  bool chosen_ = false;
};
