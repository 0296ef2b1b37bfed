/*
 * Applies prototype records to a group object, either straight to its group or tactic-set
 * interface or, for member settings, as named blackboard values that stand in when there is no
 * group. GroupCustomisationHandler::Apply gathers the object's interfaces and the context's
 * blackboard into one target, then hands target and record to the function it was built with. Each
 * Apply function checks the size of its record, then its name where it has one, and only then
 * passes values on. A true result means that the record was readable, not that something was set:
 * an object without the needed interface still gives true.
 */
#include "game/ai_pilots/group_customisation.h"

#include <cmath>
#include <cstring>

#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_pilots/record_text.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/tactic_sets.h"
#include "src/core/serialisation/random.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/serialisation/type_id.h"

namespace GroupCustomisation {

namespace {

// Has to run before a field is read, since the cast itself checks nothing. A longer block is
// accepted and its tail ignored; a formation record of 36 bytes is refused because its layout
// takes 40.
template <class Record>
const Record* RecordOf(const char* kind, const void* record, uint32_t bytes) {
  if (record == nullptr || bytes < sizeof(Record)) {
    ObjectLogFormat(0, "%s: record of %u bytes is shorter than its %u", kind, bytes,
                    static_cast<uint32_t>(sizeof(Record)));
    return nullptr;
  }
  return static_cast<const Record*>(record);
}

// The handle the context's blackboard holds under the record's name (an
// empty handle when there is none).
bool ContextHandle(const char* kind, const GroupCustomisationTarget& target, Ptr32<const char> name,
                   GameObjectHandle* out) {
  const char* text = RecordText(name);
  if (text == nullptr) {
    ObjectLogFormat(0, "%s: the blackboard value's name is not a terminated text", kind);
    return false;
  }
  *out = GameObjectHandle();
  // A missing blackboard, a missing value or one that holds no handle leaves the empty handle and
  // still counts as success. Only an unreadable name makes the caller refuse the record.
  if (target.contextBlackboard != nullptr) {
    if (const GameObjectHandle* handle = PayloadOf<ParamHandle>(target.contextBlackboard->Get(text).Get())) {
      *out = *handle;
    }
  }
  return true;
}

}  // namespace

// The highest number decides first: (3, 0) gives -1 although a lowest is set, (2, 4) draws from 2
// to 4, and (3, 3) or (5, 2) gives the lowest. A real range is drawn anew on each call, so
// applying one record twice can give two numbers.
int32_t MemberNumber(uint32_t lowest, uint32_t highest) {
  if (highest == 0) return -1;
  if (highest > lowest) {
    return RandomIntRange(static_cast<int32_t>(lowest), static_cast<int32_t>(highest));
  }
  return static_cast<int32_t>(lowest);
}

// The vector's direction is the axis and its length the angle. For (0, 1.5708, 0) the length is
// 1.5708 and s is 0.7071 / 1.5708 = 0.4502, which gives the quaternion (0, 0.7071, 0, 0.7071), a
// quarter turn about y.
oMatrix44 FormationOffset(const float offset[3], const float rotation[3]) {
  const float length = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] + rotation[2] * rotation[2]);
  oQuaternion q = oQuaternion::Identity();
  // Keeps the division below away from a zero length. A NaN length fails the comparison too and
  // leaves the identity rotation.
  if (length > 1.1920929e-7f) {
    const float s = std::sin(length * 0.5f) / length;
    q = oQuaternion(rotation[0] * s, rotation[1] * s, rotation[2] * s, std::cos(length * 0.5f));
  }
  return oMatrix44::FromQuaternionTranslation({q, oVector4(offset[0], offset[1], offset[2], 1.0f)});
}

bool ApplyMembers(const GroupCustomisationTarget& target, const void* data, uint32_t bytes) {
  const auto* record = RecordOf<CustomiseGroupMembersRecord>("CustomiseGroupMembers", data, bytes);
  if (record == nullptr) return false;
  const char* name = RecordText(record->memberName);
  if (name == nullptr) {
    ObjectLogFormat(0, "CustomiseGroupMembers: the member name is not a terminated text");
    return false;
  }
  CustomiseGroupMembers(target, name, record->flags, record->lowestNumber, record->highestNumber);
  return true;
}

void CustomiseGroupMembers(const GroupCustomisationTarget& target, const char* name, uint32_t flags, uint32_t lowest,
                           uint32_t highest) {
  // Drawn once before the branch, so the range is handled alike whether the group or the
  // blackboard receives the number.
  const int32_t number = MemberNumber(lowest, highest);
  const bool lowerOnly = (flags & CustomiseGroupMembersRecord::kFlagLowerOnly) != 0;
  const bool dontJump = (flags & CustomiseGroupMembersRecord::kFlagDontJump) != 0;
  if (target.group != nullptr) {
    target.group->SetMemberConfiguration(name, number, lowerOnly, dontJump);
    return;
  }
  // Without a group the four settings are left on the object's blackboard under fixed names;
  // whoever reads them depends on these exact texts. With no blackboard either, the settings are
  // dropped silently.
  GenericParamTable* table = target.objectBlackboard;
  if (table == nullptr) return;
  // Each pointer is tested by itself, so one value that cannot be had does not keep the others
  // from being written.
  if (oStringA* text = table->GetOrInsertText("CustomiseGroupMembers:Name")) *text = oStringA(name);
  if (int32_t* value = table->GetOrInsertInt("CustomiseGroupMembers:Number")) *value = number;
  if (bool* value = table->GetOrInsertBool("CustomiseGroupMembers:LowerOnly")) *value = lowerOnly;
  if (bool* value = table->GetOrInsertBool("CustomiseGroupMembers:DontJump")) *value = dontJump;
}

bool ApplyAttack(const GroupCustomisationTarget& target, const void* data, uint32_t bytes) {
  const auto* record = RecordOf<CustomiseGroupHandleRecord>("CustomiseGroupAttack", data, bytes);
  GameObjectHandle attackTarget;
  // The null test must stay on the left: it stops valueName from being read out of a refused
  // record.
  if (record == nullptr || !ContextHandle("CustomiseGroupAttack", target, record->valueName, &attackTarget)) {
    return false;
  }
  // The handle may be empty here, when the context had no such value; the parameters are set all
  // the same.
  if (target.tacticSets != nullptr) target.tacticSets->SetAttackParameters(1.0f, target.object, attackTarget, 1, false);
  return true;
}

bool ApplyWingman(const GroupCustomisationTarget& target, const void* data, uint32_t bytes) {
  const auto* record = RecordOf<CustomiseGroupHandleRecord>("CustomiseGroupWingman", data, bytes);
  GameObjectHandle leader;
  if (record == nullptr || !ContextHandle("CustomiseGroupWingman", target, record->valueName, &leader)) return false;
  if (target.tacticSets != nullptr) target.tacticSets->SetWingmanParameters(1.0f, target.object, leader, false);
  return true;
}

bool ApplyFormation(const GroupCustomisationTarget& target, const void* data, uint32_t bytes) {
  const auto* record = RecordOf<CustomiseGroupFormationRecord>("CustomiseGroupFormation", data, bytes);
  GameObjectHandle reference;
  if (record == nullptr || !ContextHandle("CustomiseGroupFormation", target, record->valueName, &reference)) {
    return false;
  }
  // Tested after the record and its name, so a bad record is refused and logged even for an object
  // without tactic sets.
  if (target.tacticSets == nullptr) return true;
  // The record is stored for the customised object, as the other group
  // records are; the context's handle is the object the offset is kept from.
  target.tacticSets->SetFormationParameters(record->weight, record->referenceDistance, -1.0f, target.object, reference,
                                            FormationOffset(record->offset, record->rotation), false, false, false);
  return true;
}

bool ApplyPatrol(const GroupCustomisationTarget& target, const void* data, uint32_t bytes) {
  const auto* record = RecordOf<CustomiseGroupPatrolRecord>("CustomiseGroupPatrol", data, bytes);
  if (record == nullptr) return false;
  if (target.tacticSets == nullptr) return true;
  // The patrol is placed by the object's own transform as it is at this moment, or by the identity
  // when it has no location. It is read once, so the object should already stand where it belongs
  // when the record is applied.
  oMatrix44 offset = oMatrix44::Identity();
  if (target.location != nullptr) target.location->GetTransform(&offset);
  // w is 0, unlike the offset in FormationOffset with its w of 1, so a transform would turn this
  // vector but not move it.
  const oVector4 vector(record->vector[0], record->vector[1], record->vector[2], 0.0f);
  target.tacticSets->SetPatrolParameters(record->radii, vector, record->rate, target.object, GameObjectHandle(), offset,
                                         record->weight, nullptr, 0, record->phaseDivisor, false);
  return true;
}

}  // namespace GroupCustomisation

bool GroupCustomisationHandler::Apply(ServiceResolver* context, const GameObjectHandle& handle, const void* record,
                                      uint32_t bytes) {
  // Interfaces the object lacks are stored as null, and each Apply function decides what that
  // means for its record.
  GroupCustomisationTarget target;
  target.object = handle;
  target.group = handle.GetInterfacePlain<IGroupController>();
  target.tacticSets = handle.GetInterfacePlain<ITacticSets>();
  target.objectBlackboard = handle.GetInterfacePlain<GenericParamTable>();
  target.location = handle.GetInterfacePlain<ILocation>();
  // With no context or no finder the context blackboard stays null, and the named handles then
  // resolve to empty ones.
  if (context != nullptr) {
    if (const ServiceFinder* finder = context->HierarchyFinder()) {
      target.contextBlackboard =
          static_cast<GenericParamTable*>(finder->FindNewest(InterfaceIdOf<GenericParamTable>()));
    }
  }
  return function_ != nullptr && function_(target, record, bytes);
}
