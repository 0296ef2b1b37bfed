// ToggleSpaceMistActivity: holds the renderer's space mist on or off while
// it runs. Each frame until stopped it calls the graphics manager's space
// mist switch with its data's byte (nonzero: on); it never finishes by
// itself and stopping only leaves the frame's list.
//
// Data, after the common first word: the on/off byte. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"

class IGraphicsManager;

class ToggleSpaceMistActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "ToggleSpaceMistActivity";
  static constexpr uint32_t kClassKey = 0xD87578FDu;
  static constexpr uint32_t kPoolElements = 20;

  ToggleSpaceMistActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ToggleSpaceMistActivity() override;

  void Start() override;
  void Stop() override;

  // The per-frame operation.
  bool Update(float dt);
  bool On() const { return (Param(0) & 0xFFu) != 0; }
  bool Stopped() const { return stopped_ != 0; }

 private:
  IGraphicsManager* graphics_ = nullptr;
  UpdateSlot slot_;
  uint8_t stopped_ = 0;

  static const UpdatePass<ToggleSpaceMistActivity, &ToggleSpaceMistActivity::slot_, float,
                          &ToggleSpaceMistActivity::Update>
      kPass;
};
