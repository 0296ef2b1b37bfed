// A cluster of bodies that the world's hash grid sees as one box (object
// kind 1): a main body and members that move with it. The group keeps a
// local grid in the main body's frame with one member proxy per compound
// child of every member (or per whole shape). When an outside object's box
// meets the group's box in the world grid, the group mirrors that object in
// its local grid; pairs between member proxies and mirrors go to the
// world's pair cache like any other pair.
//
// Which code forms a group, sets a body's `group` and chooses the group key
// is up to the owner: set `body->group` before the body enters its world.
// All operations run on the stepping thread inside the world's exclusive
// section (the hash grid calls them during its update). A group must be
// left by its members before it is destroyed; one that still has members
// frees their proxies and mirrors but leaves the bodies' group pointers.
// Recording an object twice returns null, dropping an unrecorded one false.
#pragma once

#include <cstdint>

#include "engine/physics/body.h"
#include "src/core/containers/array.h"
#include "src/core/containers/tree_map.h"

namespace oPhysics {

class HashGrid;

// A member's proxies and its box in the main body's frame.
struct GroupMember {
  oArray<ChildProxy*> proxies;
  oAabb box;
};

// Ordered map from member body (by id) to its proxies.
class ChildProxyMap : public oTreeMap<Body*, GroupMember*, ObjectIdOrder> {
 public:
  // The member's record, inserted empty when absent (null when no node
  // could be allocated).
  GroupMember* FindOrInsert(Body* member);
};

// Ordered map from outside object (by id) to its mirror proxy.
class MirrorMap : public oTreeMap<Body*, ChildProxy*, ObjectIdOrder> {
 public:
  // The mirror slot of the object, inserted as null when absent; null when
  // no node could be allocated.
  ChildProxy** FindOrInsert(Body* object);
};

class BodyGroup : public Body {
 public:
  // Group flag: queued on the world grid's deferred group list.
  static constexpr uint32_t kQueued = 0x08;

  // `cellSize` is the local grid's; `key` orders two groups that meet.
  BodyGroup(uint32_t key, oVector4 cellSize);
  ~BodyGroup() override;

  // The world grid's Insert, Remove and Move of a body whose `group` is this
  // group. `worldGrid` is the grid that calls.
  void InsertMember(Body* body, HashGrid* worldGrid);
  void RemoveMember(Body* body);
  void MoveMember(Body* body);

  // Pair events of the world grid between this group and an outside object
  // or another group. RecordOverlap returns the new mirror (null when the
  // object is already recorded); the caller keeps it in the object's
  // `overlappedGroups`.
  ChildProxy* RecordOverlap(Body* object);
  bool DropOverlap(Body* object);
  void RecordGroupOverlap(BodyGroup* other);
  void DropGroupOverlap(BodyGroup* other);
  // Of two groups that meet, the one that records the other's members.
  static BodyGroup* Recorder(BodyGroup* a, BodyGroup* b);

  // Queues a mirror for the local grid's next update and this group for the
  // world grid's deferred list (when an outside object moved).
  void QueueMirror(ChildProxy* mirror);
  // The box of an object's whole shape in the main body's frame (mirrors),
  // false when there is no main body or the object has no shape.
  bool MirrorBox(const Body* object, oAabb* out) const;
  // The group's box in world space: the union box under the main body's
  // transform.
  oAabb WorldBox() const;

  uint32_t groupKey;
  HashGrid* LocalGrid() const { return localGrid_; }
  HashGrid* WorldGrid() const { return worldGrid_; }
  World* GroupWorld() const { return groupWorld_; }
  Body* MainBody() const { return mainBody_; }
  const oAabb& UnionBox() const { return unionBox_; }
  ChildProxyMap& Members() { return members_; }
  MirrorMap& Mirrors() { return mirrors_; }
  // The member's proxies, null when the body is not a member.
  const GroupMember* FindMember(Body* body);
  ChildProxy* FindMirror(Body* object);

 private:
  void AddMemberProxies(Body* body);
  void RemoveMemberProxies(Body* body);
  void QueueGroup();
  void DestroyMirror(ChildProxy* mirror);

  World* groupWorld_ = nullptr;
  HashGrid* worldGrid_ = nullptr;
  HashGrid* localGrid_;
  Body* mainBody_ = nullptr;
  ChildProxyMap members_;
  oAabb unionBox_;
  MirrorMap mirrors_;
};

}  // namespace oPhysics
