#include "game/cameras/camera_shake.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "game/cameras/camera_stack_component.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/target_calculation.h"
#include "game/items/flight_characteristics.h"
#include "game/items/ship_item_record.h"

void ApplyLocalOffset(const oMatrix44& offset, oMatrix44* camera) {
  const oMatrix44 c = *camera;
  for (int i = 0; i < 3; ++i) camera->rows[i] = c.TransformVector(offset.rows[i]);
  camera->translation = c.TransformVector(offset.translation) + c.translation;
}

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
  offset_.translation = oVector4::Zero();
}

oVector4 SimpleCameraShake::Vector(uint32_t first) const {
  return oVector4(ParamFloat(first), ParamFloat(first + 1), ParamFloat(first + 2), 0.0f);
}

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
  if (!(dt > 0.0f) || LayerInput() == nullptr) return;
  translation_.Advance(dt);
  rotation_.Advance(dt);
  const oVector4 t = translation_.Evaluate();
  const oVector4 a = rotationAmplitude_ * rotation_.Evaluate();
  static_cast<oMatrix33&>(offset_) = ShakeRotation(a);
  offset_.translation = translationAmplitude_ * t;
  offset_.translation = oVector4(offset_.translation.x(), offset_.translation.y(), offset_.translation.z(), 0.0f);
}

void SimpleCameraShake::CameraPass() {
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

float CameraShakeSimulation::DeadZone(float factor) {
  const float f = std::min(1.0f, factor);
  return f < 0.02f ? 0.0f : (f - 0.02f) * 1.0204082f;
}

void CameraShakeSimulation::Start() { JoinAndSubscribe(); }

GameObjectHandle CameraShakeSimulation::TargetShip() const {
  auto* calculation = Owner() != nullptr ? Owner()->LookupInterface<ITargetCalculation>() : nullptr;
  const ITargetState* state = calculation != nullptr ? calculation->GetTargetState(0) : nullptr;
  return state != nullptr ? state->GetTargetObject() : GameObjectHandle();
}

void CameraShakeSimulation::SetUp(const GameObjectHandle& ship) {
  setUp_ = true;
  ItemHandle item;
  if (const auto* spaceShip = ship.GetInterface<ISpaceShip>()) item = spaceShip->GetShipItem();
  float groups[ShipItemRecord::kCameraShakeFloats];
  if (!item.IsEmpty() && ShipItemRecord::ReadCameraShake(item, groups)) {
    for (uint32_t g = 0; g < 3; ++g) {
      const float* group = groups + 8 * g;
      wobbles_[g].Set(oVector4::Load(group + 4), kCameraWaveFrequencies, kCameraWaveAmplitudes, kCameraWaveCount);
      amplitudes_[g] = oVector4(group[0], group[1] * kCameraDegreesToRadians, group[2] * kCameraDegreesToRadians,
                                group[3] * kCameraDegreesToRadians);
    }
  }
  const auto* cruise = ship.GetInterface<ISupercruise>();
  if (cruise != nullptr && cruise->IsSupercruising()) {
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
  const GameObjectHandle ship = TargetShip();
  GameObject* object = GameObject::FromHandle(ship);
  if (object == nullptr) return;
  const auto* physics = ship.GetInterface<IShipPhysics>();
  if (physics == nullptr && object->Parent() != nullptr) {
    physics = static_cast<const IShipPhysics*>(object->Parent()->LookupInterface(InterfaceIdFor<IShipPhysics>()));
  }
  if (physics == nullptr) return;
  if (const auto* drive = ship.GetInterface<IFrameShiftDrive>(); drive != nullptr && drive->IsJumping()) return;

  // A new ship: its first impact-reporting module.
  if (!(ship == ship_)) {
    ship_ = ship;
    impactModule_.Reset();
    if (const auto* modules = ship.GetInterface<IModuleProvider>()) {
      for (int32_t i = modules->GetFirstModuleIndex(); i <= modules->GetLastModuleIndex(); ++i) {
        GameObjectHandle module = modules->GetModuleHandle(i);
        if (module.GetInterface<IModuleImpact>() != nullptr) {
          impactModule_ = module;
          break;
        }
      }
    }
  }
  float intensity = 0.0f;
  if (const auto* feedback = ship.GetInterface<ICockpitFeedback>()) {
    intensity = std::max(intensity, feedback->GetCockpitShakeLevel());
  }
  if (const auto* cruise = ship.GetInterface<ISupercruise>())
    intensity = std::max(intensity, cruise->GetCameraShake().x());
  if (const auto* impact = impactModule_.GetInterface<IModuleImpact>()) {
    intensity = std::max(intensity, impact->GetImpactShakeLevel());
  }
  if (!setUp_) SetUp(ship);

  oVector4 velocity;
  physics->GetLinearVelocity(&velocity);
  oMatrix44 transform = oMatrix44::Identity();
  if (const auto* location = ship.GetInterface<ILocation>()) location->GetTransform(&transform);
  const float speed = Length3f(velocity);
  const float sideways = std::fabs(Dot3f(transform.rows[0], velocity));
  speedFactor_ = std::max(speedNormaliser_ > 0.0f ? DeadZone(speed / speedNormaliser_) : 0.0f, intensity);
  sidewaysFactor_ = std::max(sidewaysNormaliser_ > 0.0f ? DeadZone(sideways / sidewaysNormaliser_) : 0.0f, intensity);

  for (SineWobble& wobble : wobbles_) wobble.Advance(dt);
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
