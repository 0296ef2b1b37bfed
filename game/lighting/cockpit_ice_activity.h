// CockpitIceActivity: ramps the ice on the cockpit glass from its current
// value by (maximum - minimum) x t / duration a frame, up to the maximum or,
// melting, down to the minimum, then stops; each frame publishes the
// glass. Only one runs at a time: a second waits until the first has
// stopped. The value continues from whatever the glass holds (the heat
// manager's ice, or an earlier ice activity's).
//
// Data, after the common first word: duration (float, seconds), melting
// (word), minimum (float), maximum (float), start frozen (word: the ice
// starts at 1). A duration that is not positive reaches the end in one
// frame. Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class CockpitGlassEffects;
class IGraphicsManager;

class CockpitIceActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "CockpitIceActivity";
  static constexpr uint32_t kClassKey = 0x55A3A4D0u;
  // The pool starts with room for one and grows.
  static constexpr uint32_t kPoolElements = 1;

  CockpitIceActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CockpitIceActivity() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return false; }
  bool IsReadyToDestroy(ReadinessReporter&) override { return true; }

  // Start on `glass` (none: only the counter and the subscription).
  void StartOn(CockpitGlassEffects* glass);
  // The per-frame operation; true (remove me) once done.
  bool Update(float dt);
  // One frame on `glass` (none: nothing changes but the done flag).
  bool Advance(float dt, CockpitGlassEffects* glass);
  bool Done() const { return done_; }
  // Ice activities started and not yet stopped, program-wide.
  static int32_t Running() { return running_.load(std::memory_order_acquire); }

  float Duration() const { return ParamFloat(0); }
  bool Melting() const { return Param(1) != 0; }
  float Minimum() const { return ParamFloat(2); }
  float Maximum() const { return ParamFloat(3); }
  bool StartFrozen() const { return Param(4) != 0; }

 private:
  CockpitGlassEffects* Glass() const;

  IGraphicsManager* graphics_ = nullptr;
  UpdateSlot slot_;
  bool done_ = false;
  bool started_ = false;
  static std::atomic<int32_t> running_;

  static const UpdatePass<CockpitIceActivity, &CockpitIceActivity::slot_, float, &CockpitIceActivity::Update> kPass;
};
