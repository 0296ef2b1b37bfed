// ActivityContainer: owns a set of activities outside any state machine.
// StartSet creates the activities of a set of definitions that are not
// there yet (into the ready list, or the readying list while they are not
// ready to start); Update moves those that became ready; StartReady starts
// every ready one (Start, OnEnterBegins, OnStarted) into the started table;
// StopAll stops readying, ready and started activities (OnStopping,
// OnLeaveEnds, Stop) and destroys each at once when it is ready to destroy,
// else queues it until Update finds it ready. The container is ready to
// start when nothing is readying and ready to destroy when nothing is
// queued.
//
// The container is the owner of its activities: they look interfaces up in
// its own registry (in use from the first StartSet), then through its
// owner. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/serialisation/service_registry.h"

class ActivityFactory;

// The per-class update list of activities: the framework's pass (commit
// the pending adds, update every live entry, an entry answering true leaves,
// compact).
template <typename Owner, auto SlotMember, typename Arg, bool (Owner::*Update)(Arg)>
using ActivityUpdateList = UpdatePass<Owner, SlotMember, Arg, Update>;

// One activity to create: its factory (null: unknown class, skipped) and
// parameter block.
struct ActivityDescription {
  ActivityFactory* factory;
  const uint32_t* block;
  uint32_t words;
};

class ActivityContainer : public IActivityOwner {
 public:
  explicit ActivityContainer(IActivityOwner* owner);
  virtual ~ActivityContainer();
  ActivityContainer(const ActivityContainer&) = delete;
  ActivityContainer& operator=(const ActivityContainer&) = delete;

  // Creates what is missing (a definition is present when an activity made
  // from its block is); answers how many were created.
  uint32_t StartSet(const ActivityDescription* descriptions, uint32_t count);
  // Moves activities that became ready; destroys queued ones now ready.
  void Update(float dt);
  void StartReady();
  void StopAll();

  bool IsReadyToStart() const { return readying_.empty(); }
  bool IsReadyToDestroy() const { return destroying_.empty(); }
  bool IsEmpty() const { return readying_.empty() && ready_.empty() && started_.empty() && destroying_.empty(); }
  // Collects the reasons of the readying (or queued) activities.
  bool AppendWaitReason(ReadinessReporter& reporter) const;

  const std::vector<Activity*>& Readying() const { return readying_; }
  const std::vector<Activity*>& Ready() const { return ready_; }
  const std::vector<Activity*>& Started() const { return started_; }
  ServiceRegistry& Registry() { return registry_; }
  IActivityOwner* Owner() const { return owner_; }

  GameObject* GetGameObject() const override;
  ComponentBase* GetComponent() const override { return owner_ != nullptr ? owner_->GetComponent() : nullptr; }
  void* LookupInterface(InterfaceId id) const override;
  using IActivityOwner::LookupInterface;
  // The owner's span (a container holds no data of its own).
  ActivityDataSpan DataSpan() const override { return owner_ != nullptr ? owner_->DataSpan() : ActivityDataSpan{}; }

 protected:
  void Destroying(Activity* activity);
  void PollDestroying();
  std::vector<Activity*> readying_;
  std::vector<Activity*> ready_;
  std::vector<Activity*> started_;
  std::vector<Activity*> destroying_;

 private:
  bool Has(const uint32_t* block) const;

  IActivityOwner* owner_;
  ServiceRegistry registry_;
  bool registryActive_ = false;
};

// The form that switches its activities on and off as a whole: on starts
// every ready activity (Start, then OnStarted), off stops every started one
// (OnStopping, then Stop) and keeps it for the next switch on.
class SwitchableActivityContainer final : public ActivityContainer {
 public:
  using ActivityContainer::ActivityContainer;
  void SetSwitch(bool on);
  bool IsOn() const { return on_; }

 private:
  bool on_ = false;
};
