// INoticeQueue: short notices (a text and an amount) that live 2.5 seconds,
// queued by any game code and aged by the commander's notice queue once a
// frame. The commander subsystem's TimedNoticeQueue implements it. Pushes
// may come from any thread; the rest runs on the game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class INoticeQueue {
 public:
  static constexpr const char* kInterfaceName = "INoticeQueue";
  virtual void PushNotice(const oStringA& text, uint32_t amount) = 0;

 protected:
  ~INoticeQueue() = default;
};
