/*
 * Decides when a ship may jump and carries the jump through charge, departure, arrival and
 * cooldown. Free functions work out fuel, range, geometry and effect names; the core keeps the
 * state and is stepped once a frame with a snapshot of the ship. A request is judged in the idle
 * step, charges until its conditions hold, then departs. Departing and dropping have no exit
 * inside the frame step: the caller ends them, normally through BeginArrival, whose end leads to
 * cooldown or idle. The mass-lock answer is kept between queries and shared by the denial checks
 * and the charge.
 */
#include "game/ship/flight/frame_shift_drive_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/replication/object_log.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"

namespace fsd {

std::atomic<bool> FrameShiftDriveData::gUnusableReported{false};

namespace {

// Reads one float, giving 0 when the bytes are missing, too short or not finite. memcpy is used
// because the record's address need not be aligned for a float.
float FloatAt(const uint8_t* bytes, uint32_t size, uint32_t offset) {
  if (bytes == nullptr || offset + 4 > size) return 0.0f;
  float value = 0.0f;
  std::memcpy(&value, bytes + offset, sizeof value);
  return std::isfinite(value) ? value : 0.0f;
}

bool PositiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }

const char kDisabled[] = "$INFO_frameshift_denied_disabled;";
const char kMalfunction[] = "$INFO_frameshift_denied_malfunction;";
const char kCooldown[] = "$INFO_frameshift_denied_cooldown;";
const char kMassLocked[] = "$INFO_frameshift_denied_mass;";
const char kDeployables[] = "$INFO_frameshift_denied_deployables;";
const char kClearPath[] = "$INFO_frameshift_denied_clearpath;";
const char kInsufficientFuel[] = "$INFO_frameshift_denied_insufficient_fuel;";
const char kBackOnline[] = "$INFO_frameshift_back_online;";

}  // namespace

// Every field is tested against the length separately, so a short record still yields its leading
// part. With 40 bytes the alignment cone at offset 36 is read, the announcement value at 44 stays
// 0 and the result is false. A null pointer counts as length 0.
bool FrameShiftDriveSettings::Read(const void* data, uint32_t bytes, FrameShiftDriveSettings* out) {
  *out = FrameShiftDriveSettings();
  const auto* b = static_cast<const uint8_t*>(data);
  if (b == nullptr) bytes = 0;
  if (b != nullptr && kOrderKey + 4 <= bytes) std::memcpy(&out->orderKey, b + kOrderKey, 4);
  out->cooldown = FloatAt(b, bytes, kCooldown);
  out->secondCooldown = FloatAt(b, bytes, kSecondCooldown);
  out->supercruiseChargeTime = FloatAt(b, bytes, kSupercruiseChargeTime);
  out->speedThreshold = FloatAt(b, bytes, kSpeedThreshold);
  out->alignmentConeDegrees = FloatAt(b, bytes, kAlignmentCone);
  out->announcementValue = FloatAt(b, bytes, kAnnouncementValue);
  out->cloudTint = FloatAt(b, bytes, kCloudTint);
  out->trailTint = FloatAt(b, bytes, kTrailTint);
  out->escapeRadiusFactor = FloatAt(b, bytes, kEscapeRadiusFactor);
  out->wearPerLightYear = FloatAt(b, bytes, kWearPerLightYear);
  return bytes >= kRecordBytes;
}

// These three values serve as divisors in the fuel and range formulas, so a zero would break them.
// The charge time, heat and maximum fuel are not checked.
bool FrameShiftDriveData::IsUsable() const {
  return PositiveFinite(optimalMass) && PositiveFinite(fuelMultiplier) && PositiveFinite(fuelPower);
}

bool FrameShiftDriveData::Read(const ItemHandle& item, FrameShiftDriveData* out) {
  *out = FrameShiftDriveData();
  // An empty slot is an ordinary case and returns without using up the single log report.
  if (item.IsEmpty()) return false;
  JumpRecordValues values;
  const bool present = ModuleItemRecord(item).JumpValues(&values);
  if (present) {
    out->hyperspaceChargeTime = values.chargeTime;
    out->heatPerSecond = values.heatPerSecond;
    out->optimalMass = values.optimalMass;
    out->fuelMultiplier = values.fuelMultiplier;
    out->fuelPower = values.fuelPower;
    out->maxFuelPerJump = values.maxFuel;
  }
  if (present && out->IsUsable()) return true;
  // The flag is shared by all items: only the first unusable one is named. The output is then
  // reset, so half-read values do not reach a caller that ignores the result.
  if (!gUnusableReported.exchange(true)) {
    const char* name = item.GetName().Text();
    ObjectLogFormat(1, "frame shift drive: item %s has no usable jump record; it counts as no drive",
                    name != nullptr ? name : "");
  }
  *out = FrameShiftDriveData();
  return false;
}

// Example: 10 ly at mass 200 with optimal mass 400 gives a ratio of 5; with power 2, multiplier
// 0.1 and cost 1 the fuel is 0.1 x 25 = 2.5. A result of 0 can also mean unusable data or an
// overflow.
float FuelForDistance(const FrameShiftDriveData& data, float lightYears, float totalMass, float costMultiplier) {
  if (!data.IsUsable()) return 0.0f;
  const float base = data.fuelMultiplier * std::pow(lightYears * totalMass / data.optimalMass, data.fuelPower);
  const float fuel = base * costMultiplier;
  return std::isfinite(fuel) ? fuel : 0.0f;
}

// The inverse of FuelForDistance, so the two must change together. With the same drive, 2.5 fuel
// gives 2.5 / 0.1 = 25, whose square root is 5, and 5 / (200 / 400) = 10 ly. A zero mass or cost
// makes the quotient infinite or NaN, which returns 0.
float JumpRange(const FrameShiftDriveData& data, float mass, float fuel, float capacity, float costMultiplier) {
  if (!data.IsUsable()) return 0.0f;
  const float usable = std::min(fuel, std::min(data.maxFuelPerJump, capacity));
  const float range =
      std::pow(usable / (costMultiplier * data.fuelMultiplier), 1.0f / data.fuelPower) / (mass / data.optimalMass);
  return std::isfinite(range) && range > 0.0f ? range : 0.0f;
}

bool MustEscape(double distance, double exclusionRadius, float factor) {
  return distance < static_cast<double>(factor) * exclusionRadius;
}

// w is how far along the line the body's centre lies, and vv - w * w is the squared distance from
// the centre to the line. For v = (3, 0, 10) and d = (0, 0, 1) that is 109 - 100 = 9: radius 4
// obstructs, radius 3 just misses. The line has no far end, so a body beyond the destination
// counts too.
bool JumpLineObstructed(const float v[3], const float d[3], float radius) {
  const float w = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
  const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  return vv - w * w < radius * radius && w > 0.0f;
}

bool WithinCone(const float direction[3], const float forward[3], float coneDegrees) {
  const float dot = direction[0] * forward[0] + direction[1] * forward[1] + direction[2] * forward[2];
  // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN and
  // a perfectly aligned ship would fail the test; hence the clamp.
  const float degrees = std::acos(std::clamp(dot, -1.0f, 1.0f)) * 57.29578f;
  return degrees <= coneDegrees;
}

// The height replaces y; only the sign of y is used. Ring value 100 and ship size 20 give 1.5 x
// (50 + 20) = 105. signbit also tells -0.0 from 0.0, so a point exactly on the plane still gets a
// side.
double LiftOutOfRing(double y, float shipSize, float ringValue) {
  const double height = 1.5 * (static_cast<double>(ringValue) * 0.5 + static_cast<double>(shipSize));
  return std::signbit(y) ? -height : height;
}

bool IsFollowableDestination(const BodyFrameLocation& destination) {
  return destination.bodyAddress != 0 && std::isfinite(destination.position[0]) &&
         std::isfinite(destination.position[1]) && std::isfinite(destination.position[2]);
}

const char* EffectNameForKind(int32_t kind) {
  switch (kind) {
    case kNormalToSupercruise:
    case kSupercruiseArrival:
      return "SupercruiseIntroEffect";
    case kSupercruiseDrop:
    case kNormalArrivalFromSupercruise:
      return "SupercruiseOutroEffect";
    case kNormalToHyperspace:
    case kSupercruiseToHyperspace:
      return "HyperspaceIntroEffect";
    case kHyperspaceArrival:
      return "HyperspaceOutroEffect";
    default:
      return nullptr;
  }
}

const char* JumpEffectsState(uint8_t shownState, bool localPlayer) {
  switch (shownState) {
    case kShownArriving:
      return localPlayer ? "Arriving_Internal" : "Arriving";
    case kShownCharging:
      return localPlayer ? "Charging_Internal" : "Charging";
    case kShownDeparting:
      return localPlayer ? "Departing_Internal" : "Departing";
    // Cooldown and idle look the same from outside.
    default:
      return "Idle";
  }
}

const char* FsdCloudForKind(int32_t kind) {
  switch (kind) {
    case kNormalToSupercruise:
      return "FSDCloud_NormalToSuper";
    case kNormalToHyperspace:
      return kNormalToHyperCloud;
    case kSupercruiseToHyperspace:
      return "FSDCloud_SuperToHyper";
    default:
      return nullptr;
  }
}

// The shared phase is passed on unconditionally as enterExit; enter and exit carry it only while
// their own flag is set and are 0 otherwise.
JumpParameters ParametersFor(float chargeFraction, float phase, bool arriving, bool busy) {
  JumpParameters p;
  p.charge = chargeFraction;
  p.enter = arriving ? phase : 0.0f;
  p.exit = busy ? phase : 0.0f;
  p.enterExit = phase;
  return p;
}

float FrameShiftDriveCore::ChargeFraction() const {
  if (!(chargeDuration_ > 0.0f)) return 0.0f;
  // The charge keeps growing while a full charge waits for alignment, so the quotient can exceed
  // 1.
  return std::clamp(charge_ / chargeDuration_, 0.0f, 1.0f);
}

// The departing step lets the phase run on past 1 while it waits for the flow.
float FrameShiftDriveCore::Phase() const { return std::clamp(phase_, 0.0f, 1.0f); }

float FrameShiftDriveCore::CooldownFraction() const {
  // During an arrival the cooldown is already stored but not yet running, so the fraction reads 0
  // until the cooldown state begins.
  if (state_ != DriveState::kCooldown || !(cooldownTotal_ > 0.0f)) return 0.0f;
  return std::clamp(cooldownRemaining_ / cooldownTotal_, 0.0f, 1.0f);
}

void FrameShiftDriveCore::Update(const DriveFrame& frame, DriveActions& actions) {
  // The mass lock is asked every 0.5 s while charging, every 3 s otherwise.
  const bool charging = state_ == DriveState::kCharging;
  // The timer runs from 1 to 0 at double or one-third speed, which gives the two intervals.
  // Between queries the last rate stands.
  massLockTimer_ -= charging ? frame.dt * 2.0f : frame.dt / 3.0f;
  if (massLockTimer_ < 0.0f) {
    float factor = 1.0f;
    const bool hard = actions.QueryMassLock(&factor);
    // Rate 0 is reserved for the hard lock and tested by exact comparison elsewhere. A factor of 4
    // gives 0.25; a factor below 1 or not finite counts as no slowing.
    chargeRate_ = hard ? 0.0f : (std::isfinite(factor) && factor >= 1.0f ? 1.0f / factor : 1.0f);
    massLockTimer_ = 1.0f;
  }
  // Cleared before the step, so a failure is reported only in frames where a full charge is
  // actually waiting.
  chargeFailure_ = kNoFailure;
  switch (state_) {
    case DriveState::kArriving:
      StepArriving(frame, actions);
      break;
    case DriveState::kCooldown:
      StepCooldown(frame, actions);
      break;
    case DriveState::kIdle:
      StepIdle(frame, actions);
      break;
    case DriveState::kCharging:
      StepCharging(frame, actions);
      break;
    case DriveState::kDeparting:
      StepDeparting(frame, actions);
      break;
    case DriveState::kDropping:
      dropDelay_ += frame.dt;
      // The phase starts once 0.25 s have passed and then takes 0.5 s, so it is complete after
      // roughly 0.75 s. The state then stays as it is.
      if (dropDelay_ > kDropDelay && phaseDuration_ > 0.0f) {
        phase_ = std::clamp(phase_ + frame.dt / phaseDuration_, 0.0f, 1.0f);
      }
      break;
  }
}

// The order of the checks decides which text the pilot sees when several fail.
oStringA FrameShiftDriveCore::FirstDenial(const DriveFrame& frame, int32_t kind, float fuelNeeded) const {
  if (!frame.moduleEnabled) return oStringA(kDisabled);
  if (frame.malfunctioning) return oStringA(kMalfunction);
  if (cooldownRemaining_ > 0.0f) return oStringA(kCooldown);
  if (chargeRate_ == 0.0f) return oStringA(kMassLocked);
  if (frame.deployables && !frame.inSupercruise) return oStringA(kDeployables);
  if (frame.pathObstructed) return oStringA(kClearPath);
  // Tested before the tank level: needing 6 with a maximum of 5 and 4 in the tank reports the
  // drive's limit, since refuelling would not help.
  if (fuelNeeded > frame.maxFuelPerJump) {
    char text[100];
    std::snprintf(text, sizeof text, "$INFO_frameshift_denied_fuel_too_great:#maxFuel=%.1f:#desiredFuel=%.1f;",
                  static_cast<double>(frame.maxFuelPerJump), static_cast<double>(fuelNeeded));
    return oStringA(text);
  }
  if (fuelNeeded > frame.fuelLevel) return oStringA(kInsufficientFuel);
  if (IsHyperspaceKind(kind) && frame.permitDenial != nullptr) return oStringA(frame.permitDenial);
  return oStringA();
}

void FrameShiftDriveCore::StepIdle(const DriveFrame& frame, DriveActions& actions) {
  shownState_ = kShownIdle;
  kind_ = kNoJump;
  fuelNeeded_ = 0.0f;
  const bool supercruise = frame.combinedRequest || frame.supercruiseRequest;
  const bool hyperspace = frame.combinedRequest || frame.hyperspaceRequest;
  if (!enabled_ || !(supercruise || hyperspace) || frame.exiting) return;
  // The destination: a cloud followed by its wake, a selected system
  // elsewhere, or supercruise from here; the first rule that applies.
  int32_t kind = kNoJump;
  const char* targetDenial = nullptr;
  const int32_t hyperspaceKind = frame.inSupercruise ? kSupercruiseToHyperspace : kNormalToHyperspace;
  const int32_t supercruiseKind = frame.inSupercruise ? kSupercruiseToNormal : kNormalToSupercruise;
  // The order settles a combined request: a high-energy cloud, then a low-energy one, then the
  // selected system, then supercruise. An unscanned cloud ends the search with a denial; it does
  // not fall through to the selected system.
  if (hyperspace && frame.highEnergyCloud) {
    if (frame.cloudFollowable) {
      kind = hyperspaceKind;
    } else {
      targetDenial = kCloudNotScanned;
    }
  } else if (supercruise && frame.lowEnergyCloud) {
    if (frame.cloudFollowable) {
      kind = supercruiseKind;
    } else {
      targetDenial = kCloudNotScanned;
    }
  } else if (hyperspace && frame.hyperspaceDestination) {
    kind = hyperspaceKind;
  } else if (supercruise) {
    kind = supercruiseKind;
  }
  // Leaving supercruise needs no charge, so it bypasses every denial check and the core stays
  // idle.
  if (kind == kSupercruiseToNormal) {
    actions.RequestDrop();
    return;
  }
  if (kind == kNoJump) {
    // A hyperspace request without a destination also ends here, with no text to show; only
    // OnDenied is called.
    if (targetDenial != nullptr) actions.ShowMessage(1, oStringA(targetDenial));
    actions.OnDenied(frame.deployables);
    return;
  }
  const float fuelNeeded = IsHyperspaceKind(kind) ? frame.hyperspaceFuelNeeded : 0.0f;
  const oStringA denial = FirstDenial(frame, kind, fuelNeeded);
  if (!denial.IsEmpty()) {
    actions.ShowMessage(1, denial);
    actions.OnDenied(frame.deployables);
    return;
  }
  Accept(kind, fuelNeeded, actions);
}

void FrameShiftDriveCore::Accept(int32_t kind, float fuelNeeded, DriveActions& actions) {
  actions.ReportActivation();
  state_ = DriveState::kCharging;
  charge_ = 0.0f;
  chargeElapsed_ = 0.0f;
  kind_ = kind;
  flowNotified_ = false;
  // The departure has its own duration, whatever sequence ran before.
  phaseDuration_ = kInitialPhaseDuration;
  actions.OnChargeStarted();
  if (IsHyperspaceKind(kind)) {
    // Hyperspace charges ignore the slowing factor, so this path returns before the slowdown
    // message and leaves the last factor untouched.
    chargeDuration_ = data_.hyperspaceChargeTime;
    fuelNeeded_ = fuelNeeded;
    actions.PrepareLocation(kind, kHyperspaceLocation);
    return;
  }
  // The rate cannot be 0 here, because FirstDenial has refused a hard lock. Adding 0.5 rounds to
  // the nearest whole number: rate 0.4 gives 2.5 + 0.5 = 3. The message appears only when the
  // factor differs from that of the last accepted supercruise charge.
  const int32_t slowFactor = static_cast<int32_t>(1.0f / chargeRate_ + 0.5f);
  if (slowFactor != lastSlowFactor_ && slowFactor > 1) {
    char text[64];
    std::snprintf(text, sizeof text, "$INFO_frameshift_slowed_mass:#factor=%d;", slowFactor);
    actions.ShowMessage(1, oStringA(text));
  }
  lastSlowFactor_ = slowFactor;
  chargeDuration_ = settings_.supercruiseChargeTime;
  actions.PrepareLocation(kind, kCruiseIntroLocation);
}

void FrameShiftDriveCore::Abort(const oStringA& text, DriveActions& actions) {
  state_ = DriveState::kIdle;
  kind_ = kNoJump;
  // -1 is the value held before any charge, distinct from the 0 of one that has just begun.
  chargeElapsed_ = -1.0f;
  actions.CancelPreparedLocation();
  actions.ClearDeparting();
  actions.OnChargeCancelled();
  if (!text.IsEmpty()) actions.ShowMessage(1, text);
}

void FrameShiftDriveCore::StepCharging(const DriveFrame& frame, DriveActions& actions) {
  shownState_ = kShownCharging;
  // At rate 0.25 a 15 s supercruise charge takes 60 s. The hard-lock test below still applies to
  // both kinds.
  const float rate = IsHyperspaceKind(kind_) ? 1.0f : chargeRate_;
  charge_ += rate * frame.dt;
  chargeElapsed_ += frame.dt;
  // Heat is added before the abort checks and goes on while a full charge waits.
  actions.AddHeat(data_.heatPerSecond * frame.dt);
  if (frame.flowHeld) return Abort(oStringA(), actions);
  if (!enabled_ || !frame.moduleEnabled) return Abort(oStringA(kDisabled), actions);
  if (chargeRate_ == 0.0f) return Abort(oStringA(kMassLocked), actions);
  if (frame.cancelRequest) return Abort(oStringA(), actions);
  // Any new jump request during a charge works as a cancel, without a message.
  if (frame.combinedRequest || frame.supercruiseRequest || frame.hyperspaceRequest) return Abort(oStringA(), actions);
  if (frame.malfunctioning) return Abort(oStringA(), actions);
  if (charge_ < chargeDuration_) return;
  // The unmet conditions from here on hold the charge instead of aborting it, and only the first
  // is reported. A blocked path aborts, but is tested only once all four hold.
  if (!frame.aligned) {
    chargeFailure_ = kNotAligned;
    return;
  }
  if (!frame.escapeAligned) {
    chargeFailure_ = kNotEscapeAligned;
    return;
  }
  if (!frame.speedCondition) {
    chargeFailure_ = kSpeedNotMet;
    return;
  }
  if (!frame.velocityAligned) {
    chargeFailure_ = kVelocityNotAligned;
    return;
  }
  if (frame.pathObstructed) return Abort(oStringA(kClearPath), actions);
  if (!frame.inGameState) return;
  // Uses the fuel amount fixed when the request was accepted, not the current frame's figure.
  actions.BeginDeparture(kind_, fuelNeeded_);
  state_ = DriveState::kDeparting;
  phase_ = 0.0f;
}

void FrameShiftDriveCore::StepDeparting(const DriveFrame& frame, DriveActions& actions) {
  // Called in every departing frame, including those after the phase has passed 1.
  actions.WhileDeparting(kind_);
  shownState_ = kShownDeparting;
  if (phaseDuration_ > 0.0f) phase_ += frame.dt / phaseDuration_;
  actions.AddHeat(data_.heatPerSecond * frame.dt);
  // If the phase ends outside the game state, the notice waits for it. The flag keeps it to one
  // per departure and is cleared by the next Accept.
  if (phase_ >= 1.0f && !flowNotified_ && frame.inGameState) {
    actions.NotifyFlow(IsHyperspaceKind(kind_) ? kHyperspaceEvent : kCruiseIntroEvent);
    flowNotified_ = true;
  }
}

void FrameShiftDriveCore::StepArriving(const DriveFrame& frame, DriveActions& actions) {
  shownState_ = kShownArriving;
  // An arrival runs the phase backwards, from 1 down to 0.
  if (phaseDuration_ > 0.0f) phase_ -= frame.dt / phaseDuration_;
  if (phase_ <= 0.0f) {
    actions.ReleaseControls();
    phase_ = 0.0f;
    state_ = cooldownRemaining_ > 0.0f ? DriveState::kCooldown : DriveState::kIdle;
  } else if (phase_ <= kControlsReleasePhase) {
    actions.ReleaseControls();
  }
}

void FrameShiftDriveCore::StepCooldown(const DriveFrame& frame, DriveActions& actions) {
  shownState_ = kShownIdle;
  kind_ = kNoJump;
  cooldownRemaining_ -= frame.dt;
  if (cooldownRemaining_ <= 0.0f) {
    cooldownRemaining_ = 0.0f;
    state_ = DriveState::kIdle;
    actions.ShowMessage(0, oStringA(kBackOnline));
  }
  // StepIdle does not run during a cooldown, so requests have to be refused here.
  if (frame.combinedRequest || frame.supercruiseRequest || frame.hyperspaceRequest) {
    actions.ShowMessage(1, oStringA(kCooldown));
    actions.OnDenied(false);
  }
}

// Does nothing outside a charge. Unlike Abort, it shows no message and does not call
// OnChargeCancelled.
void FrameShiftDriveCore::CancelCharge(DriveActions& actions) {
  if (state_ != DriveState::kCharging) return;
  state_ = DriveState::kIdle;
  kind_ = kNoJump;
  actions.CancelPreparedLocation();
}

void FrameShiftDriveCore::BeginDropEffect() {
  state_ = DriveState::kDropping;
  phase_ = 0.0f;
  kind_ = kSupercruiseDrop;
  phaseDuration_ = kDropPhaseDuration;
  dropDelay_ = 0.0f;
}

void FrameShiftDriveCore::BeginArrival(int32_t kind, float phaseDuration, float cooldown) {
  // A repeated call during an arrival is ignored, so it neither restarts the phase nor renews the
  // cooldown.
  if (state_ == DriveState::kArriving) return;
  state_ = DriveState::kArriving;
  phase_ = 1.0f;
  kind_ = kind;
  phaseDuration_ = phaseDuration;
  // A cooldown of 0 leaves any time still remaining from before in place, and the arrival's end
  // then resumes it.
  if (cooldown > 0.0f) cooldownRemaining_ = cooldownTotal_ = cooldown;
}

}  // namespace fsd
