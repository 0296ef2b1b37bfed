// The five customisation records of AI groups, applied to a group object
// made from a prototype: the member configuration, and the attack, wingman,
// formation and patrol duty parameters of the group. The records are read
// in place from the prototype data (the word at +0 names the handler and is
// not read here); a record shorter than its layout, or a name not
// terminated inside the arena, is refused with a log line.
//
// Each handler resolves the context's blackboard (the generic parameters
// found through the context) and the object's interfaces, then calls the
// Apply function of its record with them; the Apply functions are what the
// tests drive. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/setup_handler.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/ptr32.h"

class GenericParamTable;
class IGroupController;
class ILocation;
class ITacticSets;

struct CustomiseGroupMembersRecord {
  static constexpr const char* kClassName = "CustomiseGroupMembers";
  static constexpr uint32_t kFlagLowerOnly = 1u << 0;
  static constexpr uint32_t kFlagDontJump = 1u << 1;
  uint32_t handler;
  Ptr32<const char> memberName;
  uint32_t flags;
  uint32_t lowestNumber;
  uint32_t highestNumber;
};
static_assert(sizeof(CustomiseGroupMembersRecord) == 20);

// CustomiseGroupAttack and CustomiseGroupWingman: the name of a blackboard
// value of the context that holds a handle.
struct CustomiseGroupHandleRecord {
  uint32_t handler;
  Ptr32<const char> valueName;
};
static_assert(sizeof(CustomiseGroupHandleRecord) == 8);

struct CustomiseGroupFormationRecord {
  static constexpr const char* kClassName = "CustomiseGroupFormation";
  uint32_t handler;
  Ptr32<const char> valueName;
  float offset[3];
  float rotation[3];  // axis times angle (radians)
  float weight;
  float referenceDistance;
};
static_assert(sizeof(CustomiseGroupFormationRecord) == 40);

struct CustomiseGroupPatrolRecord {
  static constexpr const char* kClassName = "CustomiseGroupPatrol";
  uint32_t handler;
  float weight;
  float radii[2];
  float rate;
  float phaseDivisor;
  float vector[3];
};
static_assert(sizeof(CustomiseGroupPatrolRecord) == 36);

// What a record is applied to: the customised object and its services
// (null where it has none), and the context's blackboard.
struct GroupCustomisationTarget {
  GameObjectHandle object;
  IGroupController* group = nullptr;
  ITacticSets* tacticSets = nullptr;
  GenericParamTable* objectBlackboard = nullptr;
  const ILocation* location = nullptr;
  GenericParamTable* contextBlackboard = nullptr;
};

namespace GroupCustomisation {

constexpr uint32_t kMembersKey = 0x48D1B5D9u;
constexpr uint32_t kAttackKey = 0x8F0EA51Fu;
constexpr uint32_t kWingmanKey = 0x74256758u;
constexpr uint32_t kFormationKey = 0xCC7F0476u;
constexpr uint32_t kPatrolKey = 0x5F1ECBD9u;

// The member number of a record: -1 when the highest number is 0, else the
// lowest, drawn from [lowest, highest] when the highest is greater.
int32_t MemberNumber(uint32_t lowest, uint32_t highest);
// The offset transform of a formation record: the unit quaternion of the
// rotation vector (identity at length 2^-23 or less) and the offset.
oMatrix44 FormationOffset(const float offset[3], const float rotation[3]);

// The member configuration: the number as MemberNumber gives it, lower
// only from flag bit 0, do not jump from bit 1; to the group interface when
// the object has one, else into its blackboard's "CustomiseGroupMembers:*"
// values.
void CustomiseGroupMembers(const GroupCustomisationTarget& target, const char* name, uint32_t flags, uint32_t lowest,
                           uint32_t highest);

// False when the record is refused.
bool ApplyMembers(const GroupCustomisationTarget& target, const void* record, uint32_t bytes);
bool ApplyAttack(const GroupCustomisationTarget& target, const void* record, uint32_t bytes);
bool ApplyWingman(const GroupCustomisationTarget& target, const void* record, uint32_t bytes);
bool ApplyFormation(const GroupCustomisationTarget& target, const void* record, uint32_t bytes);
bool ApplyPatrol(const GroupCustomisationTarget& target, const void* record, uint32_t bytes);

}  // namespace GroupCustomisation

// The set-up handler of one record kind.
class GroupCustomisationHandler final : public ISetupHandler {
 public:
  using Function = bool (*)(const GroupCustomisationTarget& target, const void* record, uint32_t bytes);
  explicit GroupCustomisationHandler(Function function) : function_(function) {}
  bool Apply(ServiceResolver* context, const GameObjectHandle& handle, const void* record, uint32_t bytes) override;

 private:
  Function function_;
};
