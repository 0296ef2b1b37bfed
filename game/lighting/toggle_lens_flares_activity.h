// ToggleLensFlaresActivity: switches the scene's lens flare drawing on or
// off while it runs. Each frame until stopped it sets the renderer's second
// enable byte to its data's on/off byte; stopping sets the opposite. The
// renderer is looked up again every frame (none: nothing happens that
// frame), so a renderer made after the start still gets the value.
//
// Data, after the common first word: the on/off byte. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class ILensFlareRenderer;

class ToggleLensFlaresActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "ToggleLensFlaresActivity";
  static constexpr uint32_t kClassKey = 0xDF047CE3u;
  static constexpr uint32_t kPoolElements = 20;

  ToggleLensFlaresActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ToggleLensFlaresActivity() override;

  void Start() override;
  void Stop() override;

  // The per-frame operation.
  bool Update(float dt);
  uint8_t On() const { return static_cast<uint8_t>(Param(0) & 0xFFu); }

 private:
  ILensFlareRenderer* Renderer() const;

  IActivityOwner* owner_;
  UpdateSlot slot_;
  bool stopped_ = false;

  static const UpdatePass<ToggleLensFlaresActivity, &ToggleLensFlaresActivity::slot_, float,
                          &ToggleLensFlaresActivity::Update>
      kPass;
};
