// ITacticSets: the duty parameters of a ship or a group as behaviours,
// group commands and customisation records set them. Each setter stores the
// values of one duty kind for one member (weight: how strongly the member's
// unit is offered the duty; 0 or less withdraws it) and hands them to the
// member's duty. Game thread; on a machine without authority the request is
// sent to the authority.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

// A route point of a patrol: a point in the patrol's frame and two values
// kept with it (on the wire five 32-bit words: x, y, z, the two values).
struct PatrolPoint {
  oVector4 position;
  uint32_t values[2] = {0, 0};
};

class ITacticSets {
 public:
  static constexpr const char* kInterfaceName = "ITacticSets";

  // Attack the target from attack slot 0 to 2.
  virtual void SetAttackParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                                   int32_t attackSlot, bool disabled) = 0;
  // Fly as wingman of the leader.
  virtual void SetWingmanParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& leader,
                                    bool disabled) = 0;
  // Hold the offset from the reference object (none: the offset is in the
  // scene); speed -1: none.
  virtual void SetFormationParameters(float weight, float referenceDistance, float speed,
                                      const GameObjectHandle& member, const GameObjectHandle& referenceObject,
                                      const oMatrix44& offset, bool alignToTarget, bool holdDistance,
                                      bool disabled) = 0;
  // Patrol around the offset (relative to the reference object when there
  // is one) on the radii, vector and rate, or along the points.
  virtual void SetPatrolParameters(const float radii[2], oVector4 patrolVector, float rate,
                                   const GameObjectHandle& member, const GameObjectHandle& referenceObject,
                                   const oMatrix44& offset, float weight, const PatrolPoint* points,
                                   uint32_t pointCount, float phaseDivisor, bool disabled) = 0;

  // The other duty kinds; each Clear withdraws the member's duty of the
  // kind and forgets its parameters (ClearAttackSlot one slot).
  virtual void SetLaunchParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                                   uint32_t stage, bool disabled) {
    (void)weight, (void)member, (void)target, (void)stage, (void)disabled;
  }
  virtual void ClearLaunchParameters(const GameObjectHandle& member) { (void)member; }
  virtual void SetDockingParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                                    uint32_t stage, bool disabled) {
    (void)weight, (void)member, (void)target, (void)stage, (void)disabled;
  }
  virtual void ClearDockingParameters(const GameObjectHandle& member) { (void)member; }
  virtual void ClearFormationParameters(const GameObjectHandle& member) { (void)member; }
  virtual void ClearAttackSlot(const GameObjectHandle& member, uint32_t slot) { (void)member, (void)slot; }
  virtual void ClearWingmanParameters(const GameObjectHandle& member) { (void)member; }
  virtual void ClearPatrolParameters(const GameObjectHandle& member) { (void)member; }
  virtual void SetFleeParameters(float weight, const float away[3], const GameObjectHandle& member, bool disabled) {
    (void)weight, (void)away, (void)member, (void)disabled;
  }
  virtual void ClearFleeParameters(const GameObjectHandle& member) { (void)member; }
  virtual void SetReactParameters(float weight, float reaction, const GameObjectHandle& member, bool disabled) {
    (void)weight, (void)reaction, (void)member, (void)disabled;
  }
  virtual void ClearReactParameters(const GameObjectHandle& member) { (void)member; }
  virtual void SetMiningParameters(float weight, float valueA, float valueB, const GameObjectHandle& member,
                                   bool disabled) {
    (void)weight, (void)valueA, (void)valueB, (void)member, (void)disabled;
  }
  virtual void ClearMiningParameters(const GameObjectHandle& member) { (void)member; }
  // destination: the frame's key and the place in it (a translation of
  // not-a-number: no point).
  virtual void SetCruiseParameters(float weight, const GameObjectHandle& member, uint64_t frameKey,
                                   const double destination[4][4], double cruiseDistance,
                                   const GameObjectHandle& target, bool cruiseFlag, bool disabled) {
    (void)weight, (void)member, (void)frameKey, (void)destination, (void)cruiseDistance, (void)target, (void)cruiseFlag,
        (void)disabled;
  }
  virtual void ClearCruiseParameters(const GameObjectHandle& member) { (void)member; }
  // Local to the calling machine.
  virtual void SetPlayerControlWeight(float weight, const GameObjectHandle& member) { (void)weight, (void)member; }
  virtual void ClearPlayerControl(const GameObjectHandle& member) { (void)member; }
  virtual void SetDummyWeight(float weight, const GameObjectHandle& member) { (void)weight, (void)member; }
  virtual void ClearDummy(const GameObjectHandle& member) { (void)member; }
  virtual void SetFlybyParameters(float throttleFactor, const GameObjectHandle& member, const oMatrix44& path,
                                  const PatrolPoint* points, uint32_t pointCount) {
    (void)throttleFactor, (void)member, (void)path, (void)points, (void)pointCount;
  }
  // The member has an attack record with a slot weight above 0.
  virtual bool IsAttacking(const GameObjectHandle& member) const {
    (void)member;
    return false;
  }

 protected:
  ~ITacticSets() = default;
};
