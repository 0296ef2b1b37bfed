/*
 * Drives one audio object through a sweep. Start, Progress and End do nothing useful until
 * Activate has obtained the object, and Progress works only between Start and End.
 */
#include "game/audio/paint_job_sound.h"

#include <algorithm>
#include <cmath>

#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"

PaintJobSound::~PaintJobSound() { Deactivate(); }

void PaintJobSound::Activate(IAudioService* service) {
  if (object_ != nullptr || service == nullptr) return;
  object_ = service->CreateAudioObject("PaintJob", 0);
}

void PaintJobSound::Deactivate() {
  if (object_ == nullptr) return;
  // End posts on the object, so it must run before the release.
  if (active_) End();
  object_->Release();
  object_ = nullptr;
}

void PaintJobSound::Start(float extent) {
  if (object_ == nullptr) return;
  extent_ = extent;
  object_->PostEvent(kStartEvent);
  object_->PostEvent(kProgressEvent);
  active_ = true;
  level_ = 1.0f;
  // Needs active_ already set, since Progress returns otherwise; position -extent gives fraction
  // 0.
  Progress(0.0f, -extent);
}

void PaintJobSound::Progress(float, float position) {
  if (!active_) return;
  // A sweep of no extent is over as soon as it starts.
  const float b = extent_ > 0.0f ? (position + extent_) / (2.0f * extent_) : 1.0f;
  progress_ = std::isfinite(b) ? std::clamp(b, 0.0f, 1.0f) : 1.0f;
  object_->SetRtpc(kProgressParameter, progress_);
  object_->SetRtpc(kLevelParameter, level_);
  for (int k = 0; k < 3; ++k) {
    // With extent 10 and position 5, b is 15 / 20 = 0.75, so the stages get 1, 1 and 0.25.
    stages_[k] = std::clamp(3.0f * progress_ - static_cast<float>(k), 0.0f, 1.0f);
    object_->SetRtpc(kStageNames[k], stages_[k]);
  }
}

void PaintJobSound::End() {
  if (!active_) return;
  active_ = false;
  extent_ = 0.0f;
  level_ = 0.0f;
  if (object_ == nullptr) return;
  object_->SetRtpc(kLevelParameter, level_);
  object_->PostEvent(kEndEvent);
}
