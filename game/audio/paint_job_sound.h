// PaintJobSound: the sound of a paint job sweeping over a ship, embedded
// in the livery component. Activate binds the events "PaintJobStart",
// "PaintJobProgress" and "PaintJobEnd" on an audio object of the ship;
// Start posts the start and progress events and keeps the sweep's extent;
// Progress turns the sweep position into the fraction
// b = (position + extent) / (2 x extent) that drives "paint_job_progress"
// and the three stages "PaintStage_1" to "PaintStage_3" (stage k rises
// from 0 to 1 over the k-th third of the sweep); End posts the end event
// and clears the extent.
//
// The parameters go to the ship's audio object and are kept here as well.
// Game thread.
#pragma once

#include <cstdint>

class AudioObject;
class IAudioService;

class PaintJobSound {
 public:
  static constexpr const char* kStartEvent = "PaintJobStart";
  static constexpr const char* kProgressEvent = "PaintJobProgress";
  static constexpr const char* kEndEvent = "PaintJobEnd";
  static constexpr const char* kStageNames[3] = {"PaintStage_1", "PaintStage_2", "PaintStage_3"};
  static constexpr const char* kProgressParameter = "paint_job_progress";
  static constexpr const char* kLevelParameter = "paint_job_level";

  PaintJobSound() = default;
  ~PaintJobSound();
  PaintJobSound(const PaintJobSound&) = delete;
  PaintJobSound& operator=(const PaintJobSound&) = delete;

  // Binds the events on a new audio object of the service (none without
  // one: the sound is then unavailable).
  void Activate(IAudioService* service);
  void Deactivate();
  void Start(float extent);
  void Progress(float dt, float position);
  void End();

  bool IsAvailable() const { return object_ != nullptr; }
  // Between Start and End.
  bool IsActive() const { return active_; }
  float Extent() const { return extent_; }
  float ProgressValue() const { return progress_; }
  float Level() const { return level_; }
  float Stage(uint32_t k) const { return k < 3 ? stages_[k] : 0.0f; }

 private:
  AudioObject* object_ = nullptr;
  float extent_ = 0.0f;
  float progress_ = 0.0f;
  float level_ = 0.0f;
  float stages_[3] = {};
  bool active_ = false;
};
