/*
 * Moves activities through four lists: readying, ready, started and, after stopping, destroying.
 * StartSet fills the first two, Update promotes and polls, StartReady starts, and StopAll empties
 * the first three. An activity sits in one list at a time, and the container destroys it through
 * its own Destroy. The switchable form moves activities between ready and started without
 * destroying them.
 */
#include "engine/activities/activity_container.h"

#include <algorithm>

#include "engine/activities/activity_type.h"

ActivityContainer::ActivityContainer(IActivityOwner* owner) : owner_(owner) {}

ActivityContainer::~ActivityContainer() {
  // Whatever is left goes now; a container is destroyed once it is ready to
  // destroy, so normally nothing is.
  StopAll();
  // StopAll may have queued activities that are not ready to destroy; they are destroyed here
  // without being asked again.
  for (Activity* activity : destroying_) activity->Destroy();
  destroying_.clear();
}

// Compares block addresses, not contents. Queued activities are not searched, so a block can be
// started again while its old activity still waits for destruction.
bool ActivityContainer::Has(const uint32_t* block) const {
  auto made = [block](const Activity* activity) { return activity->Block() == block; };
  return std::any_of(readying_.begin(), readying_.end(), made) || std::any_of(ready_.begin(), ready_.end(), made) ||
         std::any_of(started_.begin(), started_.end(), made);
}

uint32_t ActivityContainer::StartSet(const ActivityDescription* descriptions, uint32_t count) {
  // Set before anything is created, because activities may look up interfaces in their
  // constructors.
  registryActive_ = true;
  uint32_t created = 0;
  ReadinessReporter quiet;
  for (uint32_t i = 0; i < count; ++i) {
    const ActivityDescription& description = descriptions[i];
    // A null block never counts as present, so such a description creates a new activity on each
    // call. A block repeated within one set is created once, since the first is already listed by
    // then.
    if (description.factory == nullptr || (description.block != nullptr && Has(description.block))) continue;
    Activity* activity = description.factory->Create(this, description.block, description.words);
    if (activity == nullptr) continue;
    ++created;
    (activity->IsReadyToStart(quiet) ? ready_ : readying_).push_back(activity);
  }
  return created;
}

void ActivityContainer::Update(float) {
  ReadinessReporter quiet;
  size_t kept = 0;
  for (Activity* activity : readying_) {
    if (activity->IsReadyToStart(quiet)) {
      ready_.push_back(activity);
    } else {
      // Compacts in place: kept never passes the read position. If the second of three becomes
      // ready, the first and third stay, in order, and the size becomes 2.
      readying_[kept++] = activity;
    }
  }
  readying_.resize(kept);
  PollDestroying();
}

void ActivityContainer::StartReady() {
  for (Activity* activity : ready_) {
    activity->StartAll();
    started_.push_back(activity);
  }
  ready_.clear();
}

void ActivityContainer::Destroying(Activity* activity) {
  ReadinessReporter quiet;
  if (activity->IsReadyToDestroy(quiet)) {
    activity->Destroy();
  } else {
    destroying_.push_back(activity);
  }
}

void ActivityContainer::PollDestroying() {
  ReadinessReporter quiet;
  size_t kept = 0;
  for (Activity* activity : destroying_) {
    if (activity->IsReadyToDestroy(quiet)) {
      activity->Destroy();
    } else {
      destroying_[kept++] = activity;
    }
  }
  destroying_.resize(kept);
}

void ActivityContainer::StopAll() {
  // Works on a local list with the members already emptied, so the stop hooks see a container
  // without these activities. Those that never started get the stop hooks too.
  std::vector<Activity*> stopping;
  stopping.swap(readying_);
  stopping.insert(stopping.end(), ready_.begin(), ready_.end());
  stopping.insert(stopping.end(), started_.begin(), started_.end());
  ready_.clear();
  started_.clear();
  for (Activity* activity : stopping) {
    activity->StopAll();
    Destroying(activity);
  }
}

bool ActivityContainer::AppendWaitReason(ReadinessReporter& reporter) const {
  bool settled = true;
  for (Activity* activity : readying_) {
    // Goes on after the first one that is not ready, so that every waiting activity can report its
    // reason.
    if (!activity->IsReadyToStart(reporter)) settled = false;
  }
  for (Activity* activity : destroying_) {
    if (!activity->IsReadyToDestroy(reporter)) settled = false;
  }
  return settled;
}

GameObject* ActivityContainer::GetGameObject() const { return owner_ != nullptr ? owner_->GetGameObject() : nullptr; }

void* ActivityContainer::LookupInterface(InterfaceId id) const {
  if (registryActive_) {
    // The container's own registration hides one of the same id further up the owner chain.
    if (void* found = registry_.FindNewest(id)) return found;
  }
  return owner_ != nullptr ? owner_->LookupInterface(id) : nullptr;
}

void SwitchableActivityContainer::SetSwitch(bool on) {
  // Switching to the current state must not run the hooks a second time.
  if (on == on_) return;
  on_ = on;
  if (on) {
    for (Activity* activity : ready_) {
      activity->Start();
      activity->OnStarted();
      started_.push_back(activity);
    }
    ready_.clear();
  } else {
    for (Activity* activity : started_) {
      activity->OnStopping();
      activity->Stop();
      ready_.push_back(activity);
    }
    started_.clear();
  }
}
