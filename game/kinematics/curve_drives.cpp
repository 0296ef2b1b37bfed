/*
 * Runs three activities that write a driven parameter over time: a single curve between two
 * values, a follower of another parameter, and a chain of curve segments. Start resolves the
 * driven parameter and subscribes a drive step, which computes and writes the value, and a sound
 * step, which passes progress to the sound. The two curve activities first read the parameter's
 * present value and invert their curve, so that they carry on from there instead of jumping back.
 * Stop and the destructors both unsubscribe, and the sound is configured and given its first
 * record before it is played.
 */
#include "game/kinematics/curve_drives.h"

#include <bit>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_audio_events.h"
#include "game/interfaces/kinematic_rig.h"

// Each alias ties one slot member to the step method called for it with the time step. Drive and
// sound have separate slots, so an activity can sit in both hubs at once.
struct CurveDrivePasses {
  using Drive =
      UpdatePass<DriveKinematicCurve, &DriveKinematicCurve::driveSlot_, const float&, &DriveKinematicCurve::DriveStep>;
  using Sound =
      UpdatePass<DriveKinematicCurve, &DriveKinematicCurve::soundSlot_, const float&, &DriveKinematicCurve::SoundStep>;
  using Follow = UpdatePass<GenericParamDriveKinematicActivity, &GenericParamDriveKinematicActivity::driveSlot_,
                            const float&, &GenericParamDriveKinematicActivity::DriveStep>;
  using FollowSound = UpdatePass<GenericParamDriveKinematicActivity, &GenericParamDriveKinematicActivity::soundSlot_,
                                 const float&, &GenericParamDriveKinematicActivity::SoundStep>;
  using Chain = UpdatePass<DriveKinematicCurveMultiple, &DriveKinematicCurveMultiple::driveSlot_, const float&,
                           &DriveKinematicCurveMultiple::DriveStep>;
  using ChainSound = UpdatePass<DriveKinematicCurveMultiple, &DriveKinematicCurveMultiple::soundSlot_, const float&,
                                &DriveKinematicCurveMultiple::SoundStep>;
};

namespace {

// One constant pass object serves all instances of its class, and Subscribe and Unsubscribe are
// given the same one.
const CurveDrivePasses::Drive kCurveDrivePass;
const CurveDrivePasses::Sound kCurveSoundPass;
const CurveDrivePasses::Follow kFollowPass;
const CurveDrivePasses::FollowSound kFollowSoundPass;
const CurveDrivePasses::Chain kChainPass;
const CurveDrivePasses::ChainSound kChainSoundPass;

}  // namespace

DriveKinematicCurve::DriveKinematicCurve(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : KinematicActivity(owner, block, words),
      events_(owner != nullptr ? owner->LookupInterface<IKinematicAudioEvents>() : nullptr),
      sound_(SoundOwner(owner)) {
  // Both curves are set whatever kind the data names. They share parameter 7, and only the sigmoid
  // also reads parameter 8.
  sigmoid_.Set(ParamFloat(7), ParamFloat(8));
  power_.Set(ParamFloat(7));
}

DriveKinematicCurve::~DriveKinematicCurve() {
  // Repeated from Stop, for an activity that is destroyed without having been stopped while its
  // slots are still subscribed.
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kCurveDrivePass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kCurveSoundPass);
}

bool DriveKinematicCurve::IsReadyToStart(ReadinessReporter& reporter) {
  return InputName() == nullptr || RigReady(reporter);
}

// Maps progress to the fraction of the way between the two end values. An unknown kind answers
// false and leaves *y alone, and DriveStep then writes nothing.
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
    // The fraction of the way already covered; the test above keeps a zero range out of the
    // division. Example: from 0.2 to 0.8 with the value at 0.5 gives x = 0.5, and a linear curve
    // from second 1 to second 3 resumes at second 2.
    const float x = (v - from) / (to - from);
    switch (CurveKind()) {
      case kLinear:
        elapsed_ = start + std::clamp(x, 0.0f, 1.0f) * span;
        break;
      case kSigmoid:
        // A value already close to the target goes straight to the end time, so the inverse is not
        // evaluated there.
        elapsed_ = std::fabs(to - v) > kCloseEnough ? start + sigmoid_.EvaluateInverse(x) * span : EndTime();
        break;
      // Example: with parameter 7 at ln 2 the curve is x squared, so a covered fraction of 0.25 is
      // raised to the power 0.5 and resumes at half of the span.
      case kPower:
        // The exact inverse of x^(e^k).
        elapsed_ = start + std::pow(std::clamp(x, 0.0f, 1.0f), std::exp(-ParamFloat(7))) * span;
        break;
      default:
        break;
    }
  }
  ConfigureSound(&sound_, Param(9));
  record_ = {from, to, start, EndTime(), from, start};
  sound_.UpdateRtpc(record_);
  sound_.Play();
  if (events_ != nullptr) events_->DriveStarted(InputName());
  // Subscribed last, when the sound and its record are set up, because the sound step uses both.
  SubscriberSlot::Subscribe(soundSlot_, SoundHub(), kCurveSoundPass);
}

bool DriveKinematicCurve::DriveStep(const float& dt) {
  elapsed_ += dt;
  const float start = StartTime();
  // Time before the start counts as a delay: it accumulates, but the parameter is not written.
  if (elapsed_ < start) return false;
  const float span = EndTime() - start;
  // An empty span would divide by zero, so the target is written directly, without a curve.
  if (span <= 0.0f) {
    value_ = To();
    WriteDriven(value_);
    return false;
  }
  float y = 0.0f;
  if (!Curve(std::clamp((elapsed_ - start) / span, 0.0f, 1.0f), &y)) return false;
  const float from = From(), to = To();
  const float value = from + y * (to - from);
  // Only the stored and written value is limited to -1..1; the end test below uses the unlimited
  // one. A target of 2 therefore writes 1 and still finishes when the curve gets there.
  value_ = std::clamp(value, -1.0f, 1.0f);
  WriteDriven(value_);
  if (std::fabs(to - value) >= kCloseEnough) return false;
  Finish();
  return true;
}

bool DriveKinematicCurve::SoundStep(const float&) {
  if (sound_.IsStopped()) return false;
  // Read back from the parameter instead of taken from value_, so the sound follows what the
  // parameter holds at this moment.
  record_.valueA = ReadDriven(value_);
  record_.valueB = elapsed_;
  const float rtpc = sound_.UpdateRtpc(record_);
  if (events_ != nullptr) events_->DriveValue(InputName(), rtpc);
  return false;
}

// Reached from DriveStep at the end of the curve and from Stop. Once the sound is stopped the
// whole method is skipped, the DriveFinished event included.
void DriveKinematicCurve::Finish() {
  if (sound_.IsStopped()) return;
  record_.valueA = To();
  record_.valueB = EndTime();
  sound_.UpdateRtpc(record_);
  sound_.StopEvent();
  if (events_ != nullptr) events_->DriveFinished(InputName());
}

void DriveKinematicCurve::Stop() {
  // Has to precede sound_.Stop, since Finish does nothing for a stopped sound. The driven
  // parameter keeps its last value; only the sound's record is moved to the end.
  Finish();
  sound_.Stop();
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kCurveDrivePass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kCurveSoundPass);
}

// Judged by the parameter's value and not by elapsed time, so another writer moving it away from
// the target makes the activity block again.
bool DriveKinematicCurve::IsBlocking() const { return std::fabs(To() - ReadDriven(value_)) > kCloseEnough; }

GenericParamDriveKinematicActivity::GenericParamDriveKinematicActivity(IActivityOwner* owner, const uint32_t* block,
                                                                       uint32_t words)
    : KinematicActivity(owner, block, words), sound_(SoundOwner(owner)) {}

GenericParamDriveKinematicActivity::~GenericParamDriveKinematicActivity() {
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kFollowPass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kFollowSoundPass);
}

void GenericParamDriveKinematicActivity::Start() {
  SubscriberSlot::Subscribe(driveSlot_, DriveHub(), kFollowPass);
  SubscriberSlot::Subscribe(soundSlot_, SoundHub(), kFollowSoundPass);
  ResolveDriven(ParamName(0), ParamName(1));
  // Starting from the present value lets a limited rate move on from there without a jump.
  output_ = ReadDriven(0.0f);
  const char* source = ParamName(3);
  // Parameter 4, the low end of the source range, is also the default for a source that does not
  // exist yet, and it maps to a target of 0. Without a name or a table source_ is null and
  // DriveStep does nothing.
  source_ = source != nullptr && Params() != nullptr ? Params()->GetOrInsertFloat(source, ParamFloat(4)) : nullptr;
  ConfigureSound(&sound_, Param(6));
  // The value range is 0..1, the range DriveStep's target is clamped to. The sound is not played
  // here; SoundStep does that once the output is audible.
  record_ = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  sound_.UpdateRtpc(record_);
}

bool GenericParamDriveKinematicActivity::DriveStep(const float& dt) {
  if (ParamCount() == 0 || source_ == nullptr) return false;
  const float low = ParamFloat(4), high = ParamFloat(5), rate = ParamFloat(2);
  if (high == low) return false;
  // Example: a range of 10 to 20 with the source at 15 gives 0.5. A low end above the high end
  // reverses the response: 20 to 10 with the source at 12 gives 0.8. Equal ends were turned away
  // above, as they would divide by zero.
  const float target = std::clamp((*source_ - low) / (high - low), 0.0f, 1.0f);
  float change = target - output_;
  // The rate is in output units per second: 0.5 with a step of 0.1 s allows a change of 0.05. A
  // rate of zero or less means no limit, and the output jumps to the target. The step must not be
  // negative, or the clamp bounds would cross.
  if (rate > 0.0f) change = std::clamp(change, -rate * dt, rate * dt);
  output_ += change;
  WriteDriven(output_);
  // Following has no end of its own, so the answer is false on every path and the activity runs
  // until it is stopped.
  return false;
}

bool GenericParamDriveKinematicActivity::SoundStep(const float&) {
  record_.valueA = output_;
  // The value goes out before Play, so a sound that starts in this step starts with the current
  // output.
  sound_.UpdateRtpc(record_);
  if (output_ > kAudible) {
    sound_.Play();
  } else {
    sound_.StopEvent();
  }
  return false;
}

void GenericParamDriveKinematicActivity::Stop() {
  // Unsubscribing first means that no later sound step can play the sound again after it is
  // stopped.
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kFollowPass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kFollowSoundPass);
  if (output_ > kAudible) sound_.StopEvent();
  sound_.Stop();
}

DriveKinematicCurveMultiple::DriveKinematicCurveMultiple(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : KinematicActivity(owner, block, words), sound_(SoundOwner(owner)) {
  const uint32_t count = Param(4);
  // The segments, with the four words after the last one where the data
  // holds them (the last segment's curve parameters).
  const uint64_t words3 = uint64_t{count} * 3;
  // Three words make a segment. For 2 segments the longer form asks for 10 words (40 bytes), then
  // the exact one for 6 (24 bytes). The count is widened to 64 bits first, so a huge one cannot
  // wrap to a small size.
  if (count != 0) {
    if (const auto* table = static_cast<const uint32_t*>(DataRecord(Param(3), (words3 + 4) * 4, 4))) {
      words_ = table;
      wordCount_ = words3 + 4;
    } else if (const auto* exact = static_cast<const uint32_t*>(DataRecord(Param(3), words3 * 4, 4))) {
      words_ = exact;
      wordCount_ = words3;
    }
  }
  // Without a table the chain counts as empty, which the other methods handle, so none of them
  // reads a missing word.
  count_ = words_ != nullptr ? count : 0;
}

DriveKinematicCurveMultiple::~DriveKinematicCurveMultiple() {
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kChainPass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kChainSoundPass);
}

float DriveKinematicCurveMultiple::WordFloat(uint64_t i) const { return std::bit_cast<float>(Word(i)); }

bool DriveKinematicCurveMultiple::IsReadyToStart(ReadinessReporter& reporter) {
  return ParamName(0) == nullptr || RigReady(reporter);
}

BezierResponseCurve DriveKinematicCurveMultiple::SegmentBezier(uint32_t s) const {
  // Runs over the segment's own time, from 0 to Duration, and yields the parameter's value itself.
  // SegmentValue therefore returns its result without scaling it between the segment's ends.
  const BezierCurveParams params{0.0f,        SegmentFrom(s), Parameter(s, 0), Parameter(s, 1),
                                 Duration(s), End(s),         Parameter(s, 2), Parameter(s, 3)};
  return BezierResponseCurve(&params);
}

bool DriveKinematicCurveMultiple::SegmentValue(uint32_t s, float t, float* value) const {
  const float d = Duration(s), f = SegmentFrom(s), e = End(s);
  // t counts from the start of the segment. A segment without duration is at its end at once,
  // which also avoids the division by zero. Example: from 0.2 to 0.6 over 2 s, a linear segment at
  // t = 1 gives p = 0.5 and the value 0.4.
  const float p = d > 0.0f ? std::clamp(t / d, 0.0f, 1.0f) : 1.0f;
  float y = 0.0f;
  switch (Kind(s)) {
    case DriveKinematicCurve::kLinear:
      y = p;
      break;
    case DriveKinematicCurve::kSigmoid: {
      ResponseSCurve curve;
      curve.Set(Parameter(s, 0), Parameter(s, 1));
      y = curve.Evaluate(p);
      break;
    }
    case DriveKinematicCurve::kPower: {
      ResponseExponent curve;
      curve.Set(Parameter(s, 0));
      y = curve.Apply(p);
      break;
    }
    case kBezier:
      *value = SegmentBezier(s).Evaluate(std::clamp(t, 0.0f, d));
      return true;
    default:
      return false;
  }
  *value = f + y * (e - f);
  return true;
}

void DriveKinematicCurveMultiple::Start() {
  SubscriberSlot::Subscribe(driveSlot_, DriveHub(), kChainPass);
  ResolveDriven(ParamName(0), ParamName(1));
  const float v = ReadDriven(ParamFloat(2));
  value_ = v;
  float b = ParamFloat(2);
  index_ = 0;
  segmentStart_ = 0.0f;
  // The segment that holds the value.
  if (count_ != 0) {
    const float first = End(0);
    const bool rising = b < first && v > first;
    const bool falling = b > first && v < first;
    if (rising || falling) {
      // Skips the segments whose end the value has passed, in the direction of the first one, and
      // leaves b as the start value of the segment found. Example: start 0, ends 0.3, 0.7 and 1,
      // one second each, value 0.5: segment 1 is chosen with b = 0.3 and segmentStart_ = 1, and a
      // linear curve resumes at 1.5 s. If all are passed, index_ equals count_ and the first
      // DriveStep finishes.
      do {
        segmentStart_ += Duration(index_);
        b = End(index_);
        ++index_;
      } while (index_ < count_ && (rising ? v > End(index_) : v < End(index_)));
    }
  }
  if (index_ < count_) {
    const float d = Duration(index_), e = End(index_);
    const float x = e != b ? (v - b) / (e - b) : 0.0f;
    const bool moved = std::fabs(b - v) > DriveKinematicCurve::kCloseEnough;
    switch (Kind(index_)) {
      case DriveKinematicCurve::kLinear:
        if (moved) elapsed_ = segmentStart_ + std::clamp(x, 0.0f, 1.0f) * d;
        break;
      case DriveKinematicCurve::kSigmoid:
        if (moved && std::fabs(e - v) > DriveKinematicCurve::kCloseEnough) {
          ResponseSCurve curve;
          curve.Set(Parameter(index_, 0), Parameter(index_, 1));
          elapsed_ = segmentStart_ + curve.EvaluateInverse(x) * d;
        } else if (std::fabs(e - v) <= DriveKinematicCurve::kCloseEnough) {
          elapsed_ = segmentStart_ + d;
        }
        break;
      case DriveKinematicCurve::kPower:
        // The exact inverse of x^(e^k).
        if (moved) elapsed_ = segmentStart_ + std::pow(std::clamp(x, 0.0f, 1.0f), std::exp(-Parameter(index_, 0))) * d;
        break;
      case kBezier:
        if (moved) {
          float t = 0.0f;
          // Unlike the other kinds, this inverse takes the value v and not the fraction x, and it
          // yields a time within the segment. If it fails, elapsed_ is not changed.
          if (SegmentBezier(index_).EvaluateInverse(v, &t)) elapsed_ = segmentStart_ + t;
        }
        break;
      default:
        break;
    }
  }
  // The sound's range covers the start value and the end of every segment, and total_ is the
  // length of the whole chain.
  low_ = high_ = ParamFloat(2);
  total_ = 0.0f;
  for (uint32_t i = 0; i < count_; ++i) {
    low_ = std::min(low_, End(i));
    high_ = std::max(high_, End(i));
    total_ += Duration(i);
  }
  const float first = count_ != 0 ? Duration(0) : 0.0f;
  ConfigureSound(&sound_, Param(5));
  record_ = {low_, high_, first, total_, low_, first};
  sound_.UpdateRtpc(record_);
  sound_.Play();
  SubscriberSlot::Subscribe(soundSlot_, SoundHub(), kChainSoundPass);
}

void DriveKinematicCurveMultiple::EndSound() {
  record_.valueA = high_;
  record_.valueB = total_;
  sound_.UpdateRtpc(record_);
  sound_.StopEvent();
}

bool DriveKinematicCurveMultiple::DriveStep(const float& dt) {
  // Reached in the step after the last segment has ended, or in the first step for an empty chain.
  if (index_ >= count_) {
    EndSound();
    return true;
  }
  elapsed_ += dt;
  float value = 0.0f;
  if (!SegmentValue(index_, elapsed_ - segmentStart_, &value)) return false;
  value_ = value;
  WriteDriven(value);
  // The segment ends when its value arrives, and segmentStart_ moves by the nominal duration, so
  // surplus time carries over: leaving a 1 s segment at 1.1 s puts the next step of 0.1 s at t =
  // 0.2. At most one segment is left per step. A slightly early arrival gives a negative t, which
  // SegmentValue clamps to 0.
  if (std::fabs(End(index_) - value) < DriveKinematicCurve::kCloseEnough) {
    segmentStart_ += Duration(index_);
    ++index_;
  }
  return false;
}

bool DriveKinematicCurveMultiple::SoundStep(const float&) {
  record_.valueA = ReadDriven(value_);
  record_.valueB = elapsed_;
  sound_.UpdateRtpc(record_);
  return false;
}

void DriveKinematicCurveMultiple::Stop() {
  SubscriberSlot::Unsubscribe(driveSlot_, DriveHub(), kChainPass);
  SubscriberSlot::Unsubscribe(soundSlot_, SoundHub(), kChainSoundPass);
  EndSound();
  sound_.Stop();
}

bool DriveKinematicCurveMultiple::IsBlocking() const {
  if (count_ == 0) return false;
  // Any segment before the last one blocks whatever the value is. With 3 segments, indices 0 and 1
  // block, while 2 and 3 are decided by how close the parameter is to the final end value.
  if (index_ + 1 < count_) return true;
  return std::fabs(End(count_ - 1) - ReadDriven(value_)) > DriveKinematicCurve::kCloseEnough;
}
