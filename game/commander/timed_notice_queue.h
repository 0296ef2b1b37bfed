// TimedNoticeQueue (class key 0xE8FAAD9D): keeps the notices pushed through
// INoticeQueue for 2.5 seconds each. A push goes to a pending list (under
// a lock: pushes may come from any thread); each frame's update first
// moves the pending notices into the live list, then ages every live
// notice by the frame time and drops those whose life has reached 0.
//
// Game thread for the update and the live list.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/notice_queue.h"
#include "src/core/app/subscriber_hub.h"

struct TimedNotice {
  oStringA text;
  uint32_t amount = 0;
  float life = 0.0f;
};

class TimedNoticeQueue final : public ComponentBase, public INoticeQueue {
 public:
  static constexpr const char* kClassName = "TimedNoticeQueue";
  static constexpr uint32_t kClassKey = 0xE8FAAD9D;
  static constexpr float kNoticeLife = 2.5f;

  TimedNoticeQueue(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~TimedNoticeQueue() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;

  void PushNotice(const oStringA& text, uint32_t amount) override;
  const std::vector<TimedNotice>& LiveNotices() const { return live_; }

  bool Update(float seconds);

  SubscriberSlot slot_;
  static const UpdatePass<TimedNoticeQueue, &TimedNoticeQueue::slot_, float, &TimedNoticeQueue::Update> kPass;

 private:
  std::mutex pendingLock_;
  std::vector<TimedNotice> pending_;
  std::vector<TimedNotice> live_;
};
