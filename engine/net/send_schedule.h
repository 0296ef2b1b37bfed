// SendSchedule: how urgently something wants room in a machine's datagrams.
// Urgency grows by rate x RateFactor per second; the key orders items: the
// urgency below 1, else level + 2 - 1/urgency, so every due item of a level
// lies in [level + 1, level + 2) and a higher level always wins.
//
// SendScheduleList is the transport's list of every schedule; Advance runs
// on the game thread under the list's lock. SetPending and RaisePending may
// run on any thread (compare-and-swap); everything else is game thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/platform/locks.h"

namespace oNet2 {

class SendScheduleList;

class SendSchedule {
 public:
  static float KeyOf(float urgency, uint32_t level);

  SendSchedule() = default;
  virtual ~SendSchedule();
  SendSchedule(const SendSchedule&) = delete;
  SendSchedule& operator=(const SendSchedule&) = delete;

  // Urgency and pending increment to 0.
  virtual void Reset();
  // Called when the urgency reaches 1.
  virtual void OnDue() {}
  // Multiplies the rate.
  virtual float RateFactor() { return 1.0f; }

  // Stores the values, computes the key and joins the list (when given).
  void Start(SendScheduleList* list, float rate, float urgency, uint32_t level);
  // Leaves the list.
  void Leave();

  void Advance(float dt);

  void SetPending(float value) { pending_.store(value, std::memory_order_relaxed); }
  // Raises the pending increment to at least the value.
  void RaisePending(float value);
  void SetRate(float rate) { rate_ = rate; }
  void SetLevel(uint32_t level);
  void SetUrgency(float urgency);

  float Rate() const { return rate_; }
  float Urgency() const { return urgency_.load(std::memory_order_relaxed); }
  float Pending() const { return pending_.load(std::memory_order_relaxed); }
  uint32_t Level() const { return level_; }
  float Key() const { return key_; }
  bool IsDue() const { return key_ >= 1.0f; }
  int32_t IndexInList() const { return index_; }

 private:
  friend class SendScheduleList;

  SendScheduleList* list_ = nullptr;
  int32_t index_ = -1;
  float rate_ = 0.0f;
  std::atomic<float> urgency_{0.0f};
  std::atomic<float> pending_{0.0f};
  uint32_t level_ = 0;
  float key_ = 0.0f;
};

class SendScheduleList {
 public:
  SendScheduleList() = default;
  ~SendScheduleList();
  SendScheduleList(const SendScheduleList&) = delete;
  SendScheduleList& operator=(const SendScheduleList&) = delete;

  void Add(SendSchedule* schedule);
  // The last schedule takes the removed one's place.
  void Remove(SendSchedule* schedule);
  void Advance(float dt);
  uint32_t Count();

 private:
  oSpinLock lock_;
  oArray<SendSchedule*> schedules_;
};

}  // namespace oNet2
