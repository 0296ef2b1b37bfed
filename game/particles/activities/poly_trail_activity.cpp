/*
 * Runs one trail through a small state machine shared by two hubs. The constructor reads the
 * record, sets kMade and queues CreateOrRelease on the hand-over hub, which makes the trail and
 * moves to kTrailExists. IsReadyToStart waits for that; Start then subscribes Update, which writes
 * head, direction and colour each frame. Stop unsubscribes it and queues CreateOrRelease again to
 * detach the trail, and IsReadyToDestroy waits for kReleased. An activity disabled at construction
 * skips the hand-over altogether.
 */
#include "game/particles/activities/poly_trail_activity.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/effects/trail_renderer.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/supercruise.h"
#include "src/core/serialisation/random.h"

// One slot serves both creation and release, which works because CreateOrRelease returns true and
// so leaves the list after each run.
const UpdatePass<PolyTrailActivity, &PolyTrailActivity::createSlot_, float, &PolyTrailActivity::CreateOrRelease>
    PolyTrailActivity::kCreatePass;
const UpdatePass<PolyTrailActivity, &PolyTrailActivity::slot_, float, &PolyTrailActivity::Update>
    PolyTrailActivity::kPass;
const UpdatePass<PolyTrailActivity, &PolyTrailActivity::memberSlot_, float, &PolyTrailActivity::Member>
    PolyTrailActivity::kMemberPass;

namespace poly_trail_activity {

constexpr uint32_t kRenderThread = 1;

// Only the low byte counts, as the flags are bytes in the record: 0x101 is true, 0x100 is false.
bool Flag(uint32_t word) { return (word & 0xFFu) != 0; }

float Len(const oVector4& v) {
  const float x = v.Lane(0), y = v.Lane(1), z = v.Lane(2);
  return std::sqrt(x * x + y * y + z * z);
}

oVector4 Cross(const oVector4& a, const oVector4& b) {
  return oVector4(a.Lane(1) * b.Lane(2) - a.Lane(2) * b.Lane(1), a.Lane(2) * b.Lane(0) - a.Lane(0) * b.Lane(2),
                  a.Lane(0) * b.Lane(1) - a.Lane(1) * b.Lane(0), 0.0f);
}

// The unit vector along v; false when v has no length to divide by.
bool Unit(const oVector4& v, oVector4* out) {
  // Rejects zero, a value that is not a number, and a length that overflowed to infinity.
  const float length = Len(v);
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  *out = oVector4(v.Lane(0) / length, v.Lane(1) / length, v.Lane(2) / length, 0.0f);
  return true;
}

bool Finite(const float* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

}  // namespace poly_trail_activity

// Param(n) is the word at byte 4 + 4n of the record, because the common first word is not counted:
// Param(12), the settings slot, is at byte 52.
PolyTrailActivity::PolyTrailActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  using poly_trail_activity::Flag;
  rigInParents_ = Flag(Param(0));
  nodeFromParam_ = Flag(Param(1));
  nodeNameParam_ = ReadText(2, "the node-name parameter is not whole inside the data");
  nodeName_ = ReadText(3, "the node name is not whole inside the data");
  description_ = ReadText(4, "the trail description is not whole inside the data");
  SetRecordName(description_);
  alphaParam_ = ReadText(5, "the alpha parameter name is not whole inside the data");
  alphaMin_ = ParamFloat(6);
  alphaMax_ = ParamFloat(7);
  offset_[0] = ParamFloat(8);
  offset_[1] = ParamFloat(9);
  offset_[2] = ParamFloat(10);
  trailKind_ = Param(11);
  // Slot 0 is accepted: the activity then runs its states without a trail. Otherwise all 23 floats
  // must lie in the data and be finite before the pointer is kept.
  if (Param(12) != 0) {
    const auto* settings = DataTable<float>(Param(12), kSettingsBytes / 4);
    if (settings == nullptr) {
      Refuse("the trail settings leave the data");
    } else if (!poly_trail_activity::Finite(settings, kSettingsBytes / 4)) {
      Refuse("a trail setting is not finite");
    } else {
      settings_ = settings;
    }
  }
  spinEnabled_ = Flag(Param(13));
  spinTilt_ = ParamFloat(14);
  spinSpeed_ = ParamFloat(15);
  spinSpeedVariation_ = ParamFloat(16);
  spinJitter_ = ParamFloat(17);
  wanderEnabled_ = Flag(Param(18));
  wanderInterval_ = ParamFloat(19);
  wanderMaxTilt_ = ParamFloat(20);
  wanderTiltRate_ = ParamFloat(21);
  wanderSpinRate_ = ParamFloat(22);
  // A refused record stops here with state_ still 0 and nothing subscribed, so the factory can
  // destroy it at once.
  if (!IsRecordValid() || owner == nullptr) return;

  trails_ = owner->LookupInterface<ITrailRenderer>();
  location_ = owner->LookupInterface<ILocation>();
  createSlot_.BindHub(owner->LookupInterface(InterfaceIdFor<RenderHandoverHub>()));
  memberSlot_.BindHub(owner->LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  GameObject* object = owner->GetGameObject();
  if (object != nullptr) {
    parentRig_ = static_cast<IKinematicRig*>(object->ParentsFinder()->FindNewest(InterfaceIdFor<IKinematicRig>()));
  }
  if (ship_ != nullptr) {
    // Kept as a member because PlayerEntering asks the same handle again during updates.
    pilot_ = ship_->pilot;
    const IPlayerCharacter* character = pilot_.IsGoingLiveOrLater() ? pilot_.GetInterface<IPlayerCharacter>() : nullptr;
    // A ship flown by someone else still counts as the local player's when its shipOwner is the
    // local character.
    if (character != nullptr && character->IsLocalCharacter()) {
      localPlayer_ = true;
    } else if (ship_->shipOwner.IsGoingLiveOrLater()) {
      // The crew's owner is the local player's character.
      const auto* crewOwner = ship_->shipOwner.GetInterface<IPlayerCharacter>();
      localPlayer_ = crewOwner != nullptr && crewOwner->IsLocalCharacter();
    }
  }
  const auto* supercruise = owner->LookupInterface<ISupercruise>();
  // Sampled once: leaving supercruise later does not enable this activity. An owner without the
  // interface counts as not supercruising.
  enabled_ = supercruise == nullptr || !supercruise->IsSupercruising();
  float low = 0.0f, high = 0.0f;
  SpinRange(&low, &high);
  // Random starting values put trails that share a record out of step with each other.
  spinPhase_ = RandomFloatRange(0.0f, kTwoPi);
  spinRate_ = RandomFloatRange(low, high);
  wanderTilt_ = RandomFloatRange(0.0f, wanderMaxTilt_);
  wanderPhase_ = spinPhase_;
  if (enabled_) {
    // The state must be set first, since without a hub JoinCreateRelease runs CreateOrRelease at
    // once and that acts on the state.
    state_ = kMade;
    JoinCreateRelease();
  }
}

// Leaves all three lists so that no hub calls a destroyed object. The trail is not touched here;
// its release belongs to Stop and the hand-over pass.
PolyTrailActivity::~PolyTrailActivity() {
  SubscriberSlot::UnsubscribeLocal(createSlot_, kCreatePass);
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(memberSlot_, kMemberPass);
}

// Speed 2 with variation 0.25 gives 1.5 to 2.5. Speed -2 gives -1.5 and -2.5, which are swapped
// because the clamp in Update needs its lower bound first.
void PolyTrailActivity::SpinRange(float* low, float* high) const {
  *low = spinSpeed_ * (1.0f - spinSpeedVariation_);
  *high = spinSpeed_ * (1.0f + spinSpeedVariation_);
  if (*low > *high) std::swap(*low, *high);
}

void PolyTrailActivity::JoinCreateRelease() {
  // Without a hand-over hub the render side is this thread: at once.
  if (createSlot_.Hub() == nullptr) {
    CreateOrRelease(0.0f);
    return;
  }
  SubscriberSlot::SubscribeLocal(createSlot_, kCreatePass);
}

bool PolyTrailActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!enabled_ || state_ == kTrailExists) return true;
  return ReportText::Append(reporter, poly_trail_activity::kRenderThread);
}

bool PolyTrailActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (state_ == kReleased) return true;
  return ReportText::Append(reporter, poly_trail_activity::kRenderThread);
}

// Acts only in kMade and kReleasing. If Stop comes before the creation pass has run, the state is
// already kReleasing, so no trail is made and the pass just marks kReleased.
bool PolyTrailActivity::CreateOrRelease(float) {
  if (state_ == kMade) {
    if (trails_ != nullptr && settings_ != nullptr && trailKind_ <= 1) {
      trail_ = trails_->CreateCloudTrail(trailKind_ == 0 ? 1u : 2u, settings_, localPlayer_);
    }
    // Reached even when no trail was made, so a record without settings or with another kind does
    // not hold up the start for ever.
    state_ = kTrailExists;
  } else if (state_ == kReleasing) {
    if (trail_ != nullptr && trails_ != nullptr) trails_->DetachTrail(trail_, true);
    trail_ = nullptr;
    state_ = kReleased;
  }
  return true;
}

void PolyTrailActivity::Start() {
  if (!enabled_) return;
  // The node is looked up once per start; a later change of the name parameter does not move the
  // trail.
  node_ = BindNode(ChosenRig(), nodeFromParam_, nodeNameParam_, nodeName_);
  // A pointer to the parameter's value is kept, so Update sees each change without another lookup.
  alpha_ = params_ != nullptr && alphaParam_ != nullptr ? params_->GetOrInsertFloat(alphaParam_) : nullptr;
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  check_ = object != nullptr ? object->Handle() : GameObjectHandle();
  state_ = kStarted;
  SubscriberSlot::SubscribeLocal(slot_, kPass);
  SubscriberSlot::SubscribeLocal(memberSlot_, kMemberPass);
}

void PolyTrailActivity::Stop() {
  // Update leaves its list before the release is queued, so it no longer writes to a trail that is
  // on its way out.
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(memberSlot_, kMemberPass);
  alpha_ = nullptr;
  check_ = GameObjectHandle();
  if (enabled_) {
    state_ = kReleasing;
    JoinCreateRelease();
  } else {
    // A disabled activity has nothing to release, so it becomes destroyable without a hand-over.
    state_ = kReleased;
  }
}

bool PolyTrailActivity::PlayerEntering() const {
  if (!pilot_.IsGoingLiveOrLater()) return false;
  const auto* character = pilot_.GetInterface<IPlayerCharacter>();
  return character != nullptr && character->GetEntryFlag();
}

// Builds a frame with z along v, x across shipY and z, and y completing it, then tilts away from z
// in the direction given by spin. For v (0, 0, 10), shipY (0, 1, 0), tilt 30 degrees and spin 0, x
// is (1, 0, 0) and the result is about (5, 0, 8.66), still of length 10.
oVector4 PolyTrailActivity::TurnedDirection(const oVector4& v, const oVector4& shipY, float tilt, float spin) {
  using poly_trail_activity::Unit;
  oVector4 z, x;
  // With no velocity, or a velocity parallel to shipY, the cross product gives no x axis and v is
  // returned unturned.
  if (!Unit(v, &z) || !Unit(poly_trail_activity::Cross(shipY, z), &x)) return v;
  const oVector4 y = poly_trail_activity::Cross(z, x);
  const float s = std::sin(tilt);
  const oVector4 turned = x * (s * std::cos(spin)) + y * (s * std::sin(spin)) + z * std::cos(tilt);
  return turned * poly_trail_activity::Len(v);
}

bool PolyTrailActivity::Update(float dt) {
  oVector4 v = oVector4::Zero();
  oMatrix44 ship = oMatrix44::Identity();
  if (location_ != nullptr) {
    location_->GetVelocity(&v);
    location_->GetTransform(&ship);
  }
  v = oVector4(v.Lane(0), v.Lane(1), v.Lane(2), 0.0f);
  // The timer advances only while the entry flag is set and is never reset, so the override ends
  // for good once 2.5 seconds have been used up.
  if (playerTimer_ < kPlayerSeconds && PlayerEntering()) {
    playerTimer_ += dt;
    oVector4 unit;
    // A ship at rest gets the world's y axis, so the direction is never zero during the entry. Its
    // length of 0.5 also passes the stillness test below.
    if (!poly_trail_activity::Unit(v, &unit)) unit = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    v = unit * 0.5f;
  }
  // Without a live game object the frame is skipped, but the activity stays in the list.
  if (!check_.IsLive()) return false;

  IKinematicRig* rig = ChosenRig();
  const oMatrix44 world =
      node_ != nullptr ? NodeWorld(*node_) : (rig != nullptr ? rig->GetWorldTransform() : oMatrix44::Identity());
  // The fourth component of 1 makes the matrix's translation apply to the offset.
  const oVector4 point = world.TransformPoint(oVector4(offset_[0], offset_[1], offset_[2], 1.0f));

  oVector4 direction = v;
  const float speedSquared = v.Lane(0) * v.Lane(0) + v.Lane(1) * v.Lane(1) + v.Lane(2) * v.Lane(2);
  if ((spinEnabled_ || wanderEnabled_) && speedSquared > kStillSquared) {
    oVector4 unit, axis;
    float f = 0.0f;
    if (poly_trail_activity::Unit(v, &unit) && poly_trail_activity::Unit(ship.rows[2], &axis)) {
      const float d = unit.Lane(0) * axis.Lane(0) + unit.Lane(1) * axis.Lane(1) + unit.Lane(2) * axis.Lane(2);
      // The absolute value treats flying backwards like flying forwards, and the minimum trims
      // rounding above 1. At 45 degrees to the ship's z axis f is about 0.71, at 90 degrees 0.
      f = std::min(std::fabs(d), 1.0f);
    }
    if (f > kAlignmentFloor) {
      float tilt = 0.0f, spin = 0.0f;
      // Spin takes precedence: with both flags set, the wander values do not advance.
      if (spinEnabled_) {
        float low = 0.0f, high = 0.0f;
        SpinRange(&low, &high);
        // The jitter is a share of the speed: 0.1 at speed 2 changes the rate by up to 0.2 either
        // way. It is applied per update and not scaled by dt. The absolute value keeps the random
        // range in order for a negative speed.
        const float jitter = std::fabs(spinJitter_ * spinSpeed_);
        spinRate_ = std::clamp(spinRate_ + RandomFloatRange(-jitter, jitter), low, high);
        spinPhase_ += spinRate_ * dt;
        while (spinPhase_ > kTwoPi) spinPhase_ -= kTwoPi;
        tilt = spinTilt_ * f;
        spin = spinPhase_ * f;
      } else {
        wanderTimer_ += dt;
        // The timer starts at 10000, so any shorter interval draws its first rates on the first
        // update that gets here. The remainder is carried over: 3.2 with an interval of 3 restarts
        // at 0.2.
        if (wanderTimer_ > wanderInterval_) {
          // An interval not above 0 draws new rates every frame.
          wanderTimer_ = wanderInterval_ > 0.0f ? std::fmod(wanderTimer_, wanderInterval_) : 0.0f;
          wanderTiltSpeed_ = RandomFloatRange(-wanderTiltRate_, wanderTiltRate_);
          wanderSpinSpeed_ = RandomFloatRange(-wanderSpinRate_, wanderSpinRate_);
        }
        // The inner maximum keeps the clamp's bounds in order when the record holds a negative
        // tilt limit.
        wanderTilt_ = std::clamp(wanderTilt_ + wanderTiltSpeed_ * dt, 0.0f, std::max(wanderMaxTilt_, 0.0f));
        // The remainder keeps its sign, so the phase stays between minus and plus one full turn.
        wanderPhase_ = std::fmod(wanderPhase_ + wanderSpinSpeed_ * dt, kTwoPi);
        tilt = wanderTilt_ * f;
        spin = wanderPhase_ * f;
      }
      direction = TurnedDirection(v, ship.rows[1], tilt, spin);
    }
  }

  // Without a parameter alpha stays 1 and the record's range is not applied.
  float alpha = 1.0f;
  if (alpha_ != nullptr) {
    alpha = *alpha_;
    if (!(alpha >= alphaMin_)) alpha = alphaMin_;  // a value that is not a number takes the minimum
    // Tested second, so the maximum wins if the record's minimum lies above it.
    if (alpha > alphaMax_) alpha = alphaMax_;
  }
  // Stored even when there is no trail to write to, so the accessors still report what was
  // computed.
  lastPoint_ = point;
  lastDirection_ = direction;
  lastIntensity_ = oVector4(alpha, 1.0f, 1.0f, 1.0f);
  if (trail_ != nullptr && trail_->trail != nullptr && trail_->trail->trail != nullptr) {
    ITrailObject* object = trail_->trail->trail;
    // The head is a point with a fourth component of 1, the movement a direction with 0.
    const float head[4] = {point.Lane(0), point.Lane(1), point.Lane(2), 1.0f};
    const float move[4] = {direction.Lane(0), direction.Lane(1), direction.Lane(2), 0.0f};
    const float colour[4] = {alpha, 1.0f, 1.0f, 1.0f};
    object->SetEmitter(head, move);
    object->SetPointColour(colour);
  }
  return false;
}
