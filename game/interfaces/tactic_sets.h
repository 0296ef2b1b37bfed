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

 protected:
  ~ITacticSets() = default;
};
