/*
 * Keeps two sets of boxes in the main body's frame: proxies for the members and mirrors for
 * outside objects. Inserting a member builds its proxies, grows the union box and then places the
 * group's world-space box in the world grid. An overlap found there creates a mirror, which is
 * only queued here; the local grid places it at its next update. When the main body moves, the
 * member proxies stay put and the mirrors are queued again. The first member inserted becomes the
 * main body and supplies the world and grid pointers that the other operations test.
 */
#include "engine/physics/body_group.h"

#include "engine/physics/child_proxy.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/hash_grid.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {

namespace {

// The grid broad phase's flag bits, on the proxies of the group's local grid.
constexpr uint32_t kQueuedInLocalGrid = 0x08;
constexpr uint32_t kInLocalGrid = 0x40;

void GrowBox(oAabb* box, const oAabb& by) {
  box->min = Min4(box->min, by.min);
  box->max = Max4(box->max, by.max);
}

void EraseFirst(oArray<Body*>& list, const Body* value) {
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (list[i] == value) {
      list.EraseRange(list.begin() + i, list.begin() + i + 1);
      return;
    }
  }
}

}  // namespace

GroupMember* ChildProxyMap::FindOrInsert(Body* member) {
  // The lookup comes first so that a record is allocated only for a new member. If the insertion
  // gets no node, the record is deleted because nothing else owns it.
  if (Node* node = Find(member)) return node->value;
  auto* record = new GroupMember;
  record->box = EmptyBox();
  const InsertResult result = Insert(member, record);
  if (result.node == nullptr) {
    delete record;
    return nullptr;
  }
  return record;
}

// A null result means that no node exists, while a pointer to a null slot means a new entry.
// RecordOverlap relies on this difference.
ChildProxy** MirrorMap::FindOrInsert(Body* object) {
  const InsertResult result = Insert(object, nullptr);
  return result.node != nullptr ? &result.node->value : nullptr;
}

// The group's own transform stays at identity here, since its world box is derived from the main
// body's transform instead.
BodyGroup::BodyGroup(uint32_t key, oVector4 cellSize)
    : Body(1, oMatrix44::Identity()), groupKey(key), localGrid_(new HashGrid(cellSize, this)), unionBox_(EmptyBox()) {
  SetObjectKind(kKindGroup);
}

BodyGroup::~BodyGroup() {
  if (worldGrid_ != nullptr && gridHandle >= 0) worldGrid_->RemoveProxy(this);
  while (!mirrors_.IsEmpty()) {
    auto* node = MirrorMap::AsNode(mirrors_.Begin());
    // The key is copied out first because DropOverlap erases the node. The object's own entry for
    // this group must go too, or it would keep a pointer to a deleted mirror.
    Body* object = node->key;
    DropOverlap(object);
    object->overlappedGroups.EraseKey(this);
  }
  while (!members_.IsEmpty()) RemoveMemberProxies(ChildProxyMap::AsNode(members_.Begin())->key);
  if (worldGrid_ != nullptr && (objectFlags & kQueued) != 0) {
    oArray<BodyGroup*>& list = worldGrid_->DeferredGroups();
    for (uint32_t i = 0; i < list.Count(); ++i) {
      if (list[i] == this) {
        list.EraseRange(list.begin() + i, list.begin() + i + 1);
        break;
      }
    }
  }
  delete localGrid_;
}

const GroupMember* BodyGroup::FindMember(Body* body) {
  ChildProxyMap::Node* node = members_.Find(body);
  return node != nullptr ? node->value : nullptr;
}

ChildProxy* BodyGroup::FindMirror(Body* object) {
  MirrorMap::Node* node = mirrors_.Find(object);
  return node != nullptr ? node->value : nullptr;
}

oAabb BodyGroup::WorldBox() const {
  if (mainBody_ == nullptr) return EmptyBox();
  return unionBox_.Transform(mainBody_->transform);
}

bool BodyGroup::MirrorBox(const Body* object, oAabb* out) const {
  if (mainBody_ == nullptr || object == nullptr || object->GetShape() == nullptr) return false;
  // The first argument is applied first: shape to world, then world to main body. With no
  // rotation, an object at x = 12 and a main body at x = 10 give a mirror box around x = 2.
  const oMatrix44 relative = ComposeTransform(object->GetShapeWorldTransform(), mainBody_->transform.Inverse());
  *out = object->GetShape()->ComputeAABB(relative);
  return true;
}

void BodyGroup::QueueGroup() {
  if ((objectFlags & kQueued) != 0 || worldGrid_ == nullptr) return;
  worldGrid_->DeferredGroups().Append(this);
  objectFlags |= kQueued;
}

// The flag keeps a mirror from entering the update list twice. The group is queued even when the
// mirror already was, and QueueGroup does its own duplicate check.
void BodyGroup::QueueMirror(ChildProxy* mirror) {
  if ((mirror->objectFlags & kQueuedInLocalGrid) == 0) {
    localGrid_->UpdateList().Append(mirror);
    mirror->objectFlags |= kQueuedInLocalGrid | kObjectBoundsStale;
  }
  QueueGroup();
}

void BodyGroup::AddMemberProxies(Body* body) {
  GroupMember* member = members_.FindOrInsert(body);
  if (member == nullptr) return;
  oMatrix44 t = body->shapeLocal;
  if (body != mainBody_) {
    // Chains shape to member, member to world and world to main body. For the main body the last
    // two cancel out, so its shape-local transform is enough.
    t = ComposeTransform(body->shapeLocal, ComposeTransform(body->transform, mainBody_->transform.Inverse()));
  }
  const Shape* shape = body->GetShape();
  if (shape == nullptr) return;
  // The member's list owns each proxy, including one whose box the grid cannot place; such a proxy
  // is still freed with the member. A compound of three children gets indices 0, 1 and 2, any
  // other shape a single proxy with index -1.
  auto place = [&](int32_t childIndex, const oAabb& box) {
    auto* proxy = new ChildProxy(ChildProxy::kMemberKey, body, childIndex);
    member->proxies.Append(proxy);
    if (localGrid_->Placeable(box)) {
      localGrid_->InsertProxy(proxy, box);
      proxy->objectFlags |= kInLocalGrid;
    }
  };
  if (shape->Type() == ShapeType::Compound) {
    const auto* compound = static_cast<const CompoundShape*>(shape);
    const uint32_t n = compound->Children().Count();
    for (uint32_t i = 0; i < n; ++i) {
      const CompoundChild& child = compound->Children()[i];
      place(static_cast<int32_t>(i), child.shape->ComputeAABB(ComposeTransform(child.local, t)));
    }
  } else {
    place(-1, shape->ComputeAABB(t));
  }
  member->box = shape->ComputeAABB(t);
  GrowBox(&unionBox_, member->box);
}

void BodyGroup::RemoveMemberProxies(Body* body) {
  ChildProxyMap::Node* node = members_.Find(body);
  if (node == nullptr) return;
  GroupMember* member = node->value;
  for (ChildProxy* proxy : member->proxies) {
    // A proxy must leave the grid before it is deleted; a negative handle means it was never
    // placed or is already out.
    if (proxy->gridHandle >= 0) localGrid_->RemoveProxy(proxy);
    delete proxy;
  }
  member->proxies.Free();
  delete member;
  members_.Erase(node);
}

void BodyGroup::InsertMember(Body* body, HashGrid* worldGrid) {
  // A main body that leaves and comes back (a re-insertion) takes its place
  // again while other members remain.
  if (mainBody_ == nullptr) {
    mainBody_ = body;
    groupWorld_ = body->GetWorld();
    worldGrid_ = worldGrid;
    // Sharing the world grid's pair cache puts local pairs beside the world's own. It is set only
    // once, so a later first member keeps the cache already there.
    if (localGrid_->Cache() == nullptr) localGrid_->SetPairCache(worldGrid->Cache());
  }
  AddMemberProxies(body);
  const oAabb box = WorldBox();
  // Three outcomes: a box that cannot be placed leaves the grid, a group without a handle is
  // inserted, and one already in the grid is moved.
  if (!worldGrid_->Placeable(box)) {
    if (gridHandle >= 0) worldGrid_->RemoveProxy(this);
  } else if (gridHandle < 0) {
    worldGrid_->InsertProxy(this, box);
  } else {
    worldGrid_->MoveProxy(this, box);
  }
}

void BodyGroup::RemoveMember(Body* body) {
  RemoveMemberProxies(body);
  if (body == mainBody_) {
    if (worldGrid_ != nullptr && gridHandle >= 0) worldGrid_->RemoveProxy(this);
    mainBody_ = nullptr;
  }
  // Other groups may hold mirrors of this body. The key is read before its node is erased, and
  // erasing on each pass is what ends the loop.
  while (!body->overlappedGroups.IsEmpty()) {
    auto* node = decltype(body->overlappedGroups)::AsNode(body->overlappedGroups.Begin());
    auto* other = static_cast<BodyGroup*>(node->key);
    body->overlappedGroups.Erase(node);
    other->DropOverlap(body);
  }
  // The world pointers and the union box are reset only when the last member leaves. Until then
  // the box keeps its full extent, even after a member is removed.
  if (members_.IsEmpty()) {
    groupWorld_ = nullptr;
    worldGrid_ = nullptr;
    unionBox_ = EmptyBox();
  }
}

void BodyGroup::MoveMember(Body* body) {
  // Only the main body's motion counts, because it defines the frame. If it moves from x = 10 to x
  // = 11, an outside object at x = 12 shifts from 2 to 1 locally, so every mirror needs a new box.
  if (body != mainBody_ || worldGrid_ == nullptr) return;
  for (oTreeLink* link = mirrors_.Begin(); link != mirrors_.End(); link = mirrors_.Next(link)) {
    ChildProxy* mirror = MirrorMap::AsNode(link)->value;
    if ((mirror->objectFlags & kQueuedInLocalGrid) == 0) {
      localGrid_->UpdateList().Append(mirror);
      mirror->objectFlags |= kQueuedInLocalGrid | kObjectBoundsStale;
    }
  }
  QueueGroup();
  const oAabb box = WorldBox();
  if (!worldGrid_->Placeable(box)) {
    if (gridHandle >= 0) worldGrid_->RemoveProxy(this);
  } else if (gridHandle < 0) {
    worldGrid_->InsertProxy(this, box);
  } else {
    worldGrid_->MoveProxy(this, box);
  }
}

ChildProxy* BodyGroup::RecordOverlap(Body* object) {
  ChildProxy** slot = mirrors_.FindOrInsert(object);
  // Null covers both a failed insertion and an object already recorded, so a caller links the
  // object to this group only for a new mirror.
  if (slot == nullptr || *slot != nullptr) return nullptr;
  auto* mirror = new ChildProxy(ChildProxy::kMirrorKey, object, -1);
  *slot = mirror;
  QueueMirror(mirror);
  return mirror;
}

void BodyGroup::DestroyMirror(ChildProxy* mirror) {
  // Both the update list and the grid hold plain pointers to the mirror, so it is taken out of
  // each before the delete.
  if ((mirror->objectFlags & kQueuedInLocalGrid) != 0) EraseFirst(localGrid_->UpdateList(), mirror);
  if ((mirror->objectFlags & kInLocalGrid) != 0) localGrid_->Remove(mirror);
  delete mirror;
}

bool BodyGroup::DropOverlap(Body* object) {
  MirrorMap::Node* node = mirrors_.Find(object);
  if (node == nullptr) return false;
  ChildProxy* mirror = node->value;
  mirrors_.Erase(node);
  DestroyMirror(mirror);
  return true;
}

// The result does not depend on argument order, so the begin and end of an overlap pick the same
// group while the keys stay unchanged. Keys 5 and 3 choose the group with 5; with equal keys, ids
// 12 and 40 choose 12.
BodyGroup* BodyGroup::Recorder(BodyGroup* a, BodyGroup* b) {
  if (a->groupKey != b->groupKey) return a->groupKey > b->groupKey ? a : b;
  return a->Id() < b->Id() ? a : b;
}

void BodyGroup::RecordGroupOverlap(BodyGroup* other) {
  for (oTreeLink* link = other->members_.Begin(); link != other->members_.End(); link = other->members_.Next(link)) {
    Body* member = ChildProxyMap::AsNode(link)->key;
    // The link is written on the member, not on the other group, so that RemoveMember can find and
    // drop the mirror when that member leaves.
    if (ChildProxy* mirror = RecordOverlap(member)) member->overlappedGroups.Insert(this, mirror);
  }
}

void BodyGroup::DropGroupOverlap(BodyGroup* other) {
  for (oTreeLink* link = other->members_.Begin(); link != other->members_.End(); link = other->members_.Next(link)) {
    Body* member = ChildProxyMap::AsNode(link)->key;
    if (DropOverlap(member)) member->overlappedGroups.EraseKey(this);
  }
}

}  // namespace oPhysics
