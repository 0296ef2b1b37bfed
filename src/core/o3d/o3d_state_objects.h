// The shared state objects of the device's caches: each holds the device
// state object(s) built from its packed key. Callers get them from the
// device's getters with a reference and release them when done; the last
// release (on the device thread, or at the next drain) removes the entry from
// its cache under the device lock.
#pragma once

#include <array>
#include <cstdint>

#include "src/core/o3d/o3d_device_object.h"

#include <atomic>

#include "platform/d3d11/sd3d_state.h"

class o3dStateCaches;

// The kind of cache an object belongs to.
enum class o3dStateKind : uint8_t { Blend, DepthStencil, Rasterizer, Sampler };

class o3dStateObject : public o3dDeviceObject {
 public:
  o3dStateKind Kind() const { return kind_; }
  // Packed key: two words for blend and depth-stencil, three otherwise.
  const std::array<uint32_t, 3>& Key() const { return key_; }

 protected:
  o3dStateObject(o3dStateCaches* caches, o3dStateKind kind, const std::array<uint32_t, 3>& key)
      : caches_(caches), kind_(kind), key_(key) {}
  bool BeginDestroy() override;

 private:
  friend class o3dStateCaches;
  o3dStateCaches* caches_;
  o3dStateKind kind_;
  std::array<uint32_t, 3> key_;
};

class o3dBlendState final : public o3dStateObject {
 public:
  sd3d::BlendState* GetD3D() const { return d3d_; }
  uint8_t AlphaToCoverage() const { return alphaToCoverage_; }
  // 1 when any target's write mask is not 0.
  uint8_t WritesColour() const { return writesColour_; }

 private:
  friend class o3dStateCaches;
  using o3dStateObject::o3dStateObject;
  ~o3dBlendState() override;
  sd3d::BlendState* d3d_ = nullptr;
  uint8_t alphaToCoverage_ = 0;
  uint8_t writesColour_ = 0;
};

class o3dDepthStencilState final : public o3dStateObject {
 public:
  sd3d::DepthStencilState* GetD3D() const { return d3d_; }

 private:
  friend class o3dStateCaches;
  using o3dStateObject::o3dStateObject;
  ~o3dDepthStencilState() override;
  sd3d::DepthStencilState* d3d_ = nullptr;
};

class o3dRasterizerState final : public o3dStateObject {
 public:
  // The variant with the scissor test off (false) or on (true).
  sd3d::RasterizerState* GetD3D(bool scissor) const { return d3d_[scissor ? 1 : 0]; }

 private:
  friend class o3dStateCaches;
  using o3dStateObject::o3dStateObject;
  ~o3dRasterizerState() override;
  sd3d::RasterizerState* d3d_[2] = {};
};

class o3dSamplerState final : public o3dStateObject {
 public:
  sd3d::SamplerState* GetD3D() const { return d3d_.load(std::memory_order_acquire); }

 private:
  friend class o3dStateCaches;
  using o3dStateObject::o3dStateObject;
  ~o3dSamplerState() override;
  std::atomic<sd3d::SamplerState*> d3d_{nullptr};
};
