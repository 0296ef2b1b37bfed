// Small audio activities of the player's cockpit.
//
// AudioDockingAssist voices the approach to a landing pad and the docking
// computer: an approach loop while the ship is cleared to land, cues as the
// ship enters and leaves the 5 m square over the pad centre, pad-offset,
// pad-distance and pad-number RTPCs, the docking computer's loops with a cue
// near the nearest force field, and three status sounds with percentage
// RTPCs. A pad offset, pad distance or force-field distance that is not a
// finite number changes nothing (neither its RTPC nor the cues it decides).
//
// AudioHeadlookTarget tells the audio condition context which cockpit
// target the pilot looks at while the activity runs (its word 1), and 0
// once it stops.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/audio/audio_emitter.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class AudioCondition;
class IAudioConditionData;
class IAudioConditionManager;
class IAudioEmitterManager;
class IAudioService;
class IShipDocking;
class IShipStatusEntries;

class AudioDockingAssist final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioDockingAssist";
  static constexpr uint32_t kClassKey = 0xCD18D6ADu;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kEmitterName = "MainData";
  static constexpr const char* kConditionText = "PlayerUsingDockingComputer";
  // Half the side of the square over the pad centre (strict bound).
  static constexpr float kSquareHalf = 5.0f;

  AudioDockingAssist(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioDockingAssist() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  float GetFloat() const override { return 0.0f; }
  // One frame; false: it stays subscribed.
  bool Update(float dt);

  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }
  enum Entry { kApproach, kInside, kOutside, kEngaged1, kEngaged2, kStateLoop, kThreshold, kEventCount };
  enum Rtpc { kPadOffset, kPadDistance, kPadNumber, kRtpcCount };
  const AudioEmitterHandle& Event(Entry e) const { return events_[e]; }
  const AudioEmitterHandle& RtpcEntry(Rtpc r) const { return rtpcs_[r]; }
  const AudioEmitterHandle& StatusEvent(uint32_t entry) const { return statusEvents_[entry]; }
  const AudioEmitterHandle& StatusRtpc(uint32_t entry) const { return statusRtpcs_[entry]; }

 private:
  static const UpdatePassInvoker& PassKey();
  const char* Text(uint32_t word) const;
  void UpdateApproach();
  void UpdateComputer();
  void UpdateStatus();
  void DestroyEntries();

  SubscriberSlot slot_;
  IAudioConditionManager* conditions_ = nullptr;
  IAudioService* audio_ = nullptr;
  IShipDocking* docking_ = nullptr;
  IShipStatusEntries* status_ = nullptr;
  IAudioEmitterManager* emitters_ = nullptr;
  AudioCondition* dockingCondition_ = nullptr;
  AudioEmitterHandle events_[kEventCount];
  AudioEmitterHandle rtpcs_[kRtpcCount];
  // Indexed by status entry (0 to 2).
  AudioEmitterHandle statusEvents_[3];
  AudioEmitterHandle statusRtpcs_[3];
  bool approachPlaying_ = false;
  bool inside_ = false;
  bool computerInUse_ = false;
  bool stateLoopPlaying_ = false;
  bool thresholdPlaying_ = false;
  bool statusActive_[3] = {};
  uint8_t lastPadNumber_ = 0;
};

class AudioHeadlookTarget final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioHeadlookTarget";
  static constexpr uint32_t kClassKey = 0x2193D9A5u;
  static constexpr uint32_t kPoolBlock = 1;

  AudioHeadlookTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

 private:
  IAudioConditionData* data_;
};
