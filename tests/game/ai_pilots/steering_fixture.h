// A ship for the steering tests: its control block, a location that holds a
// transform and a velocity, a drive with a flight block, a target state.
#pragma once

#include <cmath>

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/attitude_controller.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/flight_characteristics.h"
#include "tests/game/drive_properties_stub.h"

namespace steering_test {

class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

class Location final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  void GetAngularVelocity(oVector4* out) const override { *out = spin; }
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  oVector4 spin = oVector4::Zero();
};

class Drive final : public DrivePropertiesStub {
 public:
  Drive() {
    for (float& w : flight.scalars) w = 0.0f;
    flight.scalars[FlightWords::kMaxSpeed] = 200.0f;
    flight.scalars[FlightWords::kPitchRate] = 30.0f;
    flight.scalars[FlightWords::kRollRate] = 60.0f;
    flight.scalars[FlightWords::kYawRate] = 15.0f;
    flight.scalars[FlightWords::kPitchAcceleration] = 40.0f;
    flight.scalars[FlightWords::kRollAcceleration] = 80.0f;
    flight.scalars[FlightWords::kYawAcceleration] = 20.0f;
  }
  const FlightCharacteristics* GetCharacteristics() const override { return &flight; }
  oVector4 GetBoostSpeed() const override { return oVector4::Splat(boostSpeed); }
  oVector4 GetBoostDuration() const override { return oVector4::Splat(boostDuration); }
  float GetReferenceLength() const override { return referenceLength; }
  FlightCharacteristics flight;
  float boostSpeed = 0.0f;
  float boostDuration = 0.0f;
  float referenceLength = 0.0f;
};

class Target final : public ITargetState {
 public:
  void SetTargetObject(const GameObjectHandle& tracked) override { object = tracked; }
  void SetTargetPoint(const GameObjectHandle&, const char*) override {}
  GameObjectHandle GetTargetObject() const override { return object; }
  bool GetTargetTransforms(oMatrix44* world, oMatrix44* local) override {
    *world = valid ? transform : oMatrix44::Identity();
    *local = oMatrix44::Identity();
    return valid;
  }
  bool GetTargetVelocity(oVector4* out) override {
    *out = velocity;
    return true;
  }
  void SetWorldTarget(const GameObjectHandle& tracked, const oMatrix44& world) override {
    object = tracked;
    transform = world;
    ++worldTargets;
  }
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  GameObjectHandle object;
  int worldTargets = 0;
  bool valid = true;
};

struct Ship {
  Control control;
  Location location;
  Drive drive;

  SteeringShip Services() {
    SteeringShip s;
    s.control = &control;
    s.location = &location;
    s.drive = &drive;
    s.physicsFrame = 1.0f / 60.0f;
    return s;
  }
  float Demand(int channel) const { return control.controls[channel].x(); }
};

// The rows of a turn of `angle` radians about a unit axis.
inline oMatrix33 Turned(oVector4 axis, float angle) {
  oMatrix33 m = oMatrix33::Identity();
  m.RotateAboutAxis(axis, angle);
  return m;
}

// A unit controller that only holds its pilot.
class TestUnit final : public IUnitController {
 public:
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot* p) override { pilot = p; }
  void ClearPilot() override { pilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  IAIPilot* pilot = nullptr;
};

// The two target states a pursuing command steers by.
class TestTargeting final : public ITargetCalculation {
 public:
  ITargetState* GetTargetState(uint32_t index) override { return index < 2 ? &states[index] : nullptr; }
  Target states[2];
};

}  // namespace steering_test
