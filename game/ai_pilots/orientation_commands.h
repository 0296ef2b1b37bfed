// The AI commands that fly by fixed recipes of their records: holding an
// attitude built from two directions (SetOrientation), playing timed steps
// of rotation and thrust demands (ExecuteManeuver), both at once with the
// steps' rotations on top of the held attitude
// (SetOrientationExecuteManeuver), holding a thrust (SetThrusters), and
// drifting with the rotation at zero (IdleFlight). None ends by itself; the
// manoeuvres raise a completion counter (their int query) from the frame
// their last step ends.
//
// Records (offsets after the word at +0):
//   SetOrientation                 +4 OrientationSpec (20 bytes), +24 gain block
//   SetOrientationExecuteManeuver  the same, +40 step array, +44 step count
//   ExecuteManeuver                +4 step array, +8 step count
//   SetThrusters                   +4 enabled, +5 scaling mode (1: by the
//                                  distance to the target over top speed),
//                                  +6 use avoidance, +7 boost (bytes);
//                                  +8, +12, +16 lateral, vertical, forward
// Step arrays outside the command's data are read as no steps. Game thread.
#pragma once

#include <cstdint>

#include "game/ai_pilots/attitude_controller.h"
#include "game/ai_pilots/direction_source.h"
#include "game/ai_pilots/updating_activity.h"

class IDriveProperties;
class ILocation;
class IObstacleAvoidance;
class IShipControl;
class ITargetCalculation;
class ITargetState;
class IUnitController;

struct ManeuverStep {
  float yaw;
  float pitch;
  float roll;
  uint32_t thrust;
  float lateral;
  float vertical;
  float forward;
  uint32_t progressAxis;  // 1 right, 2 up, 3 forward; else none
  float threshold;        // radians, signed
  float maxDuration;      // seconds
};
static_assert(sizeof(ManeuverStep) == 40, "a manoeuvre step is 40 bytes");

// The length of one physics frame (step length times sub-steps) of the
// physics system the owner finds; 0 without one.
float PhysicsFrameOf(IActivityOwner* owner);

// The ship services the recipes read and write.
struct RecipeShip {
  IShipControl* control = nullptr;
  const ILocation* location = nullptr;
  IObstacleAvoidance* avoidance = nullptr;
};

// The playback of a step list: the current step, its turned angle and
// time, the thrust of the current step and the completion counter.
class ManeuverPlayback {
 public:
  // addToCurrent: the steps' rotations are offsets on the demands already
  // written this frame.
  void Play(const RecipeShip& ship, const ManeuverStep* steps, uint32_t count, float dt, bool addToCurrent);
  uint32_t Completions() const { return completions_; }
  uint32_t StepIndex() const { return step_; }

 private:
  float thrust_[3] = {0.0f, 0.0f, 0.0f};
  uint32_t completions_ = 0;
  uint32_t step_ = 0;
  float turned_ = 0.0f;
  float time_ = 0.0f;
};

class SetOrientation final : public UpdatingActivity<SetOrientation> {
 public:
  static constexpr const char* kClassName = "SetOrientation";
  static constexpr uint32_t kPoolElements = 64;
  SetOrientation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);

 private:
  SteeringShip steering_;
  ITargetCalculation* targeting_ = nullptr;
  AttitudeController attitude_;
  DirectionSource directions_;
};

class ExecuteManeuver final : public UpdatingActivity<ExecuteManeuver> {
 public:
  static constexpr const char* kClassName = "ExecuteManeuver";
  static constexpr uint32_t kPoolElements = 20;
  ExecuteManeuver(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override { JoinList(); }
  bool IsBlocking() const override { return true; }
  int32_t GetInt() const override { return static_cast<int32_t>(playback_.Completions()); }
  bool Update(float dt);

 private:
  RecipeShip ship_;
  ManeuverPlayback playback_;
};

class SetOrientationExecuteManeuver final : public UpdatingActivity<SetOrientationExecuteManeuver> {
 public:
  static constexpr const char* kClassName = "SetOrientationExecuteManeuver";
  static constexpr uint32_t kPoolElements = 20;
  SetOrientationExecuteManeuver(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool IsBlocking() const override { return true; }
  int32_t GetInt() const override { return static_cast<int32_t>(playback_.Completions()); }
  bool Update(float dt);

 private:
  SteeringShip steering_;
  RecipeShip ship_;
  ITargetCalculation* targeting_ = nullptr;
  AttitudeController attitude_;
  DirectionSource directions_;
  ManeuverPlayback playback_;
};

class SetThrusters final : public UpdatingActivity<SetThrusters> {
 public:
  static constexpr const char* kClassName = "SetThrusters";
  static constexpr uint32_t kPoolElements = 64;
  SetThrusters(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);

 private:
  RecipeShip ship_;
  const IDriveProperties* drive_ = nullptr;
  ITargetCalculation* targeting_ = nullptr;
  ITargetState* target_ = nullptr;
};

class IdleFlight final : public UpdatingActivity<IdleFlight> {
 public:
  static constexpr const char* kClassName = "IdleFlight";
  static constexpr uint32_t kPoolElements = 64;
  IdleFlight(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override { JoinList(); }
  bool Update(float dt);

 private:
  RecipeShip ship_;
  const IUnitController* unit_ = nullptr;
};
