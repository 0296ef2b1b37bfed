// SendToMessageLog: posts one message to the local player's ship when it
// starts: "$<key>;" on the data's channel, through the ship's message log
// (IShipMessages). The player's character and the ship must both be at
// least awaiting their go-live; any link missing posts nothing.
//
// Instance data: the channel (i32), the message key (a text, without "$"
// and ";"). No key posts nothing. Pool of 20 under class key 0x6a64fa79.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class IPlayerService;

class SendToMessageLog final : public Activity {
 public:
  static constexpr const char* kClassName = "SendToMessageLog";
  static constexpr uint32_t kClassKey = 0x6a64fa79u;
  static constexpr uint32_t kPoolElements = 20;

  SendToMessageLog(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  const IPlayerService* players_ = nullptr;
};
