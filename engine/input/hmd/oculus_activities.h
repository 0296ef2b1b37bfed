// Activities that let game flow react to the head-mounted display.
//
// "OculusTriggersNewTargetState" (parameter 0: the target state): every
// frame while started, when the owner's HMD component holds an HMD, the
// owner's code state machine is sent to the target state.
//
// "OculusAndStereoTriggerNewTargetState" (parameter 0: the target state;
// byte 8 of the block: the HMD requirement, byte 9: the stereo requirement,
// each 0 any, 1 must be on, 2 must be off): every frame while started, when
// both requirements hold, the machine is sent to the target state.
//
// "WaitUntilOculusReady": blocks while the HMD component has not finished
// its start-up, and, in stereoscopic modes 3 and 4, while an HMD is held
// that does not render yet.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class IOculus;
class IGraphicsConfig;

class OculusTriggersNewTargetState final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr uint32_t kClassKey = 0x9E7BB7B9u;
  using Activity::Activity;
  const char* TypeName() const override { return "OculusTriggersNewTargetState"; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  SubscriberSlot slot_;

 private:
  bool subscribed_ = false;
};

class OculusAndStereoTriggerNewTargetState final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr uint32_t kClassKey = 0x0F3B698Bu;
  OculusAndStereoTriggerNewTargetState(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return "OculusAndStereoTriggerNewTargetState"; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  SubscriberSlot slot_;

 private:
  IGraphicsConfig* graphics_ = nullptr;
  bool subscribed_ = false;
};

class WaitUntilOculusReady final : public Activity {
 public:
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr uint32_t kClassKey = 0x1A243556u;
  WaitUntilOculusReady(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return "WaitUntilOculusReady"; }
  bool IsBlocking() const override;

 private:
  IOculus* oculus_ = nullptr;
  IGraphicsConfig* graphics_ = nullptr;
};

// Whether a requirement byte (0 any, 1 on, 2 off) holds for a state.
bool OculusRequirementHolds(uint32_t requirement, bool on);
