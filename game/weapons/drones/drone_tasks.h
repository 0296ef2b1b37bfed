// The steps of a limpet drone's job, which the drone component runs in
// order on the machine with authority over the drone. The controller builds
// the cargo job as pursue, approach, hold, siphon, detach; a released drone
// gets one drift. Each task moves the drone by working out its next world
// transform and velocity and handing them to the drone's placement and rig
// (nothing here is simulated). The drone faces along its own negative Y
// axis.
//
// Every task fails rather than waits: a target that is gone or is no ship,
// no free attach point or a lost attach record end the whole run (the drone
// then tells its owner's pilot). Pursue and approach do nothing with a time
// step of 0 or less.
//
// Game thread (the drone update list's pass).
#pragma once

#include <cstdint>

#include "game/interfaces/drone_tasks.h"
#include "src/core/maths/matrix.h"

struct KinematicOutput;

// The limpet values of the controller module's item data, by role.
struct LimpetParams {
  float speed = 0.0f;     // m/s
  float turnRate = 0.0f;  // degrees per second
  float holdTime = 0.0f;  // s
  int32_t minimumUnits = 0;
  int32_t maximumUnits = 0;
};

// Turns unit direction a toward unit direction b by at most r radians
// (along the great circle); b itself when it lies within r, or when its
// part across a is too short to say which way to turn.
oVector4 TurnDirectionToward(oVector4 a, oVector4 b, float r);
// A frame whose negative Y axis looks along the direction, at a position.
oMatrix44 DroneFacing(oVector4 direction, oVector4 position);

class DronePursueTask final : public DroneTask {
 public:
  static constexpr float kFinishMargin = 40.0f;
  static constexpr float kAcceleration = 10.0f;
  explicit DronePursueTask(const LimpetParams& limpet) : speed_(limpet.speed), turnRate_(limpet.turnRate) {}
  void Enter() override;
  void Update(float dt) override;
  bool IsFinished() const override { return finished_; }
  bool HasFailed() const override { return failed_; }
  float FinishDistanceSquared() const { return finishDistanceSquared_; }

 private:
  float speed_;
  float turnRate_;
  bool failed_ = false;
  float finishDistanceSquared_ = 0.0f;
  bool finished_ = false;
  oVector4 targetOffset_ = oVector4::Zero();
};

class DroneApproachTask final : public DroneTask {
 public:
  static constexpr float kSpeedShare = 0.25f;
  static constexpr float kShieldDamage = 0.01f;
  explicit DroneApproachTask(const LimpetParams& limpet)
      : speed_(limpet.speed * kSpeedShare), turnRate_(limpet.turnRate) {}
  void Enter() override;
  void Update(float dt) override;
  bool IsFinished() const override { return phase_ == 2; }
  bool HasFailed() const override { return failed_; }
  int32_t Phase() const { return phase_; }

 private:
  bool StrikesShield(oVector4 p, const oMatrix44& targetAt);
  float speed_;
  float turnRate_;
  bool failed_ = false;
  float distance_ = 0.0f;
  const KinematicOutput* record_ = nullptr;
  oVector4 relativeVelocity_ = oVector4::Zero();
  float decay_ = 0.0f;
  float targetRadiusSquared_ = 0.0f;
  int32_t phase_ = 0;
};

class DroneHoldTask final : public DroneTask {
 public:
  explicit DroneHoldTask(const LimpetParams& limpet) : baseTime_(limpet.holdTime) {}
  void Enter() override;
  void Update(float dt) override;
  bool IsFinished() const override { return finished_; }
  bool HasFailed() const override { return failed_; }

 private:
  float baseTime_;
  float elapsed_ = 0.0f;
  bool failed_ = false;
  const KinematicOutput* record_ = nullptr;
  bool finished_ = false;
};

class DroneSiphonTask final : public DroneTask {
 public:
  static constexpr const char* kHatchName = "CargoHatch";
  explicit DroneSiphonTask(const LimpetParams& limpet);
  void Update(float dt) override;
  bool IsFinished() const override { return true; }
  bool HasFailed() const override { return failed_; }
  uint8_t Units() const { return units_; }

 private:
  bool failed_ = false;
  const KinematicOutput* record_ = nullptr;
  uint8_t units_ = 0;
};

class DroneDetachTask final : public DroneTask {
 public:
  static constexpr float kBackOffSpeed = 2.0f;
  static constexpr float kCoastSeconds = 5.0f;
  void Enter() override;
  void Update(float dt) override;
  bool IsFinished() const override { return finished_; }
  bool HasFailed() const override { return failed_; }

 private:
  float timeLeft_ = kCoastSeconds;
  bool failed_ = false;
  bool finished_ = false;
};

class DroneDriftTask final : public DroneTask {
 public:
  static constexpr float kDriftSeconds = 3.0f;
  void Update(float dt) override;
  bool IsFinished() const override { return finished_; }
  bool HasFailed() const override { return failed_; }

 private:
  float elapsed_ = 0.0f;
  bool failed_ = false;
  bool finished_ = false;
};
