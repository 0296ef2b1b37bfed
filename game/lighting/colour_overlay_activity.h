// FullScreenColourOverlayActivity: tints the whole screen with a colour
// that fades in or out over a given time, through the graphics manager's
// colour overlay. Each frame while it runs it sets the overlay's colour
// with the alpha scaled by the fade and enables it for one drawn frame, so
// the tint stays while the activity runs and goes out by itself one or two
// frames after it stops. It never finishes by itself; it blocks until the
// fade is done.
//
// Data, after the common first word: red, green, blue, alpha, duration in
// seconds (f32 each), fade out (32-bit: nonzero fades out, zero fades in).
// A duration of 0 or less shows the full alpha at once. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class FullScreenOverlay;
class IGraphicsManager;

class FullScreenColourOverlayActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "FullScreenColourOverlayActivity";
  static constexpr uint32_t kClassKey = 0x2EA2F2FBu;
  static constexpr uint32_t kPoolElements = 1;

  FullScreenColourOverlayActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FullScreenColourOverlayActivity() override;

  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return elapsed_ < Duration(); }
  // The time left of the fade (0 once done).
  float GetFloat() const override;
  // 1 once the fade is done, else 0.
  int32_t GetInt() const override { return elapsed_ >= Duration() ? 1 : 0; }

  // The per-frame operation: the graphics manager's colour overlay.
  bool Update(float dt);
  // The same on a given overlay (none: only the time advances).
  void Advance(float dt, FullScreenOverlay* overlay);

  float Elapsed() const { return elapsed_; }
  float Duration() const { return ParamFloat(4); }
  // The fade factor for the elapsed time.
  float Factor() const;

 private:
  IGraphicsManager* graphics_ = nullptr;
  UpdateSlot slot_;
  float elapsed_ = 0.0f;

  static const UpdatePass<FullScreenColourOverlayActivity, &FullScreenColourOverlayActivity::slot_, float,
                          &FullScreenColourOverlayActivity::Update>
      kPass;
};
