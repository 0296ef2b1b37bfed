#include "engine/graphics/high_res_capture_hook.h"

#include <cmath>

void StandInTiledCapture::Request(uint32_t tiles) {
  tiles_ = tiles == 0 ? 1 : tiles;
  pending_ = true;
}

void StandInTiledCapture::PreRender(RenderCamera* camera, uint32_t width, uint32_t height) {
  if (finished_) {
    finished_ = false;
    OnCaptureEnd();
  }
  if (pending_ && camera != nullptr) {
    pending_ = false;
    saved_.CopyFrom(*camera);
    width_ = width;
    height_ = height;
    tile_ = 0;
    tilesRead_ = 0;
    running_ = true;
    OnCaptureBegin();
  }
}

void StandInTiledCapture::TileCamera(RenderCamera* out) const {
  if (out == nullptr) return;
  out->CopyFrom(saved_);
  // The tile's window of the full view: the field narrowed by the tile count
  // and the centre shifted onto the tile (in units of the narrowed view).
  const float n = static_cast<float>(tiles_);
  const float column = static_cast<float>(tile_ % tiles_);
  const float row = static_cast<float>(tile_ / tiles_);
  out->shiftX = saved_.shiftX + (2.0f * column + 1.0f - n);
  out->shiftY = saved_.shiftY - (2.0f * row + 1.0f - n);
  out->fieldOfView = 2.0f * std::atan(std::tan(saved_.fieldOfView * 0.5f) / n);
  out->dirty = RenderCamera::kDirtyAll;
}

void StandInTiledCapture::ReadTile(o3dSurface* surface) {
  if (!running_ || surface == nullptr) return;
  ++tilesRead_;
  if (++tile_ >= tiles_ * tiles_) {
    running_ = false;
    finished_ = true;
  }
}

void StandInTiledCapture::Cancel() {
  pending_ = false;
  if (running_) {
    running_ = false;
    finished_ = true;
  }
}

void HighResCaptureHook::BeforeRender(RenderCamera* mainCamera, uint32_t width, uint32_t height) {
  PreRender(mainCamera, width, height);
  if (IsRunning() && mainCamera != nullptr) TileCamera(mainCamera);
}

void HighResCaptureHook::AfterRender(o3dSurface* surface) {
  if (!IsRunning()) return;
  scratch_.CopyFrom(SavedCamera());
  ReadTile(surface);
}

int32_t HighResCaptureHook::AdvanceState(int32_t state, uint32_t tiles) {
  switch (state) {
    case 1:
      started_ = true;
      state = 2;
      break;
    case 2:
      if (started_) Request(tiles);
      started_ = false;
      state = 3;
      break;
    case 3:
      if (!IsBusy()) state = 0;
      break;
    default:
      break;
  }
  if (IsBusy()) state = 3;
  return state;
}
