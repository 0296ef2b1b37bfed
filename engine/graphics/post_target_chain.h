// PostTargetChain: the seven half-resolution targets of the post-processing
// chain: textures of R16G16B16A16f, one mip level, each (width + 1) / 2 by
// (height + 1) / 2, with their first surfaces and video-memory charges.
//
// Threads: the RunLoop thread (the device thread). Bad input: a texture the
// device cannot make leaves its slot empty (the others are made).
#pragma once

#include <cstdint>

#include "engine/streaming/memory_charge.h"

class o3dDevice;
class o3dSurface;
class o3dTexture;

class PostTargetChain {
 public:
  static constexpr uint32_t kTargets = 7;
  static constexpr uint32_t kFormat = 38;  // R16G16B16A16f
  static constexpr uint16_t kUsage = 2;

  explicit PostTargetChain(o3dDevice* device) : device_(device) {}
  ~PostTargetChain();
  PostTargetChain(const PostTargetChain&) = delete;
  PostTargetChain& operator=(const PostTargetChain&) = delete;

  // Nothing when the size is the stored one and the chain exists; else
  // releases the chain and makes it again at the halves of the size.
  void Resize(uint32_t width, uint32_t height);
  void Release();

  bool Exists() const { return exists_; }
  o3dTexture* Texture(uint32_t index) const { return index < kTargets ? textures_[index] : nullptr; }
  o3dSurface* Surface(uint32_t index) const { return index < kTargets ? surfaces_[index] : nullptr; }
  uint64_t Charged() const;
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }

 private:
  o3dDevice* device_;
  o3dTexture* textures_[kTargets] = {};
  o3dSurface* surfaces_[kTargets] = {};
  MemoryCharge charges_[kTargets];
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool exists_ = false;
};
