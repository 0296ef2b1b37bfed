// The duties whose score is their weight or a constant: player control and
// the dummy (they yield to any higher score), wingman, formation and patrol
// (they yield only to a score more than 25 percent above theirs), and flee
// and flyby (a fixed 3.0 that any score above 1.5 beats). Their starts set
// the unit's named state; the parameter setters register a duty once its
// object exists.
//
// Flee, flyby, formation and patrol fly by placing the ship's navigation
// target (targeting state 0) each frame from their update list in the
// activity update hub; the flee duty also writes the thrust demands and the
// flyby duty the forward demand and both fire triggers. Their second list,
// in the scene's frame-shift hub, re-bases what they store in world axes.
// The owner binds the ship's services (DutyShip); a duty without them
// scores and starts as before and its update does nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/duty.h"
#include "game/interfaces/tactic_sets.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class GameObject;
class GenericParamTable;
class IDriveProperties;
class ILocation;
class IObstacleAvoidance;
class IPowerPlant;
class IShipControl;
class ITargetState;

// The ship's services a duty's update uses, and the hubs of its two lists
// (null where the ship has none).
struct DutyShip {
  const ILocation* location = nullptr;
  IShipControl* control = nullptr;
  IObstacleAvoidance* avoidance = nullptr;
  IDriveProperties* drive = nullptr;
  IPowerPlant* power = nullptr;
  GenericParamTable* blackboard = nullptr;
  ITargetState* navigation = nullptr;  // targeting state 0
  // The object of the duty's owning component (the flyby duty removes it
  // at the end of its path).
  GameObjectHandle owner;
  void* updateHub = nullptr;
  void* shiftHub = nullptr;
};
// The services of a ship's game object: its own interfaces, then its
// parents'.
DutyShip DutyShipOf(GameObject* object);

// The two values a route point keeps in its words: the arrival radius (m;
// a negative radius ends a flyby's path) and the dwell time at the point
// (s, patrols only).
float PointRadius(const PatrolPoint& point);
float PointDwell(const PatrolPoint& point);
void SetPointValues(PatrolPoint* point, float radius, float dwell);

// The fixed world target: the navigation target holds the rows and the
// point and follows no object.
void PlaceWorldTarget(ITargetState* target, const oMatrix33& rows, oVector4 point);
// The target held in the object's frame (rows and point given in it).
void PlaceLocalTarget(ITargetState* target, const GameObjectHandle& object, const oMatrix33& rows, oVector4 point);

// A duty of one key, one interrupt factor and one unit state.
class WeightedDuty : public Duty {
 public:
  WeightedDuty(IUnitController* unit, const char* name, uint32_t key, float factor, bool allLanes, const char* state);
  oStringA Name() const override { return oStringA(name_); }
  oVector4 Evaluate(float) override { return oVector4(weight_, 0.0f, 0.0f, 0.0f); }
  uint32_t Key() const override { return key_; }
  oVector4 InterruptFactor(uint32_t) const override {
    return allLanes_ ? oVector4::Splat(factor_) : oVector4(factor_, 0.0f, 0.0f, 0.0f);
  }
  void Start() override { SetUnitState(state_); }
  void Stop() override {}

 private:
  const char* name_;
  uint32_t key_;
  float factor_;
  bool allLanes_;
  const char* state_;
};

class PlayerControlDuty final : public WeightedDuty {
 public:
  explicit PlayerControlDuty(IUnitController* unit)
      : WeightedDuty(unit, "Player control duty", 7, 1.0f, true, "PlayerShipControl") {}
};

class DummyDuty final : public WeightedDuty {
 public:
  explicit DummyDuty(IUnitController* unit) : WeightedDuty(unit, "Dummy duty", 7, 1.0f, true, "Inactive") {}
};

class WingmanDuty final : public WeightedDuty {
 public:
  explicit WingmanDuty(IUnitController* unit) : WeightedDuty(unit, "Wingman duty", 9, 0.8f, false, "FollowTarget") {}
  // Registers once the leader is going live or later, unless disabled.
  void SetLeader(const GameObjectHandle& leader, bool disabled);
  const GameObjectHandle& Leader() const { return leader_; }

 private:
  GameObjectHandle leader_;
};

class FormationDuty final : public Duty {
 public:
  explicit FormationDuty(IUnitController* unit);
  ~FormationDuty() override;
  void BindShip(const DutyShip& ship);
  oStringA Name() const override { return oStringA("Formation duty"); }
  oVector4 Evaluate(float) override { return oVector4(weight_, 0.0f, 0.0f, 0.0f); }
  uint32_t Key() const override { return 6; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  // Joins both lists, publishes the hold speed factor and selects the hold
  // state.
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  // The formation frame follows the scene unless it hangs on a reference.
  bool FrameShift(const oMatrix44& shift);
  // "HoldAtTarget:SpeedFactor" from the formation speed: 0.5 without one,
  // else the share of top speed; a speed above top speed raises the
  // distribution's channel 1 (engines) to 8 half-pips.
  void UpdateSpeedFactor();
  // "HoldDistanceFromTarget" when holding a distance, else "HoldAtTarget".
  void SelectHoldState() const;
  // Registers when the handle is unset or its object is going live or
  // later, unless disabled.
  void SetReferenceObject(const GameObjectHandle& reference, bool disabled);

  bool IsRunning() const { return running_; }
  GameObjectHandle reference;
  oMatrix44 offset = oMatrix44::Identity();
  float referenceDistance = 0.0f;
  bool alignToTarget = false;
  bool holdDistance = false;
  float speed = -1.0f;

  UpdateSlot updateSlot_;
  UpdateSlot shiftSlot_;

 private:
  bool running_ = false;
  DutyShip ship_;
};

class PatrolDuty final : public Duty {
 public:
  explicit PatrolDuty(IUnitController* unit);
  ~PatrolDuty() override;
  void BindShip(const DutyShip& ship);
  oStringA Name() const override { return oStringA("Patrol duty"); }
  // The weight while the reference object is unset or going live or later;
  // the duty joins its frame-shift list.
  oVector4 Evaluate(float) override;
  uint32_t Key() const override { return 8; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  // "Follow Patrol Position"; on the first start the point index becomes 0,
  // or with two or more points a process-wide counter modulo their count.
  // Each start clears the dwell timer.
  void Start() override;
  void Stop() override;
  // Along the points (arrival radius, then the dwell), or without points
  // round an orbit of the frame whose centre may roam.
  bool Update(float dt);
  bool FrameShift(const oMatrix44& shift);

  int32_t PointIndex() const { return pointIndex_; }
  float DwellTimer() const { return dwellTimer_; }
  oVector4 OrbitCentre() const { return centre_; }
  GameObjectHandle reference;
  oMatrix44 offset = oMatrix44::Identity();  // the patrol frame
  float radii[2] = {1000.0f, 1000.0f};
  oVector4 patrolVector = oVector4::Zero();
  float rate = 0.5f;
  float phaseDivisor = 0.0f;
  oArray<PatrolPoint> points;
  // The count the first start draws from (the points' count when set).
  uint32_t pointCount = 0;

  UpdateSlot updateSlot_;
  UpdateSlot shiftSlot_;

 private:
  // The ship's position in the frame the points are in.
  oVector4 ShipPositionInFrame(const oMatrix44& own) const;
  void Place(const oMatrix33& rows, oVector4 point) const;

  int32_t pointIndex_ = -1;
  DutyShip ship_;
  oVector4 centre_ = oVector4::Zero();
  float phase1_ = 0.0f;
  float phase2_ = 0.0f;
  float dwellTimer_ = 0.0f;
  float centreAngle_ = 0.0f;
};

// Flee and flyby: 3.0 on every lane; while running, any challenger counts
// double.
class FleeDuty final : public Duty {
 public:
  FleeDuty(IUnitController* unit, IShipControl* control);
  ~FleeDuty() override;
  void BindShip(const DutyShip& ship);
  oStringA Name() const override { return oStringA("Flee duty"); }
  // Also joins the frame-shift list.
  oVector4 Evaluate(float) override;
  uint32_t Key() const override { return 4; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(2.0f, 0.0f, 0.0f, 0.0f); }
  void Start() override;
  // Clears the boost and writes 0 to the vertical, lateral and forward
  // demands.
  void Stop() override;
  // Targets a point 1000 m along the flee direction and weaves sideways
  // and up and down at a forward demand of at least 0.5.
  bool Update(float dt);
  // The flee direction turns with the scene.
  bool FrameShift(const oMatrix44& shift);
  float Timer() const { return timer_; }
  // The flee direction (used as given, not normalised).
  oVector4 away = oVector4(0.0f, 0.0f, 1.0f, 0.0f);

  UpdateSlot updateSlot_;
  UpdateSlot shiftSlot_;

 private:
  IShipControl* control_;
  float timer_ = 0.0f;
  DutyShip ship_;
};

class FlybyDuty final : public Duty {
 public:
  explicit FlybyDuty(IUnitController* unit);
  ~FlybyDuty() override;
  void BindShip(const DutyShip& ship);
  oStringA Name() const override { return oStringA("Flyby duty"); }
  // Also joins the frame-shift list.
  oVector4 Evaluate(float) override;
  uint32_t Key() const override { return 8; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(2.0f, 0.0f, 0.0f, 0.0f); }
  void Start() override;
  void Stop() override;
  // Flies the path's points in turn with both triggers held; a point of
  // negative radius ends the path and removes the owner's object.
  bool Update(float dt);
  bool FrameShift(const oMatrix44& shift);

  int32_t PointIndex() const { return pointIndex_; }
  oMatrix44 path = oMatrix44::Identity();
  float throttle = 0.5f;
  oArray<PatrolPoint> points;

  UpdateSlot updateSlot_;
  UpdateSlot shiftSlot_;

 private:
  int32_t pointIndex_ = 0;
  DutyShip ship_;
};
