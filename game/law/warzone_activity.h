// WarzoneActivity (key 0x83CD7218): while it runs, the crimes of the
// owner's location are suspended (ILocationInformation of the owner and its
// ancestors): no offence there is recorded or told to anyone. Stop lifts
// the suspension. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class WarzoneActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "WarzoneActivity";
  static constexpr uint32_t kClassKey = 0x83CD7218u;

  WarzoneActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override { Suspend(true); }
  void Stop() override { Suspend(false); }

 private:
  void Suspend(bool suspended);
};
