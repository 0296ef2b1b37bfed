#include "game/kinematics/bezier_playback.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_rig.h"

struct BezierPlaybackPasses {
  using Step = UpdatePass<KinematicBezierCurveMultiple, &KinematicBezierCurveMultiple::slot_, const float&,
                          &KinematicBezierCurveMultiple::Step>;
};

namespace {

const BezierPlaybackPasses::Step kBezierPlaybackPass;

}  // namespace

float KinematicBezierCurveMultiple::Channel::Current() const {
  if (input != nullptr) return *input;
  if (param != nullptr) return *param;
  return 0.0f;
}

void KinematicBezierCurveMultiple::Channel::SetSegment(uint32_t s) {
  segment = s;
  if (keyCount < 2 || s + 1 >= keyCount) return;
  const Key& a = keys[s];
  const Key& b = keys[s + 1];
  const BezierCurveParams params{a.time, a.value, a.outSlope, a.outLength, b.time, b.value, b.inSlope, b.inLength};
  curve.Set(&params);
}

KinematicBezierCurveMultiple::KinematicBezierCurveMultiple(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : KinematicActivity(owner, block, words), sound_(SoundOwner(owner)) {
  const ChannelRecord* records = DataTable<ChannelRecord>(Param(0), Param(1));
  if (records != nullptr) {
    channels_.resize(Param(1));
    for (uint32_t i = 0; i < Param(1); ++i) {
      Channel& c = channels_[i];
      c.inputName = DataText(records[i].input);
      c.keys = DataTable<Key>(records[i].keys, records[i].keyCount);
      c.keyCount = c.keys != nullptr ? records[i].keyCount : 0;
    }
  }
  blending_ = ParamFloat(7) > 0.0f;
  SubscriberSlot::MoveToList(slot_, DriveHub(), kBezierPlaybackPass, kListId);
}

KinematicBezierCurveMultiple::~KinematicBezierCurveMultiple() {
  SubscriberSlot::Unsubscribe(slot_, DriveHub(), kBezierPlaybackPass);
}

bool KinematicBezierCurveMultiple::IsReadyToStart(ReadinessReporter& reporter) {
  for (const Channel& c : channels_) {
    if (c.inputName != nullptr) return RigReady(reporter);
  }
  return true;
}

void KinematicBezierCurveMultiple::SynchronisePlayTime(Channel& master) {
  if (master.keyCount < 2) return;
  float v = master.Current();
  const uint32_t pairs = master.keyCount - 1;
  for (uint32_t i = 0; i < pairs; ++i) {
    master.SetSegment(i);
    float x = 0.0f;
    if (master.curve.EvaluateInverse(v, &x)) {
      playTime_ = x;
      return;
    }
  }
  uint32_t highest = 0, lowest = 0;
  for (uint32_t i = 1; i < pairs; ++i) {
    if (master.keys[i].value > master.keys[highest].value) highest = i;
    if (master.keys[i].value < master.keys[lowest].value) lowest = i;
  }
  uint32_t pair = 0;
  if (std::fabs(master.keys[highest].value - v) < kSnap) {
    pair = highest;
    v = master.keys[highest].value;
  } else if (std::fabs(v - master.keys[lowest].value) < kSnap) {
    pair = lowest;
    v = master.keys[lowest].value;
  }
  master.SetSegment(pair);
  float x = 0.0f;
  if (master.curve.EvaluateInverse(v, &x)) playTime_ = x;
}

void KinematicBezierCurveMultiple::Start() {
  const ChannelRecord* records = DataTable<ChannelRecord>(Param(0), Param(1));
  Channel* master = nullptr;
  uint32_t unresolved = 0;
  for (uint32_t i = 0; i < channels_.size(); ++i) {
    Channel& c = channels_[i];
    const char* paramName = DataText(records[i].param);
    c.input = c.inputName != nullptr && Rig() != nullptr ? Rig()->GetInput(c.inputName, false) : nullptr;
    c.param = paramName != nullptr && Params() != nullptr ? Params()->GetOrInsertFloat(paramName, 0.0f) : nullptr;
    c.resolved = c.input != nullptr || c.param != nullptr;
    c.ended = false;
    c.SetSegment(0);
    if (!c.resolved) {
      ++unresolved;
    } else if (master == nullptr && records[i].master == 1) {
      master = &c;
    }
  }
  active_ = static_cast<uint32_t>(channels_.size()) - unresolved;
  if (master == nullptr && !channels_.empty()) master = &channels_[0];
  playTime_ = 0.0f;
  if (master != nullptr) SynchronisePlayTime(*master);
  duration_ = 0.0f;
  for (Channel& c : channels_) {
    if (!c.resolved) continue;
    c.startValue = c.Current();
    if (c.keyCount == 0) {
      c.targetValue = c.startValue;
      continue;
    }
    while (c.segment + 2 < c.keyCount && playTime_ > c.keys[c.segment + 1].time) c.SetSegment(c.segment + 1);
    if (c.keyCount < 2 || playTime_ > c.Last().time) {
      c.targetValue = c.Last().value;
    } else {
      c.targetValue = c.curve.Evaluate(playTime_);
    }
    duration_ = std::max(duration_, c.Last().time);
  }
  sound_.BindServices(OwnerServices());
  if (Param(3) != 0) sound_.Start(records, Param(1), DataTable<DrivenAudioCurveDesc>(Param(2), Param(3)), Param(3));
  const char* rateName = ParamName(4);
  const char* positionName = ParamName(5);
  rate_ = rateName != nullptr && Params() != nullptr ? Params()->GetOrInsertFloat(rateName, 0.0f) : nullptr;
  position_ = positionName != nullptr && Params() != nullptr ? Params()->GetOrInsertFloat(positionName, 0.0f) : nullptr;
  loop_ = Param(6) != 0;
  blendElapsed_ = 0.0f;
  SubscriberSlot::Subscribe(slot_, DriveHub(), kBezierPlaybackPass);
}

void KinematicBezierCurveMultiple::Write(Channel& c, float value) {
  if (c.input != nullptr) {
    *c.input = value;
    sound_.SetParameter(c.inputName, value);
  }
  if (c.param != nullptr) *c.param = value;
}

bool KinematicBezierCurveMultiple::Step(const float& dt) {
  if (blending_) {
    Blend(dt);
    return false;
  }
  return Play(dt);
}

void KinematicBezierCurveMultiple::Blend(float dt) {
  const float blendTime = ParamFloat(7);
  blendElapsed_ += dt;
  if (blendElapsed_ >= blendTime) {
    blending_ = false;
    return;
  }
  const float a = std::clamp(blendElapsed_ / blendTime, 0.0f, 1.0f);
  for (Channel& c : channels_) {
    if (!c.resolved) continue;
    const float value = (1.0f - a) * c.startValue + a * c.targetValue;
    if (c.input != nullptr) {
      *c.input = value;
      sound_.SetParameter(c.inputName, value);
    } else {
      *c.param = value;
    }
  }
}

bool KinematicBezierCurveMultiple::Play(float dt) {
  if (position_ != nullptr) {
    playTime_ = duration_ * std::clamp(*position_, 0.0f, 1.0f);
  } else {
    playTime_ += dt * (rate_ != nullptr ? *rate_ : 1.0f);
  }
  if (loop_ && active_ == 0) {
    playTime_ = 0.0f;
    for (Channel& c : channels_) {
      if (!c.resolved) continue;
      c.ended = false;
      ++active_;
    }
  }
  for (Channel& c : channels_) {
    if (!c.resolved || c.ended) continue;
    if (c.keyCount == 0) {
      // Nothing to play: it ends at once.
      c.ended = true;
      --active_;
      continue;
    }
    if (c.segment == 0 && playTime_ < c.keys[0].time) continue;
    const uint32_t lastPair = c.keyCount >= 2 ? c.keyCount - 2 : 0;
    while (c.segment < lastPair && playTime_ > c.keys[c.segment + 1].time) c.SetSegment(c.segment + 1);
    while (c.segment > 0 && playTime_ < c.keys[c.segment].time) c.SetSegment(c.segment - 1);
    if (playTime_ >= c.Last().time) {
      if (position_ == nullptr) {
        c.ended = true;
        --active_;
      }
      Write(c, c.Last().value);
      continue;
    }
    Write(c, c.curve.Evaluate(playTime_));
  }
  return !loop_ && active_ == 0;
}

float KinematicBezierCurveMultiple::GetFloat() const {
  if (!IsBlocking()) return 0.0f;
  bool any = false;
  float remaining = 0.0f;
  for (const Channel& c : channels_) {
    if (!c.resolved || c.ended || c.keyCount == 0) continue;
    const float left = c.Last().time - playTime_;
    remaining = any ? std::max(remaining, left) : left;
    any = true;
  }
  return remaining;
}

void KinematicBezierCurveMultiple::Stop() {
  SubscriberSlot::Unsubscribe(slot_, DriveHub(), kBezierPlaybackPass);
  sound_.Stop();
}
