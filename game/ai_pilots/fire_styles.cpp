/*
 * Decides from update to update when an AI pilot's weapons hold their triggers, and holds the
 * ship's heat-sink demand while it runs hot. The firehose style settles its limits for the pilot's
 * skill in Start; Update then refreshes sight, aim direction and the current cone before it calls
 * FireKind, because AimPasses and the ready test read them from members. FireKind steps one pause
 * and burst timer per weapon, kept in a vector indexed by turret module. The helpers in the
 * firehose namespace hold the formulas and take what they need as arguments.
 */
#include "game/ai_pilots/fire_styles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/random_service.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_engagement.h"
#include "game/interfaces/ai_fire_control.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/unit_controller.h"
#include "game/interfaces/visual_sensor.h"
#include "src/core/containers/hash_map.h"
#include "src/core/serialisation/random.h"

namespace firehose {

namespace {

constexpr float kPi = 3.14159265358979f;

// The fire-control groups the style fires (see IAIFireControl).
constexpr int32_t kFixedGuns = 1;
constexpr int32_t kGuided = 2;
// The one group whose bursts are given a spread; its aim test uses the plain cone without a
// tracking fraction.
constexpr int32_t kBeams = 4;
constexpr int32_t kGuns = 5;

// The weapon states in which a weapon may fire.
constexpr int32_t kStateReady = 2;
constexpr int32_t kStateBurstShotDue = 4;

// The narrowest cone a tracking weapon's test closes towards.
constexpr float kTrackingCone = 0.999f;

float Lerp(float a, float b, float s) { return a + s * (b - a); }

// The offset is in bytes from the start of the block, so it counts the word at +0. A null block or
// an offset past the end reads as 0, which leaves the flags of a short record off.
uint32_t Word(const uint32_t* block, uint32_t words, uint32_t offset) {
  return block != nullptr && offset / 4 < words ? block[offset / 4] : 0u;
}

// Offset 6 reads the word at 4 and takes its byte 2. Copying the word out keeps the bytes in
// memory order, so the result does not depend on the machine's byte order.
uint8_t Byte(const uint32_t* block, uint32_t words, uint32_t offset) {
  const uint32_t word = Word(block, words, offset & ~3u);
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  return bytes[offset & 3u];
}

}  // namespace

// The dot is negative when the target points towards the viewer, hence the change of sign. A dot
// of -0.35 gives 0.5, -0.7 or lower gives 1, and a positive one gives 0.
float Facing(float forwardDotToTarget) { return std::min(1.0f, std::max(0.0f, -forwardDotToTarget) * 1.4285715f); }

// The product (1 - facing) * facing is 0 at both ends and peaks at 0.25, so cone and spread move
// at most a quarter of the way from low to high. With facing 0.5, half the distance scale and a
// squared speed of twice its scale, f is 0.5, v is 1 and the weight is 0.125.
float BlendWeight(float facing, float distance, float distanceScale, float targetSpeedSquared, float speedScale) {
  const float f = distanceScale > 0.0f ? std::min(1.0f, distance / distanceScale) : 1.0f;
  const float v =
      speedScale > 0.0f ? std::min(1.0f, std::fabs((1.0f - facing) * targetSpeedSquared) / speedScale) : 1.0f;
  return (1.0f - facing) * facing * f * v;
}

// At skill 1 the exponent is 0 and the factor is 1 whatever the draw. At skill 0 it runs from
// about 0.5 for a draw of 0 to about 1.96 for the largest draw.
float RangeFactor(float skill, uint32_t draw) {
  const double u = static_cast<double>(draw) / 4294967296.0;
  return static_cast<float>(std::exp((1.0 - skill) * (1.368 * u - 0.693)));
}

// The seed depends on the record alone, so two pilots running the same record ask for a draw with
// the same seed.
uint32_t RangeSeed(const uint32_t* block, uint32_t words) {
  uint32_t seed = HashUInt32(Word(block, words, 8)) ^ HashUInt32(Word(block, words, 12)) ^
                  HashUInt32(Word(block, words, 16)) ^ HashUInt32(Word(block, words, 20));
  return seed ^ Byte(block, words, 4) ^ Byte(block, words, 5) ^ Byte(block, words, 6);
}

}  // namespace firehose

FireFirehoseStyle::FireFirehoseStyle(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity<FireFirehoseStyle>(owner, block, words),
      location_(OwnerService<ILocation>(owner)),
      targeting_(OwnerService<ITargetCalculation>(owner)),
      control_(OwnerService<IShipControl>(owner)),
      fireControl_(OwnerService<IAIFireControl>(owner)),
      turrets_(OwnerService<ITurretGroup>(owner)),
      visual_(OwnerService<IVisualSensor>(owner)),
      engagement_(OwnerService<IAIEngagement>(owner)),
      unit_(OwnerService<IUnitController>(owner)) {
  // The pilot's range factor: its skill and a draw of the pilot object's
  // random source for the record's seed.
  const IAIPilot* pilot = unit_ != nullptr ? unit_->GetPilot() : nullptr;
  // The early returns leave the range factor at its initial 1, so weapon reach is used unscaled.
  if (pilot == nullptr) return;
  GameObjectHandle pilotObject;
  pilot->GetPilotObject(&pilotObject);
  if (pilotObject.GetLiveInterface<RandomService>() == nullptr) return;
  rangeFactor_ = firehose::RangeFactor(pilot->GetSkill(), RandomService::Draw(firehose::RangeSeed(block, words)));
}

// The added 1 counts the record's word at +0, which the parameter count leaves out.
bool FireFirehoseStyle::Flag(uint32_t offset) const { return firehose::Byte(Block(), ParamCount() + 1, offset) != 0; }

void FireFirehoseStyle::Start() {
  if (targeting_ != nullptr) targeting_->AcquireSlot(target_, 1);
  if (target_.state != nullptr && target_.state->IsValid()) {
    JoinList();
    subscribed_ = true;
    if (control_ != nullptr) control_->hardpointsDeployed = true;
  }
  aim_.Start(location_, target_.state);
  const IAIPilot* pilot = unit_ != nullptr ? unit_->GetPilot() : nullptr;
  // Without a pilot the skill is 0, which picks the first value of each pair. A pause pair of 2
  // and 1 at skill 0.25 gives 1.75 s.
  const float s = pilot != nullptr ? pilot->GetSkill() : 0.0f;
  coneLow_ = firehose::Lerp(ParamFloat(1), ParamFloat(2), s);
  coneHigh_ = firehose::Lerp(ParamFloat(7), ParamFloat(8), s);
  spreadLow_ = firehose::Lerp(ParamFloat(5), ParamFloat(6), s);
  spreadHigh_ = firehose::Lerp(ParamFloat(9), ParamFloat(10), s);
  pauseLength_ = firehose::Lerp(ParamFloat(3), ParamFloat(4), s);
  // Sized here and not again, so FireKind checks each module index against this size before using
  // it.
  weapons_.assign(turrets_ != nullptr ? turrets_->GetTurretCount() : 0u, Weapon{});
  // A separate draw for each weapon keeps them from all opening fire together.
  for (Weapon& weapon : weapons_) weapon.pause = pauseLength_ > 0.0f ? RandomFloatRange(0.0f, pauseLength_) : 0.0f;
  if (engagement_ != nullptr) engagement_->SetEngaged(true);
}

void FireFirehoseStyle::Stop() {
  if (fireControl_ != nullptr) {
    if (Flag(4) || Flag(5)) {
      fireControl_->FireGroup(firehose::kFixedGuns, 0.0f);
      fireControl_->FireGroup(firehose::kBeams, 0.0f);
      fireControl_->FireGroup(firehose::kGuns, 0.0f);
    }
    if (Flag(6)) fireControl_->FireGroup(firehose::kGuided, 0.0f);
  }
  if (engagement_ != nullptr) engagement_->SetEngaged(false);
  aim_.Stop();
  subscribed_ = false;
  LeaveList();
}

bool FireFirehoseStyle::Update(float dt) {
  ITargetState* state = target_.state;
  if (state == nullptr || !state->IsValid()) return false;
  recheck_ -= dt;
  if (recheck_ < 0.0f) {
    // Adding the interval instead of resetting to it carries the overshoot along: a step from 0 to
    // -0.05 leaves 0.15. The timer begins at 0, so the first update with a positive dt asks at
    // once.
    recheck_ += kVisibilityInterval;
    visible_ = visual_ != nullptr && visual_->HasLineOfSight(state->GetTargetObject());
  }
  aimDirection_ = aim_.CurrentDirection();

  oMatrix44 own = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&own);
  oMatrix44 target = oMatrix44::Identity();
  oMatrix44 local;
  state->GetTargetTransforms(&target, &local);
  oVector4 velocity = oVector4::Zero();
  state->GetTargetVelocity(&velocity);
  const oVector4 d = ClearW(target.translation - own.translation);
  const float distance = Length3f(d);
  // At zero distance there is no direction to divide out; 0 makes the facing and the weight 0,
  // which leaves the cone at its low value.
  const float toward = distance > 0.0f ? Dot3f(ClearW(target.rows[2]), d) / distance : 0.0f;
  const float facing = firehose::Facing(toward);
  const float w = firehose::BlendWeight(facing, distance, ParamFloat(12), Dot3f(ClearW(velocity), ClearW(velocity)),
                                        ParamFloat(11));
  cone_ = coneLow_ + w * (coneHigh_ - coneLow_);

  FireKind(firehose::kFixedGuns, distance, 0.0f, dt);
  if (Flag(6)) FireKind(firehose::kGuided, distance, 0.0f, dt);
  if (Flag(4) || Flag(5)) {
    if (fireControl_ != nullptr && fireControl_->UsesGroup5()) {
      FireKind(firehose::kGuns, distance, 0.0f, dt);
    } else {
      // The record's angles are in degrees; the spread is passed on in radians, like the direction
      // FireKind draws.
      const float spread = (spreadLow_ + w * (spreadHigh_ - spreadLow_)) * (firehose::kPi / 180.0f);
      FireKind(firehose::kBeams, distance, spread, dt);
    }
  }
  return false;
}

// Group 1 is tested along the weapon's own forward axis, the others along the ship's. Relies on
// FireKind having checked the turret group for null.
bool FireFirehoseStyle::AimPasses(int32_t kind, uint32_t index, const GameObjectHandle& weapon) const {
  oMatrix44 frame = oMatrix44::Identity();
  if (kind == firehose::kFixedGuns) {
    const ILocation* weaponLocation = weapon.GetLiveInterface<ILocation>();
    if (weaponLocation == nullptr) return false;
    weaponLocation->GetTransform(&frame);
  } else if (location_ != nullptr) {
    location_->GetTransform(&frame);
  }
  const float c = Dot3f(ClearW(frame.rows[2]), aimDirection_);
  if (kind == firehose::kGuided || kind == firehose::kGuns) {
    const float g = turrets_->GetTrackingFraction(index);
    // The limit slides from the current cone at tracking fraction 0 to the narrow one at 1 or
    // more. A cone of 0.9 with a fraction of 0.5 asks for a cosine above 0.9495.
    return firehose::kTrackingCone + (cone_ - firehose::kTrackingCone) * std::max(0.0f, 1.0f - g) < c;
  }
  return cone_ < c;
}

void FireFirehoseStyle::FireKind(int32_t kind, float distance, float spread, float dt) {
  if (fireControl_ == nullptr || turrets_ == nullptr || !fireControl_->GroupHasWeapons(kind)) return;
  // Drawn once per call, so weapons whose bursts start in the same update share the direction.
  const float direction = RandomFloatRange(-firehose::kPi, firehose::kPi);
  for (const AIWeaponEntry& entry : fireControl_->Group(kind)) {
    if (entry.moduleIndex < 0 || static_cast<size_t>(entry.moduleIndex) >= weapons_.size()) continue;
    const uint32_t index = static_cast<uint32_t>(entry.moduleIndex);
    if (!turrets_->HasTurret(index)) continue;
    const GameObjectHandle object = turrets_->GetWeaponObject(index);
    IModuleActivation* trigger = object.GetLiveInterface<IModuleActivation>();
    if (trigger == nullptr) continue;
    Weapon& weapon = weapons_[index];
    const int32_t state = turrets_->GetWeaponState(index);
    // Readiness gates the pause countdown but not a running burst: a burst goes on to its end when
    // the target drops out of sight, while an unfinished pause stands still.
    const bool ready = visible_ && AimPasses(kind, index, object) && distance < entry.value * rangeFactor_ &&
                       (state == firehose::kStateReady || state == firehose::kStateBurstShotDue);
    if (ready) {
      // A burst starts as the pause runs out; the next pause is drawn as
      // the burst ends.
      const bool pausing = weapon.pause >= 0.0f;
      weapon.pause -= dt;
      // True just on the step from zero or above to below zero, so one pause starts one burst. A
      // pause of exactly 0 still counts as pausing, which lets a record without pauses start its
      // next burst.
      if (pausing && weapon.pause < 0.0f) {
        weapon.burst = kBurst;
        if (kind == firehose::kBeams) turrets_->SetSpread(index, direction, spread);
      }
    }
    // Sampled before the countdown, so a new burst fires in the update that starts it. With a dt
    // of 0.125 a burst of 0.5 fires for four updates and the fifth releases the trigger.
    const bool firing = weapon.burst > 0.0f;
    weapon.burst -= dt;
    if (firing != weapon.firing && !firing) {
      weapon.pause = pauseLength_ > 0.0f ? RandomFloatRange(0.75f * pauseLength_, pauseLength_) : 0.0f;
    }
    weapon.firing = firing;
    trigger->SetTrigger(firing);
  }
}

FireHeatSink::FireHeatSink(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity<FireHeatSink>(owner, block, words),
      control_(OwnerService<IShipControl>(owner)),
      heat_(OwnerService<ShipHeatState>(owner)),
      threshold_(ParamFloat(0)) {}

void FireHeatSink::Start() { JoinList(); }

void FireHeatSink::Stop() {
  if (control_ != nullptr) control_->heatSinkHeld = false;
  LeaveList();
}

// Written anew in each update, so the demand drops as soon as the ship cools. Without a heat state
// it is not held.
bool FireHeatSink::Update(float) {
  if (control_ != nullptr) control_->heatSinkHeld = heat_ != nullptr && heat_->GetHeatLevel() > threshold_;
  return false;
}
