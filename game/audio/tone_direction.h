// ToneDirectionComponent: one endlessly rising, falling or constant tone.
// A phase runs from 0 to 1 and wraps while the tone moves; the component
// drives one global RTPC with it (the sound engine maps the RTPC to the
// tone). Direction changes keep the output continuous; speed changes take
// the description's full-range time for a change from 0 to the full speed.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/tone_direction.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IAudioService;

// The description: the full speed (phase units per second), the seconds a
// change from 0 to the full speed takes, and the RTPC.
struct ToneDirectionDesc {
  float maxSpeed = 0.0f;
  float fullRangeTime = 0.0f;
  Ptr32<const char> rtpc;
};
static_assert(sizeof(ToneDirectionDesc) == 12);

class ToneDirectionComponent final : public ComponentBase, public IToneDirection {
 public:
  enum Direction : int32_t { kUpwards = 0, kDownwards = 1, kStable = 2 };

  static constexpr const char* kClassName = "ToneDirectionComponent";
  static constexpr uint32_t kPoolBlock = 4;
  // The longest step a frame takes (seconds).
  static constexpr float kLongestStep = 0.333f;

  ToneDirectionComponent(GameObject* owner, const void* data);
  ~ToneDirectionComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IToneDirection.
  void StartRising() override;
  void StartFalling(bool fast) override;
  void SetRate(float rate) override;
  void Reset() override { locked_ = false; }

  // One frame (the frame-update hub runs it): the time since the last
  // frame by the performance counter; the first frame only starts the
  // clock.
  bool Update(float unused);
  // The frame's work for a step of dt seconds.
  void Advance(float dt);

  float Phase() const { return phase_; }
  float Output() const { return output_; }
  float Speed() const { return speed_; }
  Direction CurrentDirection() const { return direction_; }
  bool IsLocked() const { return locked_; }
  bool InUpdateList() const { return subscribed_; }
  // The RTPC's value for an output.
  static float RtpcValue(float output);

 private:
  static const UpdatePassInvoker& PassKey();
  void ReadDesc();
  void Request(Direction direction, float speed);

  UpdateSlot slot_;
  IAudioService* audio_ = nullptr;
  int64_t lastTicks_ = 0;
  bool started_ = false;
  bool locked_ = false;
  bool subscribed_ = false;
  float speed_ = 0.0f;
  float transitionStart_ = 0.0f;
  float transitionTarget_ = 0.0f;
  float requestedSpeed_ = 0.0f;
  float transitionTime_ = 0.0f;
  float transitionLeft_ = 0.0f;
  float phase_ = 0.0f;
  float output_ = 0.0f;
  Direction direction_ = kStable;
  Direction previousDirection_ = kStable;
  Direction requestedDirection_ = kStable;
  float rate_ = 0.0f;
  float maxSpeed_ = 0.0f;
  float fullRangeTime_ = 0.0f;
  const char* rtpc_ = nullptr;
};
