// SubmunitionActivity: what the flight activities of a munition share. Each
// binds to the munition object that owns it, reads the munition item's
// records it needs, and runs its updates in update lists of the object's
// phases (early: ActivityUpdateHub; physics: the physics system's substep
// hub; late: its step hub, after the step), each list's id from a word of the activity's creation record.
// Start subscribes the lists, stop unsubscribes them. An activity whose
// item lacks the record it needs does nothing (the item's state machine
// should not have listed it); that is logged once per class and item.
// The munition's update lists (one after another, never concurrently).
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class ILooseOctree;
class IMunition;

namespace oPhysics {
class RigidBody;
class World;
}  // namespace oPhysics

class SubmunitionActivity : public Activity {
 public:
  SubmunitionActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  GameObjectHandle OwnerHandle() const;
  bool HasAuthority() const;

  // Logs, once per class and item, that the item has no such record.
  static void ReportAbsentRecord(const char* className, const char* record, const ItemHandle& item);
  // Forgets the items already reported (for a new item database).
  static void ForgetReportedItems();

 protected:
  // Binds the early and physics hubs of the owner's ancestors.
  void BindEarly(UpdateSlot& slot) const;
  void BindPhysics(UpdateSlot& slot) const;
  void BindLate(UpdateSlot& slot) const;
  // The spatial index of the owner's ancestors, or null.
  static ILooseOctree* FindSpatialIndex(IActivityOwner* owner);
  // The physics world of the owner's ancestors, or null.
  static oPhysics::World* FindPhysicsWorld(IActivityOwner* owner);
  // Turns the body's forward axis (third row) onto `direction` in
  // one step and squares the rows up again; the body is told only when
  // its rows change.
  static void TurnForwardAlong(oPhysics::RigidBody* body, oVector4 direction);

  IMunition* munition_ = nullptr;
};
