// IGroupController: an AI group as its members, its commands and the radar
// read it: the member records (object, status, task, role, formation slot),
// the leader, the formation, the keyed texts and role lists, member
// spawning and the launch listeners. The group's own component implements
// it; the operations past GetMembers answer "nothing" by default for
// implementers that only list members. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

using GroupMemberSet = oHashSet<GameObjectHandle, ContactHandleTraits>;

// A member's status and task.
enum class MemberStatus : int32_t {
  kDead = 0,
  kDocked = 1,
  kDocking = 2,
  kLaunching = 3,
  kFlying = 4,
  kJumpingRequested = 5
};
enum class MemberTask : int32_t { kUnallocated = 0, kFormation = 1, kAttack = 2 };

// The record a launch listener is kept under (the group owns it).
struct GroupLaunchListener;

// What a launch listener hears from its group. A command that registers
// for launches passes its IGroupLaunchListener as the key of
// GetLaunchListener; the group calls it when a member becomes available for
// launch and when a member has launched.
class IGroupLaunchListener {
 public:
  virtual void OnMemberAvailable(int32_t index) = 0;
  virtual void OnMemberLaunched(int32_t index) = 0;

 protected:
  ~IGroupLaunchListener() = default;
};

class IGroupController {
 public:
  static constexpr const char* kInterfaceName = "IGroupController";

  virtual const GroupMemberSet& GetMembers() const = 0;

  // Tasks: the member index given the task, -1 when none is free.
  virtual int32_t AssignTaskByRole(MemberTask task, const char* role) {
    (void)task;
    (void)role;
    return -1;
  }
  virtual int32_t AssignTask(MemberTask task) {
    (void)task;
    return -1;
  }
  virtual void ReleaseTask(int32_t index) { (void)index; }

  // Members by index (0 to GetMemberCount - 1); an empty handle, status
  // "Dead" and empty texts outside.
  virtual GameObjectHandle GetMemberObject(int32_t index) const {
    (void)index;
    return GameObjectHandle();
  }
  virtual MemberStatus GetMemberStatus(int32_t index) const {
    (void)index;
    return MemberStatus::kDead;
  }
  virtual int32_t GetMemberFormationSlot(int32_t index) const {
    (void)index;
    return -1;
  }
  virtual oStringA GetMemberShipName(int32_t index) const {
    (void)index;
    return oStringA();
  }
  virtual oStringA GetMemberRole(int32_t index) const {
    (void)index;
    return oStringA();
  }
  virtual int32_t GetMemberCount() const { return 0; }

  // The listener record kept under the key (created when absent).
  virtual GroupLaunchListener* GetLaunchListener(const void* key) {
    (void)key;
    return nullptr;
  }
  virtual void RemoveLaunchListener(const void* key) { (void)key; }

  virtual void SetGroupState(const char* name) { (void)name; }
  virtual bool HasFormation() const { return false; }
  // Makes the ship of a member record of that role at the transform (index
  // -1: the next free record); false when none was made.
  virtual bool SpawnMember(const char* role, const oMatrix44& transform, int32_t index) {
    (void)role;
    (void)transform;
    (void)index;
    return false;
  }
  // False while a member without a live object has the role.
  virtual bool IsRoleFree(const char* role) const {
    (void)role;
    return true;
  }
  virtual void SetMemberStatus(int32_t index, MemberStatus status) {
    (void)index;
    (void)status;
  }
  virtual void SetMemberStatusByObject(const GameObjectHandle& member, MemberStatus status) {
    (void)member;
    (void)status;
  }
  virtual bool MemberLaunched(const GameObjectHandle& member, const GameObjectHandle& launcher, int32_t argument) {
    (void)member;
    (void)launcher;
    (void)argument;
    return false;
  }
  virtual bool IsInGroup(const GameObjectHandle& object) const {
    (void)object;
    return false;
  }
  virtual const GroupMemberSet* FightingSet() const { return nullptr; }
  virtual int32_t IndexOfMember(const GameObjectHandle& member) const {
    (void)member;
    return -1;
  }
  virtual void DeclareHostile(const GameObjectHandle& object) { (void)object; }
  virtual void SetHardpointsDeployed(bool deployed) { (void)deployed; }
  virtual bool IsFactionKind8() const { return false; }

  // Texts kept under integer keys (the leader priorities).
  virtual void SetKeyedText(const oStringA& text, int32_t key) {
    (void)text;
    (void)key;
  }
  virtual void ClearKeyedTexts() {}

  // The leader: a ship not yet in the group joins it with the role "Lead".
  virtual void SetLeader(const GameObjectHandle& leader) { (void)leader; }
  virtual GameObjectHandle GetLeader() const { return GameObjectHandle(); }
  virtual int32_t IndexOfLeader() const { return -1; }

  // The formation by its FormationData name (null: none).
  virtual void SetFormation(const char* name) { (void)name; }
  virtual const void* GetFormationData() const { return nullptr; }
  virtual void PlaceInFormation(int32_t index) { (void)index; }
  virtual void RemoveFromFormation(int32_t index) { (void)index; }

  // Appends otherRole to role's list: members of the two roles keep out of
  // each other's obstacle avoidance.
  virtual void AddRoleText(const char* role, const char* otherRole) {
    (void)role;
    (void)otherRole;
  }
  // The GroupMembers resource the group spawns from, its budget (-1: no
  // limit), the rating filter and the configuration's flag A.
  virtual void SetMemberConfiguration(const char* name, int32_t budget, bool lowerOnly, bool flagA) {
    (void)name;
    (void)budget;
    (void)lowerOnly;
    (void)flagA;
  }

 protected:
  ~IGroupController() = default;
};
