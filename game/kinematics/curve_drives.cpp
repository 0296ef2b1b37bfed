#include "game/kinematics/curve_drives.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_audio_events.h"
#include "game/interfaces/kinematic_rig.h"

struct CurveDrivePasses {
  using Drive =
      UpdatePass<DriveKinematicCurve, &DriveKinematicCurve::driveSlot_, const float&, &DriveKinematicCurve::DriveStep>;
  using Sound =
      UpdatePass<DriveKinematicCurve, &DriveKinematicCurve::soundSlot_, const float&, &DriveKinematicCurve::SoundStep>;
  using Follow = UpdatePass<GenericParamDriveKinematicActivity, &GenericParamDriveKinematicActivity::driveSlot_,
                            const float&, &GenericParamDriveKinematicActivity::DriveStep>;
  using FollowSound = UpdatePass<GenericParamDriveKinematicActivity, &GenericParamDriveKinematicActivity::soundSlot_,
                                 const float&, &GenericParamDriveKinematicActivity::SoundStep>;
};

namespace {

const CurveDrivePasses::Drive kCurveDrivePass;
const CurveDrivePasses::Sound kCurveSoundPass;
const CurveDrivePasses::Follow kFollowPass;
const CurveDrivePasses::FollowSound kFollowSoundPass;

}  // namespace

DriveKinematicCurve::DriveKinematicCurve(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : KinematicActivity(owner, block, words),
      events_(owner != nullptr ? owner->LookupInterface<IKinematicAudioEvents>() : nullptr) {
  sigmoid_.Set(ParamFloat(7), ParamFloat(8));
  power_.Set(ParamFloat(7));
}

DriveKinematicCurve::~DriveKinematicCurve() {
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kCurveDrivePass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kCurveSoundPass);
}

bool DriveKinematicCurve::IsReadyToStart(ReadinessReporter& reporter) {
  return InputName() == nullptr || RigReady(reporter);
}

bool DriveKinematicCurve::Curve(float p, float* y) const {
  switch (CurveKind()) {
    case kLinear:
      *y = std::clamp(p, 0.0f, 1.0f);
      return true;
    case kSigmoid:
      *y = sigmoid_.Evaluate(p);
      return true;
    case kPower:
      *y = power_.Apply(p);
      return true;
    default:
      return false;
  }
}

void DriveKinematicCurve::Start() {
  SubscriberSlot::Subscribe(driveSlot_, DriveHub(), kCurveDrivePass);
  ResolveDriven(InputName(), ParamName(1));
  const float from = From(), to = To(), start = StartTime();
  const float v = ReadDriven(from);
  const float span = EndTime() - start;
  value_ = v;
  // Resume where the value stands: the time at which the curve reaches it.
  if (std::fabs(from - v) > kCloseEnough && to != from) {
    const float x = (v - from) / (to - from);
    switch (CurveKind()) {
      case kLinear:
        elapsed_ = start + std::clamp(x, 0.0f, 1.0f) * span;
        break;
      case kSigmoid:
        elapsed_ = std::fabs(to - v) > kCloseEnough ? start + sigmoid_.EvaluateInverse(x) * span : EndTime();
        break;
      case kPower:
        // The exact inverse of x^(e^k).
        elapsed_ = start + std::pow(std::clamp(x, 0.0f, 1.0f), std::exp(-ParamFloat(7))) * span;
        break;
      default:
        break;
    }
  }
  sound_.Configure(DataRecord(Param(9), 1));
  record_ = {from, to, start, EndTime(), from, start};
  sound_.UpdateRtpc(record_);
  sound_.Play();
  if (events_ != nullptr) events_->DriveStarted(InputName());
  SubscriberSlot::Subscribe(soundSlot_, SoundHub(), kCurveSoundPass);
}

bool DriveKinematicCurve::DriveStep(const float& dt) {
  elapsed_ += dt;
  const float start = StartTime();
  if (elapsed_ < start) return false;
  const float span = EndTime() - start;
  if (span <= 0.0f) {
    value_ = To();
    WriteDriven(value_);
    return false;
  }
  float y = 0.0f;
  if (!Curve(std::clamp((elapsed_ - start) / span, 0.0f, 1.0f), &y)) return false;
  const float from = From(), to = To();
  const float value = from + y * (to - from);
  value_ = std::clamp(value, -1.0f, 1.0f);
  WriteDriven(value_);
  if (std::fabs(to - value) >= kCloseEnough) return false;
  Finish();
  return true;
}

bool DriveKinematicCurve::SoundStep(const float&) {
  if (sound_.IsStopped()) return false;
  record_.value = ReadDriven(value_);
  record_.time = elapsed_;
  const float rtpc = sound_.UpdateRtpc(record_);
  if (events_ != nullptr) events_->DriveValue(InputName(), rtpc);
  return false;
}

void DriveKinematicCurve::Finish() {
  if (sound_.IsStopped()) return;
  record_.value = To();
  record_.time = EndTime();
  sound_.UpdateRtpc(record_);
  sound_.StopEvent();
  if (events_ != nullptr) events_->DriveFinished(InputName());
}

void DriveKinematicCurve::Stop() {
  Finish();
  sound_.Stop();
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kCurveDrivePass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kCurveSoundPass);
}

bool DriveKinematicCurve::IsBlocking() const { return std::fabs(To() - ReadDriven(value_)) > kCloseEnough; }

GenericParamDriveKinematicActivity::GenericParamDriveKinematicActivity(IActivityOwner* owner, const uint32_t* block,
                                                                       uint32_t words)
    : KinematicActivity(owner, block, words) {}

GenericParamDriveKinematicActivity::~GenericParamDriveKinematicActivity() {
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kFollowPass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kFollowSoundPass);
}

void GenericParamDriveKinematicActivity::Start() {
  SubscriberSlot::Subscribe(driveSlot_, DriveHub(), kFollowPass);
  SubscriberSlot::Subscribe(soundSlot_, SoundHub(), kFollowSoundPass);
  ResolveDriven(ParamName(0), ParamName(1));
  output_ = ReadDriven(0.0f);
  const char* source = ParamName(3);
  source_ = source != nullptr && Params() != nullptr ? Params()->GetOrInsertFloat(source, ParamFloat(4)) : nullptr;
  sound_.Configure(DataRecord(Param(6), 1));
  record_ = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  sound_.UpdateRtpc(record_);
}

bool GenericParamDriveKinematicActivity::DriveStep(const float& dt) {
  if (ParamCount() == 0 || source_ == nullptr) return false;
  const float low = ParamFloat(4), high = ParamFloat(5), rate = ParamFloat(2);
  if (high == low) return false;
  const float target = std::clamp((*source_ - low) / (high - low), 0.0f, 1.0f);
  float change = target - output_;
  if (rate > 0.0f) change = std::clamp(change, -rate * dt, rate * dt);
  output_ += change;
  WriteDriven(output_);
  return false;
}

bool GenericParamDriveKinematicActivity::SoundStep(const float&) {
  record_.value = output_;
  sound_.UpdateRtpc(record_);
  if (output_ > kAudible) {
    sound_.Play();
  } else {
    sound_.StopEvent();
  }
  return false;
}

void GenericParamDriveKinematicActivity::Stop() {
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kFollowPass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kFollowSoundPass);
  if (output_ > kAudible) sound_.StopEvent();
  sound_.Stop();
}
