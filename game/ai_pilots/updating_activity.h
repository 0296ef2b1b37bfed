// UpdatingActivity<T>: the base of every AI command (and duty) with a
// per-frame update. It holds the update slot and its hub (the activity
// update hub, found through the owner) and the class's one update list,
// keyed by a static pass object: Start joins the list (the entry first runs
// at the list's next pass), Stop leaves it, and an update that answers true
// leaves it by itself; the activity lives on until its container destroys
// it. The list id orders the lists of one hub (0 unless the class takes it
// from its record).
//
// T provides `bool Update(float dt)`. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

template <class T>
class UpdatingActivity : public Activity {
 public:
  UpdatingActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, int32_t listId = 0);
  ~UpdatingActivity() override { LeaveList(); }

  void Stop() override { LeaveList(); }

  void JoinList() { SubscriberSlot::SubscribeLocal(slot_, kPass); }
  void LeaveList() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }
  const UpdateSlot& Slot() const { return slot_; }
  // The class's list key.
  static const UpdatePassInvoker& ListKey() { return kPass; }

 protected:
  // The list id of a class that reads it from its record (an idle slot
  // only records it).
  void SetListId(int32_t listId) {
    if (listId != 0) SubscriberSlot::MoveToList(slot_, kPass, listId);
  }

 private:
  bool RunUpdate(float dt) { return static_cast<T*>(this)->Update(dt); }

  UpdateSlot slot_;
  static const UpdatePass<UpdatingActivity, &UpdatingActivity::slot_, float, &UpdatingActivity::RunUpdate> kPass;
};

// The hub of an owner's activities (null without one).
void* FindActivityUpdateHub(IActivityOwner* owner);

// A service of the owner and its parents (null without an owner or service).
template <class I>
I* OwnerService(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

template <class T>
const UpdatePass<UpdatingActivity<T>, &UpdatingActivity<T>::slot_, float, &UpdatingActivity<T>::RunUpdate>
    UpdatingActivity<T>::kPass;

template <class T>
UpdatingActivity<T>::UpdatingActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, int32_t listId)
    : Activity(owner, block, words) {
  slot_.BindHub(FindActivityUpdateHub(owner));
  if (listId != 0) SubscriberSlot::MoveToList(slot_, kPass, listId);
}
