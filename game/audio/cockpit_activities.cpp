/*
 * Turns the ship's docking and status state into cockpit sounds while an activity runs, and holds
 * a second small activity that reports a headlook target. Start builds the event and RTPC handles
 * from the activity's parameter words and subscribes to the frame update. Each frame, Update
 * compares the ship's state with flags that remember what was last started, so an event fires on a
 * change and not in every frame. Stop unsubscribes before it destroys the handles. The interface
 * pointers are looked up once in the constructor and may be null, which is why the frame code
 * tests them.
 */
#include "game/audio/cockpit_activities.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_status_entries.h"

AudioHeadlookTarget::AudioHeadlookTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      data_(owner != nullptr ? owner->LookupInterface<IAudioConditionData>() : nullptr) {}

void AudioHeadlookTarget::Start() {
  if (data_ != nullptr) data_->SetCurrentHeadlookTarget(static_cast<int32_t>(Param(1)));
}

void AudioHeadlookTarget::Stop() {
  // Writes 0 without a look at the current value, so a target that another activity has set
  // meanwhile is cleared too.
  if (data_ != nullptr) data_->SetCurrentHeadlookTarget(0);
}

namespace {

// Creation flags of the description's events: {approach, square cues,
// computer events} with the flag word set and without it.
struct DockingFlags {
  uint32_t approach, square, computer;
};
// The two sets differ by the bit 0x10 alone: 4 and 0x14, 0 and 0x10, 6 and 0x16.
constexpr DockingFlags kFlagsSet = {4, 0, 6};
constexpr DockingFlags kFlagsClear = {0x14, 0x10, 0x16};
constexpr uint32_t kStatusEventFlags = 0x14;

// Percentage from 0 to 100: 30 of 120 gives 25 and 150 of 100 gives 100. Entry 2 needs a positive
// maximum, the others a positive value, so for them a maximum of 0 divides to infinity and ends up
// as 100. The negated comparisons send a NaN to 0 as well.
float StatusPercent(uint32_t entry, float value, float maximum) {
  if (entry == 2 ? !(maximum > 0.0f) : !(value > 0.0f)) return 0.0f;
  const float percent = value / maximum * 100.0f;
  if (!(percent > 0.0f)) return 0.0f;  // also a NaN
  return std::min(percent, 100.0f);
}

}  // namespace

const UpdatePassInvoker& AudioDockingAssist::PassKey() {
  static const UpdatePass<AudioDockingAssist, &AudioDockingAssist::slot_, float, &AudioDockingAssist::Update> key;
  return key;
}

AudioDockingAssist::AudioDockingAssist(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  conditions_ = owner->LookupInterface<IAudioConditionManager>();
  audio_ = owner->LookupInterface<IAudioService>();
  docking_ = owner->LookupInterface<IShipDocking>();
  status_ = owner->LookupInterface<IShipStatusEntries>();
  emitters_ = owner->LookupInterface<IAudioEmitterManager>();
}

AudioDockingAssist::~AudioDockingAssist() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // The condition is taken in Start and outlives Stop, so it is given back here.
  ReplaceHeldCondition(dockingCondition_, nullptr);
}

// Never null, so a missing name becomes an empty string and not a null pointer for oStringA.
const char* AudioDockingAssist::Text(uint32_t word) const {
  const char* text = DataText(Param(word));
  return text != nullptr ? text : "";
}

bool AudioDockingAssist::IsReadyToStart(ReadinessReporter& reporter) {
  if (emitters_ == nullptr) return ReportText::AppendNamed(reporter, IAudioEmitterManager::kInterfaceName, nullptr);
  return emitters_->IsReady(reporter);
}

void AudioDockingAssist::Start() {
  const DockingFlags& flags = Param(14) != 0 ? kFlagsSet : kFlagsClear;
  CountedPtr<AudioEmitter> main =
      emitters_ != nullptr ? emitters_->FindEmitter(kEmitterName) : CountedPtr<AudioEmitter>();
  auto event = [&](uint32_t word, uint32_t eventFlags) {
    return AudioEmitter::CreateEvent(main.Get(), oStringA(Text(word)), eventFlags);
  };
  auto rtpc = [&](uint32_t word) {
    AudioRtpcDesc desc;
    desc.name = oStringA(Text(word));
    return AudioEmitter::CreateRtpc(main.Get(), desc);
  };
  events_[kApproach] = event(1, flags.approach);
  events_[kInside] = event(2, flags.square);
  events_[kOutside] = event(3, flags.square);
  rtpcs_[kPadOffset] = rtpc(4);
  events_[kEngaged1] = event(5, flags.computer);
  events_[kEngaged2] = event(6, flags.computer);
  AudioRtpcDesc distance;
  distance.name = oStringA(Text(7));
  distance.flags = AudioEmitterRtpc::kClamp;
  distance.minimum = 0.0f;
  distance.maximum = ParamFloat(8);
  rtpcs_[kPadDistance] = AudioEmitter::CreateRtpc(main.Get(), distance);
  events_[kStateLoop] = event(9, flags.computer);
  rtpcs_[kPadNumber] = rtpc(10);
  events_[kThreshold] = event(11, flags.computer);
  // Replacing lets go of the condition of an earlier Start. Without a manager it is null, and
  // UpdateComputer then treats the computer as not in use.
  ReplaceHeldCondition(dockingCondition_, conditions_ != nullptr ? conditions_->GetCondition(kConditionText) : nullptr);
  // The status record's first entry serves status entry 2, its last entry 0.
  if (const uint32_t* record = DataTable<uint32_t>(Param(15), 9)) {
    // Nine words make three rows of emitter, event and RTPC name: row 0 (words 0 to 2) fills entry
    // 2 and row 2 (words 6 to 8) fills entry 0.
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t* names = record + i * 3;
      const char* emitterName = DataText(names[0]);
      CountedPtr<AudioEmitter> emitter = emitters_ != nullptr && emitterName != nullptr
                                             ? emitters_->FindEmitter(emitterName)
                                             : CountedPtr<AudioEmitter>();
      const char* eventName = DataText(names[1]);
      const char* rtpcName = DataText(names[2]);
      const uint32_t entry = 2 - i;
      statusEvents_[entry] =
          AudioEmitter::CreateEvent(emitter.Get(), oStringA(eventName != nullptr ? eventName : ""), kStatusEventFlags);
      AudioRtpcDesc desc;
      desc.name = oStringA(rtpcName != nullptr ? rtpcName : "");
      statusRtpcs_[entry] = AudioEmitter::CreateRtpc(emitter.Get(), desc);
    }
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

bool AudioDockingAssist::Update(float dt) {
  (void)dt;
  UpdateApproach();
  UpdateComputer();
  UpdateStatus();
  return false;
}

void AudioDockingAssist::UpdateApproach() {
  const int32_t state = docking_ != nullptr ? docking_->GetDockingState() : 0;
  const int32_t clearance = docking_ != nullptr ? docking_->GetDockingMode() : 0;
  // Without a docking interface the clearance reads 0, so docking_ is not null inside this branch.
  // With clearance 2 the loop plays at state 4, stops at 5 to 8 and plays again at 9.
  if (clearance == 2 && (state < 5 || state > 8)) {
    if (!approachPlaying_) {
      events_[kApproach].StartEvent();
      approachPlaying_ = true;
    }
    float offset[3];
    docking_->GetPadPosition(offset);
    const float length = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
    // Leaves before the RTPC and the cues, but after the loop has been started.
    if (!std::isfinite(length)) return;
    rtpcs_[kPadOffset].SetRtpc(length);
    // Height does not count: an offset of (4, 60, 3) is inside although its length is about 60,
    // while exactly 5 on either axis is outside.
    const bool inside = std::fabs(offset[0]) < kSquareHalf && std::fabs(offset[2]) < kSquareHalf;
    if (inside != inside_) {
      events_[inside ? kInside : kOutside].StartEvent();
      inside_ = inside;
    }
  } else if (approachPlaying_) {
    events_[kApproach].StopEvent();
    approachPlaying_ = false;
  }
}

void AudioDockingAssist::UpdateComputer() {
  const bool inUse = dockingCondition_ != nullptr && dockingCondition_->Evaluate();
  if (inUse != computerInUse_) {
    if (inUse) {
      events_[kEngaged1].StartEvent();
      events_[kEngaged2].StartEvent();
      // Remembered along with the send, so the comparison further down sends the number again only
      // when the pad changes during the run.
      lastPadNumber_ = docking_ != nullptr ? docking_->GetAssignedPadIndex() : 0;
      rtpcs_[kPadNumber].SetRtpc(static_cast<float>(lastPadNumber_));
    } else {
      events_[kEngaged1].StopEvent();
      events_[kEngaged2].StopEvent();
      // The cleared loop and the force field's cue belong to the computer's
      // run: they end with it (nothing would stop them while it is off).
      if (stateLoopPlaying_) events_[kStateLoop].StopEvent();
      if (thresholdPlaying_) events_[kThreshold].StopEvent();
      stateLoopPlaying_ = false;
      thresholdPlaying_ = false;
    }
    computerInUse_ = inUse;
  }
  if (!computerInUse_) return;
  float distance = 0.0f;
  if (ILaunchPad* pad = docking_ != nullptr ? docking_->GetPad() : nullptr) {
    const oVector4 player = conditions_ != nullptr ? conditions_->GetPlayerPosition() : oVector4::Zero();
    distance = Length3f(pad->GetLandingPointWorld().Row(3) - player);
  }
  if (std::isfinite(distance)) rtpcs_[kPadDistance].SetRtpc(distance);
  if (docking_ != nullptr) {
    const uint8_t pad = docking_->GetAssignedPadIndex();
    if (pad != lastPadNumber_) {
      rtpcs_[kPadNumber].SetRtpc(static_cast<float>(pad));
      lastPadNumber_ = pad;
    }
  }
  const bool cleared = docking_ != nullptr && docking_->GetDockingMode() == 2;
  if (cleared != stateLoopPlaying_) {
    if (cleared) {
      events_[kStateLoop].StartEvent();
    } else {
      events_[kStateLoop].StopEvent();
    }
    stateLoopPlaying_ = cleared;
  }
  // Without a condition manager the distance is huge but finite, so it passes the finite test
  // below instead of leaving the cue as it was.
  const float field = conditions_ != nullptr ? conditions_->NearestForceFieldDistance().x() : 3.4028235e38f;
  if (!std::isfinite(field)) return;
  if (audio_ != nullptr) audio_->SetGlobalRtpc(Text(12), field);
  // The bound is inclusive and has no margin: with word 13 at 50 the cue plays at 50 and stops at
  // 50.1.
  if (field <= ParamFloat(13)) {
    if (!thresholdPlaying_) {
      events_[kThreshold].StartEvent();
      thresholdPlaying_ = true;
    }
  } else if (thresholdPlaying_) {
    events_[kThreshold].StopEvent();
    thresholdPlaying_ = false;
  }
}

void AudioDockingAssist::UpdateStatus() {
  if (status_ == nullptr) return;
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t entry = 2 - k;
    // A count of 1 is treated like an inactive entry.
    const bool active = status_->IsActive(entry) && status_->GetCount(entry) >= 2;
    if (active != statusActive_[entry]) {
      if (active) {
        statusEvents_[entry].StartEvent();
      } else {
        statusEvents_[entry].StopEvent();
        // Reset by hand, because the percentage is only sent while the entry is active and would
        // otherwise keep its last value.
        statusRtpcs_[entry].SetRtpc(0.0f);
      }
      statusActive_[entry] = active;
    }
    if (active) statusRtpcs_[entry].SetRtpc(StatusPercent(entry, status_->GetValue(entry), status_->GetMaximum(entry)));
  }
}

void AudioDockingAssist::Stop() {
  // Unsubscribed first, so that no frame runs on handles that are already destroyed.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  DestroyEntries();
}

void AudioDockingAssist::DestroyEntries() {
  for (AudioEmitterHandle& event : events_) event.DestroyEvent();
  for (AudioEmitterHandle& rtpc : rtpcs_) rtpc.DestroyRtpc();
  for (AudioEmitterHandle& event : statusEvents_) event.DestroyEvent();
  for (AudioEmitterHandle& rtpc : statusRtpcs_) rtpc.DestroyRtpc();
}
