#include "engine/activities/update_list_activity_container.h"

#include <algorithm>

#include "engine/activities/activity_type.h"
#include "engine/replication/object_log.h"

const UpdatePass<UpdateListActivityContainer, &UpdateListActivityContainer::slot_, float,
                 &UpdateListActivityContainer::PassUpdate>
    UpdateListActivityContainer::kPass;

UpdateListActivityContainer::UpdateListActivityContainer(IActivityOwner* owner, SubscriberHub* hub, const char* name,
                                                         float reportPeriod)
    : owner_(owner), hub_(hub), name_(name), reportPeriod_(reportPeriod) {}

UpdateListActivityContainer::~UpdateListActivityContainer() {
  Leave();
  if (state_ == kStarted || state_ == kRunning) {
    for (Activity* activity : activities_) activity->StopAll();
  }
  for (Activity* activity : activities_) activity->Destroy();
}

void UpdateListActivityContainer::Join() {
  if (inList_) return;
  inList_ = true;
  if (hub_ != nullptr) SubscriberSlot::Subscribe(slot_, *hub_, kPass);
}

void UpdateListActivityContainer::Leave() {
  if (!inList_) return;
  inList_ = false;
  if (hub_ != nullptr) SubscriberSlot::Unsubscribe(slot_, *hub_, kPass);
}

void UpdateListActivityContainer::Create(const ActivityDescription* descriptions, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (descriptions[i].factory == nullptr) continue;
    if (Activity* activity = descriptions[i].factory->Create(this, descriptions[i].block, descriptions[i].words)) {
      activities_.push_back(activity);
    }
  }
  state_ = kReadying;
  timer_ = 0.0f;
  Join();
}

void UpdateListActivityContainer::StartAll() {
  Join();
  for (Activity* activity : activities_) activity->StartAll();
  state_ = kStarted;
  timer_ = 0.0f;
  Update(0.0f);
}

void UpdateListActivityContainer::StopAll() {
  for (Activity* activity : activities_) activity->StopAll();
  state_ = kStopping;
  timer_ = 0.0f;
  Join();
  Update(0.0f);
}

void UpdateListActivityContainer::Report(float dt, const char* waitingFor,
                                         bool (*check)(Activity*, ReadinessReporter&)) {
  timer_ += dt;
  if (timer_ < reportPeriod_) return;
  timer_ = 0.0f;
  ReadinessReporter reporter(true);
  for (Activity* activity : activities_) check(activity, reporter);
  ObjectLogFormat(0, "Activities of '%s' still waiting %s:\n%s", name_.Text(), waitingFor, reporter.Text().Text());
}

bool UpdateListActivityContainer::Update(float dt) {
  if (!Step(dt)) return false;
  Leave();
  return true;
}

bool UpdateListActivityContainer::PassUpdate(float dt) {
  if (!Step(dt)) return false;
  inList_ = false;  // the pass takes the slot out
  return true;
}

bool UpdateListActivityContainer::Step(float dt) {
  ReadinessReporter quiet;
  bool step = false;
  switch (state_) {
    case kReadying:
      step = std::all_of(activities_.begin(), activities_.end(),
                         [&quiet](Activity* a) { return a->IsReadyToStart(quiet); });
      if (step) {
        state_ = kReady;
      } else {
        Report(dt, "to be ready", [](Activity* a, ReadinessReporter& r) { return a->IsReadyToStart(r); });
      }
      break;
    case kStarted:
      step = std::none_of(activities_.begin(), activities_.end(), [](Activity* a) { return a->IsBlocking(); });
      if (step) {
        state_ = kRunning;
      } else {
        Report(dt, "while blocking", [](Activity* a, ReadinessReporter& r) {
          return a->IsBlocking() ? r.AddReasonText(a->TypeName()) : true;
        });
      }
      break;
    case kStopping:
      step = std::all_of(activities_.begin(), activities_.end(),
                         [&quiet](Activity* a) { return a->IsReadyToDestroy(quiet); });
      if (step) {
        for (Activity* activity : activities_) activity->Destroy();
        activities_.clear();
        state_ = kStopped;
      } else {
        Report(dt, "to be destroyed", [](Activity* a, ReadinessReporter& r) { return a->IsReadyToDestroy(r); });
      }
      break;
    default:
      step = true;  // nothing to wait for
      break;
  }
  return step;
}
