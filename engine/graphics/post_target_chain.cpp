#include "engine/graphics/post_target_chain.h"

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

PostTargetChain::~PostTargetChain() { Release(); }

void PostTargetChain::Resize(uint32_t width, uint32_t height) {
  if (exists_ && width == width_ && height == height_) return;
  Release();
  if (device_ == nullptr) return;
  const uint32_t w = (width + 1) / 2;
  const uint32_t h = (height + 1) / 2;
  for (uint32_t i = 0; i < kTargets; ++i) {
    textures_[i] = device_->CreateTexture(kFormat, w, h, 1, kUsage);
    if (textures_[i] == nullptr) continue;
    surfaces_[i] = textures_[i]->GetSurface(0, 0);
    charges_[i].Set(textures_[i]->GetGpuSize());
  }
  width_ = width;
  height_ = height;
  exists_ = true;
}

void PostTargetChain::Release() {
  for (uint32_t i = 0; i < kTargets; ++i) {
    if (surfaces_[i] != nullptr) surfaces_[i]->Release();
    if (textures_[i] != nullptr) textures_[i]->Release();
    surfaces_[i] = nullptr;
    textures_[i] = nullptr;
    charges_[i].Clear();
  }
  exists_ = false;
}

uint64_t PostTargetChain::Charged() const {
  uint64_t total = 0;
  for (const MemoryCharge& c : charges_) total += c.Amount();
  return total;
}
