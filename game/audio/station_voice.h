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
// Parameter words: AudioStationVoice 1 the StationVoiceData record;
// AudioOutpostReporter 1 emitter, 2 parameter, 3 count radius (float,
// metres), 4 inside radius (float, metres).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "game/audio/audio_emitter.h"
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
