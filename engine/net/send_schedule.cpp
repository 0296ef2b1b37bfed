#include "engine/net/send_schedule.h"

#include "src/core/platform/engine_assert.h"
#include "src/core/platform/scoped_lock.h"

namespace oNet2 {

float SendSchedule::KeyOf(float urgency, uint32_t level) {
  if (urgency < 1.0f) return urgency;
  return static_cast<float>(level) + 2.0f - 1.0f / urgency;
}

SendSchedule::~SendSchedule() { Leave(); }

void SendSchedule::Reset() {
  urgency_.store(0.0f, std::memory_order_relaxed);
  pending_.store(0.0f, std::memory_order_relaxed);
  key_ = 0.0f;
}

void SendSchedule::Start(SendScheduleList* list, float rate, float urgency, uint32_t level) {
  rate_ = rate;
  urgency_.store(urgency, std::memory_order_relaxed);
  level_ = level;
  pending_.store(0.0f, std::memory_order_relaxed);
  key_ = KeyOf(urgency, level);
  if (list != nullptr) list->Add(this);
}

void SendSchedule::Leave() {
  if (list_ != nullptr) list_->Remove(this);
}

void SendSchedule::SetLevel(uint32_t level) {
  level_ = level;
  key_ = KeyOf(Urgency(), level_);
}

void SendSchedule::SetUrgency(float urgency) {
  urgency_.store(urgency, std::memory_order_relaxed);
  key_ = KeyOf(urgency, level_);
}

void SendSchedule::RaisePending(float value) {
  float current = pending_.load(std::memory_order_relaxed);
  while (current < value && !pending_.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
}

void SendSchedule::Advance(float dt) {
  // Every schedule advances every update: the pending increment is taken
  // with an exchange only when another thread left one, and the urgency,
  // written on the game thread alone, is a plain read and store.
  const float taken =
      pending_.load(std::memory_order_relaxed) != 0.0f ? pending_.exchange(0.0f, std::memory_order_relaxed) : 0.0f;
  if (rate_ == 0.0f && taken == 0.0f) return;
  const float growth = RateFactor() * rate_ * dt;
  const float increment = taken > growth ? taken : growth;
  if (!(increment > 0.0f)) return;
  const float before = urgency_.load(std::memory_order_relaxed);
  const float after = before + increment;
  urgency_.store(after, std::memory_order_relaxed);
  key_ = KeyOf(after, level_);
  if (before < 1.0f && after >= 1.0f) OnDue();
}

SendScheduleList::~SendScheduleList() {
  for (SendSchedule* schedule : schedules_) {
    schedule->list_ = nullptr;
    schedule->index_ = -1;
  }
}

void SendScheduleList::Add(SendSchedule* schedule) {
  oScopedLock<oSpinLock> guard(lock_);
  ENGINE_ASSERT(schedule->list_ == nullptr);
  schedule->list_ = this;
  schedule->index_ = static_cast<int32_t>(schedules_.Count());
  schedules_.Append(schedule);
}

void SendScheduleList::Remove(SendSchedule* schedule) {
  oScopedLock<oSpinLock> guard(lock_);
  if (schedule->list_ != this) return;
  const uint32_t index = static_cast<uint32_t>(schedule->index_);
  ENGINE_ASSERT(index < schedules_.Count() && schedules_[index] == schedule);
  SendSchedule* last = schedules_.Back();
  schedules_[index] = last;
  last->index_ = static_cast<int32_t>(index);
  schedules_.EraseAt(schedules_.Count() - 1);
  schedule->list_ = nullptr;
  schedule->index_ = -1;
}

void SendScheduleList::Advance(float dt) {
  oScopedLock<oSpinLock> guard(lock_);
  for (uint32_t i = 0; i < schedules_.Count(); ++i) schedules_[i]->Advance(dt);
}

uint32_t SendScheduleList::Count() {
  oScopedLock<oSpinLock> guard(lock_);
  return schedules_.Count();
}

}  // namespace oNet2
