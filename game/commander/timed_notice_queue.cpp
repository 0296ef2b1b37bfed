/*
 * Subscribes a queue to the frame update when it is attached and unsubscribes it on destruction;
 * in between, Update takes in what PushNotice left and retires what has run out.
 */
#include "game/commander/timed_notice_queue.h"

#include <algorithm>
#include <utility>

const UpdatePass<TimedNoticeQueue, &TimedNoticeQueue::slot_, float, &TimedNoticeQueue::Update> TimedNoticeQueue::kPass;

TimedNoticeQueue::~TimedNoticeQueue() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void TimedNoticeQueue::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<INoticeQueue>(registry, this, clearing);
  RegisterInterface<TimedNoticeQueue>(registry, this, clearing);
}

void TimedNoticeQueue::OnAttached() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

void TimedNoticeQueue::PushNotice(const oStringA& text, uint32_t amount) {
  std::lock_guard<std::mutex> lock(pendingLock_);
  pending_.push_back(TimedNotice{text, amount, kNoticeLife});
}

bool TimedNoticeQueue::Update(float seconds) {
  {
    // Held for the move alone, so a pushing thread does not wait for the ageing below.
    std::lock_guard<std::mutex> lock(pendingLock_);
    for (TimedNotice& notice : pending_) live_.push_back(std::move(notice));
    pending_.clear();
  }
  // Notices just moved in age too: at 0.5 per frame, 2.5 reaches 0 on the fifth update.
  for (TimedNotice& notice : live_) notice.life -= seconds;
  live_.erase(std::remove_if(live_.begin(), live_.end(), [](const TimedNotice& n) { return n.life <= 0.0f; }),
              live_.end());
  return false;
}
