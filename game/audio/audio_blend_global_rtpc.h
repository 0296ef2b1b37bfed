// AudioBlendGlobalRTPC: an activity that moves one global game parameter
// from a start value to an end value over a time, along a linear, S-shaped
// or power curve, so that definitions can fade mixes and effects. It
// blocks its container while the blend runs and reports the time left; a
// stop jumps to the end value.
//
// Definition words (after the factory word): 0 the parameter's name (an
// arena slot; a slot that does not end inside the arena names nothing), 1
// duration (seconds), 2 start value, 3 curve (0 linear, 1 S-curve, 2
// power; any other drives the parameter to 0), 4 end value.
//
// Game thread; the update runs in the class's frame-update list.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class IAudioService;

class AudioBlendGlobalRTPC final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioBlendGlobalRTPC";
  static constexpr uint32_t kClassKey = 0xE47B17A6u;
  static constexpr uint32_t kPoolBlock = 20;
  enum Curve : int32_t { kLinear = 0, kSCurve = 1, kPower = 2 };

  AudioBlendGlobalRTPC(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioBlendGlobalRTPC() override;

  const char* TypeName() const override { return kClassName; }
  // Ready once the audio service is.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // Sets the start value and joins the frame list; without the audio
  // service it does nothing (logged once).
  void Start() override;
  bool IsBlocking() const override { return elapsed_ < duration_; }
  // The time left, never below 0.
  float GetFloat() const override;
  // Sets the end value and leaves the list.
  void Stop() override;

  // One frame; true once the blend is over (the list lets it go).
  bool Update(float dt);
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

  // The shape of the curve at t (clamped to [0, 1]); 0 for an unknown
  // curve.
  static float Shape(int32_t curve, float t);

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IAudioService* audio_;
  oStringA name_;
  int32_t curve_ = kLinear;
  float duration_ = 0.0f;
  float start_ = 0.0f;
  float end_ = 0.0f;
  float elapsed_ = 0.0f;
  float span_ = 0.0f;
  bool reported_ = false;  // a start without the service was logged
};
