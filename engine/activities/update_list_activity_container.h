// UpdateListActivityContainer: the container form that drives itself from
// an update list while it waits. Its state: 0 idle, 1 readying, 2 ready,
// 3 started, 4 running (nothing blocks), 5 stopping, 6 stopped.
//   Create: makes the activities, joins the list, state 1.
//   StartAll: joins the list, starts every activity (Start, OnEnterBegins,
//     OnStarted), state 3, and runs one update with 0.
//   StopAll: OnStopping, OnLeaveEnds, Stop on every activity, state 5, the
//     report timer restarts, joins the list, runs one update with 0.
//   Update: 1 -> 2 once all are ready to start, 3 -> 4 once none blocks,
//     5 -> 6 once all are ready to destroy (they are destroyed then); each
//     step also leaves the list. While it waits it logs its reasons every
//     report period (10 s unless given).
//
// Containers of effects derive from it. Game thread; the hub (null: the caller calls Update itself) runs the list
// on the same thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity_container.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class UpdateListActivityContainer : public IActivityOwner {
 public:
  enum State : int32_t {
    kIdle = 0,
    kReadying = 1,
    kReady = 2,
    kStarted = 3,
    kRunning = 4,
    kStopping = 5,
    kStopped = 6,
  };

  UpdateListActivityContainer(IActivityOwner* owner, SubscriberHub* hub, const char* name, float reportPeriod = 10.0f);
  virtual ~UpdateListActivityContainer();
  UpdateListActivityContainer(const UpdateListActivityContainer&) = delete;
  UpdateListActivityContainer& operator=(const UpdateListActivityContainer&) = delete;

  void Create(const ActivityDescription* descriptions, uint32_t count);
  void StartAll();
  void StopAll();
  // One step (from outside the list); true when it left the list.
  bool Update(float dt);
  // The list's call: the same step, leaving by its answer.
  bool PassUpdate(float dt);

  int32_t GetState() const { return state_; }
  bool InList() const { return inList_; }
  const std::vector<Activity*>& Activities() const { return activities_; }

  GameObject* GetGameObject() const override { return owner_ != nullptr ? owner_->GetGameObject() : nullptr; }
  ComponentBase* GetComponent() const override { return owner_ != nullptr ? owner_->GetComponent() : nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return owner_ != nullptr ? owner_->LookupInterface(id) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return owner_ != nullptr ? owner_->DataSpan() : ActivityDataSpan{}; }

  SubscriberSlot slot_;
  static const UpdatePass<UpdateListActivityContainer, &UpdateListActivityContainer::slot_, float,
                          &UpdateListActivityContainer::PassUpdate>
      kPass;

 private:
  void Join();
  void Leave();
  bool Step(float dt);
  void Report(float dt, const char* waitingFor, bool (*check)(Activity*, ReadinessReporter&));

  IActivityOwner* owner_;
  SubscriberHub* hub_;
  oStringA name_;
  float reportPeriod_;
  float timer_ = 0.0f;
  int32_t state_ = kIdle;
  bool inList_ = false;
  std::vector<Activity*> activities_;
};
