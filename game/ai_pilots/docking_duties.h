// The docking duty flies a ship from open space onto a pad of a station;
// the launch duty flies it off its pad, out of the station and away. Both
// keep their progress as a state number (replicated as the group's
// "stage"), place targeting state 0 each frame from their update list and
// put the unit into the named states whose commands fly to that target.
// The station side (pads, routes, lanes, entrance tickets) is the station
// object's ILaunchBay; the ship side its IShipDocking, and its entrance
// ticket and clearance its ILaunchBayClient.
//
// Paths, as the station's controller gives them per pad: the inside path
// is the pad's route (distance 0 at the pad's end), the approach segment
// the route's lane, and the outside path the span from the lane's start
// node to its first waypoint. Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/duty.h"
#include "game/ai_pilots/simple_duties.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class GameObject;
class IDockingComputer;
class ILaunchBay;
class ILaunchBayClient;
class IShipDocking;
class IShipPhysics;
class ITacticSets;

// What the docking and launch duties ask of the ship beside DutyShip (null
// where it has none).
struct DockingShip {
  IShipDocking* docking = nullptr;
  ILaunchBayClient* clearance = nullptr;
  IDockingComputer* computer = nullptr;
  IShipPhysics* physics = nullptr;
  ITacticSets* tactics = nullptr;
  // Marks the ship's object dirty for replication (nothing when unset).
  std::function<void()> markDirty;
};
DockingShip DockingShipOf(GameObject* object);

// The part both duties share: the station and target handles, the
// member, the exclusion tokens of the station's objects and the target
// and distance rules.
class StationDuty : public Duty {
 public:
  static constexpr uint8_t kNoPad = 0xFF;

  explicit StationDuty(IUnitController* unit) : Duty(unit) {}
  void BindShip(const DutyShip& ship, const DockingShip& docking);
  void SetDirtyMark(std::function<void()> mark) { dock_.markDirty = std::move(mark); }

  const GameObjectHandle& StationHandle() const { return station_; }
  const GameObjectHandle& TargetHandle() const { return target_; }
  const GameObjectHandle& MemberHandle() const { return member_; }
  size_t TokenCount() const { return tokens_.size(); }

 protected:
  // The object with the docking controller: the handle's own object or
  // its station (IParentLink); false when there is none. The target is
  // kept only for a live handle.
  bool TakeTarget(const GameObjectHandle& handle);
  ILaunchBay* Station() const;
  // The station's objects (it and its descendants) each given an
  // exclusion token once.
  void CollectStationObjects(const GameObjectHandle& object);
  void ForgetStationObjects();
  // The ship's bounding radius.
  float Size() const;
  oMatrix44 Own() const;
  // Targeting state 0's target in the world (zero without one) and the
  // ship's distance to it.
  oVector4 TargetPoint() const;
  float TargetDistance() const;
  // "Docking:ApproachSpeedFactor" := speed / top speed.
  void SetSpeedFactor(float speed) const;
  void SetLocal(const oMatrix44& local) const;
  void SetWorld(const oMatrix44& world) const;
  void SetTargetStation() const;
  // The entrance ticket the ship holds (-1: none) and giving it back.
  int32_t Slot() const;
  void ReleaseSlot(bool inbound) const;
  void LookAhead(bool on) const;
  // The ship's landing reference point in the ship's frame.
  oMatrix44 DockingReference() const;
  // The distance of the ship from the line through the pad's approach.
  float DistanceFromPadLine(uint8_t pad) const;

  DutyShip ship_;
  DockingShip dock_;
  GameObjectHandle station_;
  GameObjectHandle target_;
  GameObjectHandle member_;
  std::vector<std::shared_ptr<void>> tokens_;
  std::vector<GameObjectHandle> stationObjects_;
};

class DockingDuty final : public StationDuty {
 public:
  enum State : int32_t {
    kIdle = 0,
    kApproachStation = 1,
    kWaitPermission = 2,
    kToHoldingSpot = 3,
    kHold = 4,
    kToOutsidePath = 5,
    kOutsidePath = 6,
    kOutsidePathTail = 7,
    kEnter = 8,
    kInsidePath = 9,
    kDirectToPad = 10,
    kDescend = 11,
    kFinished = 12,
  };
  static constexpr float kPermissionSeconds = 10.0f;
  static constexpr float kClimbStart = 600.0f;

  explicit DockingDuty(IUnitController* unit);
  ~DockingDuty() override;
  oStringA Name() const override { return oStringA("Docking duty"); }
  // The weight while the station and the target are fully live, the station
  // has a docking controller and the state is not 12.
  oVector4 Evaluate(float) override;
  uint32_t Key() const override { return 2; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  void SetMember(const GameObjectHandle& member, bool disabled);
  void SetDockTarget(const GameObjectHandle& target, bool disabled);
  void ApplyParameters(bool disabled);
  void SetDockingState(int32_t value, bool disabled);
  void Reset();

  int32_t GetState() const { return state_; }
  float PathDistance() const { return pathDistance_; }
  float ClimbHeight() const { return climb_[0]; }
  float PermissionTimer() const { return permissionTimer_; }
  const oMatrix44& HoldingTransform() const { return holding_; }

  UpdateSlot updateSlot_;

 private:
  // Step 15: reset and clear the pilot's docking parameters.
  void Abort();
  bool Permitted(float dt, bool* aborted);
  void ComputeHoldingSpot(uint8_t pad);
  // The path-tail guard; true when the ship strayed back to state 3.
  bool GuardTail(uint8_t pad);
  // The pad transform corrected by the ship's landing reference (weight w).
  oMatrix44 Corrected(const oMatrix44& transform, float w) const;
  void JoinList();
  void LeaveList();

  float permissionTimer_ = kPermissionSeconds;
  bool onPath_ = false;
  float stuckTimer_ = 0.0f;
  float climb_[4] = {kClimbStart, 0.0f, 0.0f, 0.0f};
  float renewalTimer_ = -1.0f;
  int32_t state_ = kFinished;
  float pathDistance_ = 0.0f;
  bool queued_ = false;
  float startDistance_ = 0.0f;
  oMatrix44 holding_ = oMatrix44::Identity();
  bool holdingComputed_ = false;
  float entryValue_ = 0.0f;
  oMatrix33 entryRows_ = oMatrix33::Identity();
};

class LaunchDuty final : public StationDuty {
 public:
  enum State : int32_t {
    kIdle = 0,
    kStart = 257,
    kLeavePad = 258,
    kLift = 259,
    kInsidePath = 260,
    kClimbToExit = 261,
    kCutOver = 262,
    kCutOverNoInterior = 263,
    kClearance = 264,
    kClearanceNoPath = 265,
    kInsidePathEnd = 266,
    kDeparture = 267,
    kSegmentEnd = 268,
    kOuterPath = 269,
    kOutsidePath = 270,
    kFinished = 271,
  };

  explicit LaunchDuty(IUnitController* unit);
  ~LaunchDuty() override;
  oStringA Name() const override { return oStringA("Launch duty"); }
  oVector4 Evaluate(float) override;
  uint32_t Key() const override { return 2; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  void SetMember(const GameObjectHandle& member, bool disabled);
  void SetLaunchTarget(const GameObjectHandle& target, bool disabled);
  void ApplyParameters(bool disabled);
  void SetLaunchState(int32_t value, bool disabled);
  void EnterInnerPath();
  bool HasLeftPadLine(uint8_t pad);

  int32_t GetState() const { return state_; }
  uint8_t Pad() const { return pad_; }
  float PathDistance() const { return pathDistance_; }

  UpdateSlot updateSlot_;

 private:
  float PadDistance() const;
  oMatrix44 InsideTarget() const;
  // The end of the launch segment moved 150 m on along it.
  oVector4 DeparturePoint(oMatrix33* rows) const;
  // Into the outer path (the end of steps 11 and 12).
  void EnterOuterPath();
  bool Finish(bool release);
  bool Hold();
  bool AskQueue();
  void JoinList();
  void LeaveList();

  uint8_t pad_ = kNoPad;
  int32_t state_ = kFinished;
  float pathDistance_ = 0.0f;
  float firstClimbDistance_ = 0.0f;
  float liftReference_ = 0.0f;
  float cutOver_ = 0.0f;
  bool onPadLine_ = false;
};
