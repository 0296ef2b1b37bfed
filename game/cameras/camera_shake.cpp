/*
 * Three camera activities that move the camera they get from the layer below. Each splits its work
 * in two: a simulation pass advances time and stores an offset, and a camera pass copies the input
 * camera and applies that offset in the camera's own axes. When a simulation pass returns early
 * the stored offset stays, so the camera holds its displacement instead of snapping back. Angles
 * are stored in radians, while data and item records give them in degrees.
 */
#include "game/cameras/camera_shake.h"

#include <algorithm>
#include <cmath>

#include "engine/input/hmd/head_tracker.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "game/cameras/camera_stack_component.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/target_calculation.h"
#include "game/items/flight_characteristics.h"
#include "game/items/ship_item_record.h"

void ApplyLocalOffset(const oMatrix44& offset, oMatrix44* camera) {
  // Works from a copy, because the loop overwrites the rows that the later lines still need. The
  // offset is in camera space: its translation is turned by the camera's rotation before being
  // added. For an unrotated camera at (10, 0, 0), an offset of (0, 1, 0) gives (10, 1, 0).
  const oMatrix44 c = *camera;
  for (int i = 0; i < 3; ++i) camera->rows[i] = c.TransformVector(offset.rows[i]);
  camera->translation = c.TransformVector(offset.translation) + c.translation;
}

// Turns by x about the fixed vertical axis, then by y about the already turned first row, then by
// z about the turned third row. The order matters, since each later axis depends on the turns
// before it. Angles are in radians.
oMatrix33 ShakeRotation(oVector4 angles) {
  oMatrix33 m = oMatrix33::Identity();
  m.RotateAboutAxis(oVector4(0.0f, 1.0f, 0.0f, 0.0f), angles.x());
  m.RotateAboutAxis(m.rows[0], angles.y());
  m.RotateAboutAxis(m.rows[2], angles.z());
  return m;
}

SimpleCameraShake::SimpleCameraShake(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : CameraActivity(owner, block, words) {
  UseSimulationPass(static_cast<int32_t>(Param(2)));
  // The camera pass may run before the first simulation pass, and then adds this zero translation.
  offset_.translation = oVector4::Zero();
}

oVector4 SimpleCameraShake::Vector(uint32_t first) const {
  return oVector4(ParamFloat(first), ParamFloat(first + 1), ParamFloat(first + 2), 0.0f);
}

// Parameters 3 to 5 and 9 to 11 set up the two wobbles, 6 to 8 scale the movement and 12 to 14 the
// rotation, in degrees. Joining comes last, so no pass sees a half-filled state.
void SimpleCameraShake::Start() {
  translation_.Set(Vector(3), kCameraWaveFrequencies, kCameraWaveAmplitudes, kCameraWaveCount);
  translationAmplitude_ = Vector(6);
  rotation_.Set(Vector(9), kCameraWaveFrequencies, kCameraWaveAmplitudes, kCameraWaveCount);
  rotationAmplitude_ = Vector(12) * kCameraDegreesToRadians;
  translation_.Advance(kStartTime);
  rotation_.Advance(kStartTime);
  JoinAndSubscribe();
}

void SimpleCameraShake::SimulationPass(float dt) {
  // Written as a negated test so that negative and NaN times are refused too.
  if (!(dt > 0.0f) || LayerInput() == nullptr) return;
  translation_.Advance(dt);
  rotation_.Advance(dt);
  const oVector4 t = translation_.Evaluate();
  // Multiplied component by component, so parameter 12 scales the turn about the vertical axis, 13
  // the one about the first row and 14 the one about the third.
  const oVector4 a = rotationAmplitude_ * rotation_.Evaluate();
  static_cast<oMatrix33&>(offset_) = ShakeRotation(a);
  offset_.translation = translationAmplitude_ * t;
  offset_.translation = oVector4(offset_.translation.x(), offset_.translation.y(), offset_.translation.z(), 0.0f);
}

void SimpleCameraShake::CameraPass() {
  // Starting from the input each frame keeps the offset from piling up on last frame's result. The
  // second transform gets no offset.
  CopyInput();
  ApplyLocalOffset(offset_, &Camera().transform);
  ApplyLocalOffset(offset_, &Camera().thirdTransform);
}

// --- CameraShakeSimulation -------------------------------------------------------------

CameraShakeSimulation::CameraShakeSimulation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : CameraActivity(owner, block, words) {
  UseSimulationPass(static_cast<int32_t>(Param(2)));
  offset_.translation = oVector4::Zero();
  for (oVector4& a : amplitudes_) a = oVector4::Zero();
}

// Ignores the lowest 2 percent and stretches the rest back to the full range, so the shake fades
// in from zero without a step. For example 0.01 gives 0, 0.51 gives 0.49 * 1.0204082 = 0.5, and 1
// or more gives 1.
float CameraShakeSimulation::DeadZone(float factor) {
  const float f = std::min(1.0f, factor);
  return f < 0.02f ? 0.0f : (f - 0.02f) * 1.0204082f;
}

// The provider holds a plain pointer to this object, so it has to be withdrawn before the object
// goes.
CameraShakeSimulation::~CameraShakeSimulation() { StopListening(); }

void CameraShakeSimulation::Start() { JoinAndSubscribe(); }

void CameraShakeSimulation::Stop() {
  CameraActivity::Stop();
  StopListening();
}

void CameraShakeSimulation::Listen(IModuleProvider* provider) {
  // Leaves the old provider first, so there is at most one registration to undo.
  StopListening();
  provider->AddListener(this);
  provider_ = provider;
}

void CameraShakeSimulation::StopListening() {
  if (provider_ != nullptr) provider_->RemoveListener(this);
  provider_ = nullptr;
}

// The first module, from the provider's first index, that reports impacts.
void CameraShakeSimulation::PickImpactModule() {
  // Cleared first, so that when no module qualifies the handle stays empty rather than naming a
  // module of an earlier search.
  impactModule_.Reset();
  if (provider_ == nullptr) return;
  for (int32_t i = provider_->GetFirstModuleIndex(); i <= provider_->GetLastModuleIndex(); ++i) {
    GameObjectHandle module = provider_->GetModuleHandle(i);
    if (module.GetInterface<IModuleImpact>() != nullptr) {
      impactModule_ = module;
      return;
    }
  }
}

// Module indices may now name other modules, so the search starts over.
void CameraShakeSimulation::OnModulesChanged() { PickImpactModule(); }

void CameraShakeSimulation::OnProviderShutdown(IModuleProvider* provider) {
  // A late notice from a provider already left behind must not drop the current one.
  if (provider != provider_) return;
  provider_ = nullptr;  // gone: never called again
  impactModule_.Reset();
}

void CameraShakeSimulation::SetUp(const GameObjectHandle& ship) {
  setUp_ = true;
  ItemHandle item;
  if (const auto* spaceShip = ship.GetInterface<ISpaceShip>()) item = spaceShip->GetShipItem();
  float groups[ShipItemRecord::kCameraShakeFloats];
  if (!item.IsEmpty() && ShipItemRecord::ReadCameraShake(item, groups)) {
    // Three groups of eight floats: the first is the vertical movement, the next three are angles
    // in degrees, and the last four set up the wobble. The loop reads 24 floats, so
    // kCameraShakeFloats must not fall below that.
    for (uint32_t g = 0; g < 3; ++g) {
      const float* group = groups + 8 * g;
      wobbles_[g].Set(oVector4::Load(group + 4), kCameraWaveFrequencies, kCameraWaveAmplitudes, kCameraWaveCount);
      amplitudes_[g] = oVector4(group[0], group[1] * kCameraDegreesToRadians, group[2] * kCameraDegreesToRadians,
                                group[3] * kCameraDegreesToRadians);
    }
  }
  const auto* cruise = ship.GetInterface<ISupercruise>();
  if (cruise != nullptr && cruise->IsSupercruising()) {
    // Twice the top speed means that flying at top speed gives a ratio of 0.5, or about 0.49 after
    // the dead zone. The early return keeps the normal flight figures from replacing these.
    speedNormaliser_ = sidewaysNormaliser_ = 2.0f * cruise->GetTopSpeed();
    return;
  }
  FlightCharacteristics flight;
  if (!item.IsEmpty() && ShipItemRecord::ReadFlightBlock(item, &flight)) {
    speedNormaliser_ = 2.0f * flight.scalars[0];
    sidewaysNormaliser_ = 2.0f * flight.scalars[0] * flight.scalars[2];
  }
}

void CameraShakeSimulation::SimulationPass(float dt) {
  if (dt == 0.0f || LayerInput() == nullptr) return;
  const GameObjectHandle ship = TargetObject();
  GameObject* object = GameObject::FromHandle(ship);
  if (object == nullptr) return;
  const auto* physics = ship.GetInterface<IShipPhysics>();
  // The target may be a part of the ship, so the physics is also looked for from its parent.
  if (physics == nullptr && object->Parent() != nullptr) {
    physics = static_cast<const IShipPhysics*>(object->Parent()->LookupInterface(InterfaceIdFor<IShipPhysics>()));
  }
  if (physics == nullptr) return;
  // During a jump the pass stops here and the last offset stays in place.
  if (const auto* drive = ship.GetInterface<IFrameShiftDrive>(); drive != nullptr && drive->IsJumping()) return;

  // A new ship: the listener moves to its module provider, which names its
  // impact-reporting module.
  if (!(ship == ship_)) {
    ship_ = ship;
    impactModule_.Reset();
    StopListening();
  }
  // Tried again in each pass while there is no provider, which covers a ship whose modules appear
  // late and a provider that has shut down.
  if (!IsListening()) {
    if (auto* modules = ship.GetInterface<IModuleProvider>()) {
      Listen(modules);
      PickImpactModule();
    }
  }
  float intensity = 0.0f;
  if (const auto* feedback = ship.GetInterface<ICockpitFeedback>()) {
    // The sources are combined by taking the largest, not the sum, so several at once do not add
    // up to a stronger shake.
    intensity = std::max(intensity, feedback->GetCockpitShakeLevel());
  }
  if (const auto* cruise = ship.GetInterface<ISupercruise>())
    intensity = std::max(intensity, cruise->GetCameraShake().x());
  if (const auto* impact = impactModule_.GetInterface<IModuleImpact>()) {
    intensity = std::max(intensity, impact->GetImpactShakeLevel());
  }
  // Set-up waits until here because the ship is not known when the activity starts.
  if (!setUp_) SetUp(ship);

  oVector4 velocity;
  physics->GetLinearVelocity(&velocity);
  oMatrix44 transform = oMatrix44::Identity();
  if (const auto* location = ship.GetInterface<ILocation>()) location->GetTransform(&transform);
  const float speed = Length3f(velocity);
  const float sideways = std::fabs(Dot3f(transform.rows[0], velocity));
  // Intensity acts as a floor under the speed term: a ratio of 0.3 gives about 0.29, but with an
  // intensity of 0.6 the factor is 0.6. A normaliser of zero skips the division and leaves
  // intensity alone.
  speedFactor_ = std::max(speedNormaliser_ > 0.0f ? DeadZone(speed / speedNormaliser_) : 0.0f, intensity);
  sidewaysFactor_ = std::max(sidewaysNormaliser_ > 0.0f ? DeadZone(sideways / sidewaysNormaliser_) : 0.0f, intensity);

  for (SineWobble& wobble : wobbles_) wobble.Advance(dt);
  // The first group grows with speed, the second with sideways speed, and the third runs at full
  // amplitude regardless. In the sum, x is the vertical movement and y, z, w are the three angles.
  const oVector4 h = oVector4::Splat(speedFactor_) * (amplitudes_[0] * wobbles_[0].Evaluate()) +
                     oVector4::Splat(sidewaysFactor_) * (amplitudes_[1] * wobbles_[1].Evaluate()) +
                     amplitudes_[2] * wobbles_[2].Evaluate();
  static_cast<oMatrix33&>(offset_) = ShakeRotation(oVector4(h.y(), h.z(), h.w(), 0.0f));
  offset_.translation = oVector4(0.0f, h.x(), 0.0f, 0.0f);
}

void CameraShakeSimulation::CameraPass() {
  CopyInput();
  ApplyLocalOffset(offset_, &Camera().transform);
  ApplyLocalOffset(offset_, &Camera().thirdTransform);
}

// --- InertialCameraSimulation ------------------------------------------------------------

namespace {

float Lerp(float from, float to, float t) { return from + t * (to - from); }

}  // namespace

InertialCameraSimulation::InertialCameraSimulation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : CameraActivity(owner, block, words) {
  UseSimulationPass(static_cast<int32_t>(Param(2)));
}

void InertialCameraSimulation::Start() { JoinAndSubscribe(); }

void InertialCameraSimulation::SimulationPass(float dt) {
  // A zero step would also make the follow ratio below 0 / 0 when the response time is zero.
  if (dt == 0.0f) return;
  const GameObjectHandle ship = TargetObject();
  GameObject* object = GameObject::FromHandle(ship);
  if (object == nullptr) return;
  if (const auto* drive = ship.GetInterface<IFrameShiftDrive>(); drive != nullptr && drive->IsJumping()) {
    timer_ += dt;
    // The fraction grows with time and is applied to what is left, so the fade speeds up. In steps
    // of a quarter of kFadeSeconds, 0.75, 0.375, 0.094 and then 0 of the start value remain; from
    // kFadeSeconds on the offsets are zero.
    const float f = std::clamp(timer_ / kFadeSeconds, 0.0f, 1.0f);
    rotation_ = rotation_ - oVector4::Splat(f) * rotation_;
    translation_ = translation_ - oVector4::Splat(f) * translation_;
    fieldOfView_ -= f * fieldOfView_;
    return;
  }
  // Outside a jump the timer is held at zero, so the next jump fades from the beginning.
  timer_ = 0.0f;

  ItemHandle item;
  if (const auto* spaceShip = ship.GetInterface<ISpaceShip>()) item = spaceShip->GetShipItem();
  float gains[ShipItemRecord::kCameraInertiaFloats] = {};
  FlightCharacteristics flight{};
  if (item.IsEmpty() || !ShipItemRecord::ReadCameraInertia(item, gains) ||
      !ShipItemRecord::ReadFlightBlock(item, &flight)) {
    return;
  }
  // Angular normalisers (pitch, yaw, roll rates), the larger of the two
  // flight records' outside supercruise.
  float rates[3] = {flight.scalars[11], flight.scalars[13], flight.scalars[12]};
  const auto* cruise = ship.GetInterface<ISupercruise>();
  const bool cruising = cruise != nullptr && cruise->IsSupercruising();
  FlightCharacteristics blend{};
  if (!cruising && ShipItemRecord::ReadBlendTarget(item, &blend)) {
    rates[0] = std::max(rates[0], blend.scalars[11]);
    rates[1] = std::max(rates[1], blend.scalars[13]);
    rates[2] = std::max(rates[2], blend.scalars[12]);
  }
  const float lateral = flight.scalars[8];
  const float forward = flight.scalars[6];
  const float topSpeed = cruising ? cruise->GetTopSpeed() : flight.scalars[0];

  const IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  const IShipControl* control = ship.GetInterface<IShipControl>();
  if (control == nullptr && object->Parent() != nullptr) {
    control = static_cast<const IShipControl*>(object->Parent()->LookupInterface(InterfaceIdFor<IShipControl>()));
  }
  if (physics == nullptr) return;
  oMatrix44 frame = oMatrix44::Identity();
  if (const auto* location = ship.GetInterface<ILocation>()) location->GetTransform(&frame);

  oVector4 omega;
  physics->GetAngularVelocity(&omega);
  // Turns a rate in radians into a share of a limit in degrees, held to -1 to 1. With a limit of
  // 60, a rate of 30 degrees a second, about 0.524 radians, gives 0.5. A limit of zero or less
  // gives 0 and avoids the division.
  auto norm = [](float value, float limitDegrees) {
    const float limit = limitDegrees * kCameraDegreesToRadians;
    return limit > 0.0f ? std::clamp(value / limit, -1.0f, 1.0f) : 0.0f;
  };
  const float pitchRate = Dot3f(omega, frame.rows[0]);
  const float yawRate = Dot3f(omega, frame.rows[1]);
  const float rollRate = Dot3f(omega, frame.rows[2]);
  const float nYaw = norm(yawRate, rates[1]);
  const float nPitch = norm(pitchRate, rates[0]);
  const float nRoll = norm(rollRate, rates[2]);
  // Damping of 0 keeps the full sway and 1 removes it; without a ship control nothing is damped.
  // It affects the three target angles, so modes 1 and 2 ignore it.
  const float keep = 1.0f - (control != nullptr ? control->cameraDamping : 0.0f);
  const float rollGain = gains[3] * kCameraDegreesToRadians;
  const float yawGain = gains[4] * kCameraDegreesToRadians;
  const float pitchUpGain = gains[5] * kCameraDegreesToRadians;
  const float pitchDownGain = gains[6] * kCameraDegreesToRadians;
  const float responseTime = gains[7];
  const float targetYaw = -nYaw * yawGain * keep;
  // The two pitch directions have their own gains, and the sign of nPitch is dropped. At -0.5 with
  // a down gain of 4 degrees and no damping the target is +2 degrees, so the sign of the gain sets
  // the direction.
  const float targetPitch = (nPitch >= 0.0f ? nPitch * pitchUpGain : -nPitch * pitchDownGain) * keep;
  const float targetRoll = -nRoll * rollGain * keep;
  // The share of the gap closed in this step. A response time of 0.25 with a step of 0.05 gives
  // 0.2; a response time at or below the step gives 1, so the value lands on the target and never
  // overshoots.
  const float follow = dt / std::max(responseTime, dt);

  uint32_t mode = Param(3) & 0xFFu;
  const auto* tracker = Owner()->LookupInterface<IHeadTracker>();
  // An active head tracker turns the default mode into the roll-only one; modes set explicitly to
  // 1 or 2 are kept.
  if (mode == 0 && tracker != nullptr && tracker->IsActive()) mode = 3;
  const float gain = ParamFloat(5);
  switch (mode) {
    case 0:
      // Yaw and pitch ease toward their targets, while roll is taken over at once.
      rotation_ = oVector4(Lerp(rotation_.x(), targetYaw, follow), Lerp(rotation_.y(), targetPitch, follow), targetRoll,
                           targetRoll);
      break;
    case 1:
      // The normalised rates times parameter 5, with no easing. The gain is used as radians,
      // without conversion.
      rotation_ = oVector4(gain * nYaw, gain * nPitch, gain * nRoll, gain * nRoll);
      break;
    case 2: {
      // Raising to the power dt makes the decay independent of the frame rate. With parameter 4 at
      // 0.75, a quarter is left after one second and half after half a second. The max keeps the
      // base from going negative, where pow would give NaN.
      const float decay = std::pow(std::max(0.0f, 1.0f - ParamFloat(4)), dt);
      // Adds up the turn rates against the ship's motion, so the view lags behind and the decay
      // brings it back.
      rotation_ = oVector4(rotation_.x() - dt * gain * yawRate, rotation_.y() - dt * gain * pitchRate,
                           rotation_.z() - dt * gain * rollRate, rotation_.w() - dt * gain * rollRate) *
                  decay;
      break;
    }
    case 3:
      rotation_ = oVector4(0.0f, 0.0f, targetRoll, targetRoll);
      break;
    default:
      break;
  }

  const oVector4 a = physics->GetLinearAcceleration();
  auto ratio = [](float value, float limit) { return limit > 0.0f ? std::clamp(value / limit, -1.0f, 1.0f) : 0.0f; };
  // Acceleration along the ship's axes as a share of its limit, times the record's gain: half the
  // limit with a gain of 0.1 moves the target by 0.05. The first two axes share the lateral limit.
  const oVector4 target(ratio(Dot3f(frame.rows[0], a), lateral) * gains[0],
                        ratio(Dot3f(frame.rows[1], a), lateral) * gains[1],
                        ratio(Dot3f(frame.rows[2], a), forward) * gains[2], 0.0f);
  translation_ = translation_ + oVector4::Splat(follow) * (target - translation_);

  oVector4 velocity;
  physics->GetLinearVelocity(&velocity);
  const float g = gains[8];
  // Follows forward speed directly, without easing. With g = 5, flying at 1.5 times top speed
  // widens the view by 7.5 degrees, and the cap of 10 is reached at twice top speed. The absolute
  // value keeps the clamp's bounds in order when g is negative.
  fieldOfView_ = topSpeed > 0.0f ? std::clamp(Dot3f(velocity, frame.rows[2]) / topSpeed * g, -2.0f * std::fabs(g),
                                              2.0f * std::fabs(g))
                                 : 0.0f;
  strength_ = 1.0f;
  if (const auto* feedback = ship.GetInterface<ICockpitFeedback>()) {
    // Sway gives way to cockpit shake: a level of 0.3 leaves 0.7 of it.
    strength_ = std::min(strength_, 1.0f - feedback->GetCockpitShakeLevel());
  }
}

void InertialCameraSimulation::CameraPass() {
  CopyInput();
  oRotationTranslation rt;
  // Strength scales a copy, so the stored rotation goes on easing undisturbed by it.
  const oVector4 angles = oVector4::Splat(strength_) * rotation_;
  rt.rotation = oQuaternion::FromEuler(oVector4(angles.x(), angles.y(), angles.z(), 0.0f));
  rt.translation = oVector4::Zero();
  oMatrix44 offset = oMatrix44::FromQuaternionTranslation(rt);
  const oVector4 t = oVector4::Splat(strength_) * translation_;
  offset.translation = oVector4(t.x(), t.y(), t.z(), 0.0f);
  ApplyLocalOffset(offset, &Camera().transform);
  ApplyLocalOffset(offset, &Camera().thirdTransform);
  // The stored change is in degrees and is converted here. Strength does not scale it.
  Camera().fieldOfView += fieldOfView_ * kCameraDegreesToRadians;
}
