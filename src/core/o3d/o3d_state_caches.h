// The device's four caches of shared state objects. A description is packed
// into two or three 32-bit words; one state object exists per distinct key,
// built with its device state object the first time the key is seen. Values
// out of a field's table or bit width (descriptions come from effect files)
// are mapped to the default description's value, and the first such
// description of each kind is logged.
//
// Threads: the getters run on any thread under the device lock; the device
// drops and destroys the objects on its own thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>

#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_state_objects.h"

namespace sd3d {
class Device;
}
class oLockable;

class o3dStateCaches {
 public:
  using Key2 = uint64_t;                 // w1 * 2^32 + w0
  using Key3 = std::array<uint8_t, 12>;  // compared byte by byte

  // `mipLodBias` is read at each sampler creation.
  o3dStateCaches(sd3d::Device* device, oLockable* lock, uint32_t maxAnisotropy, uint32_t featureLevel,
                 const float* mipLodBias);
  ~o3dStateCaches();
  o3dStateCaches(const o3dStateCaches&) = delete;
  o3dStateCaches& operator=(const o3dStateCaches&) = delete;

  // The shared object with a reference added for the caller. A failed device
  // creation (reported) still answers the object, without its device state.
  o3dBlendState* GetBlendState(const o3dBlendDesc& desc);
  o3dDepthStencilState* GetDepthStencilState(const o3dDepthStencilDesc& desc);
  o3dRasterizerState* GetRasterizerState(const o3dRasterizerDesc& desc);
  o3dSamplerState* GetSamplerState(const o3dSamplerDesc& desc);

  // Packing, for tests and the device: the key words of a description.
  static std::array<uint32_t, 2> PackBlend(const o3dBlendDesc& desc, bool* outOfRange = nullptr);
  static std::array<uint32_t, 2> PackDepthStencil(const o3dDepthStencilDesc& desc, bool* outOfRange = nullptr);
  static std::array<uint32_t, 3> PackRasterizer(const o3dRasterizerDesc& desc, bool* outOfRange = nullptr);
  std::array<uint32_t, 3> PackSampler(const o3dSamplerDesc& desc, bool* outOfRange = nullptr) const;

  size_t Count(o3dStateKind kind) const;
  // Device destruction: releases every cached device state object, keeping
  // the objects; then destroys every object still cached (counts dropped to
  // 0), in that order.
  void ReleaseDeviceObjects();
  void DestroyAll();

 private:
  friend class o3dStateObject;
  bool EraseIfUnused(o3dStateObject* object);
  void BuildBlend(o3dBlendState* state);
  void BuildDepthStencil(o3dDepthStencilState* state);
  void BuildRasterizer(o3dRasterizerState* state);
  void BuildSampler(o3dSamplerState* state);
  template <typename Map, typename Object>
  void DestroyMap(Map& map);
  template <typename Map, typename Key, typename Object, typename Build>
  static Object* Lookup(oLockable* lock, Map& map, const Key& key, const std::array<uint32_t, 3>& words,
                        o3dStateCaches* caches, o3dStateKind kind, Build build);

  sd3d::Device* device_;
  oLockable* lock_;
  uint32_t maxAnisotropy_;
  uint32_t featureLevel_;
  const float* mipLodBias_;
  std::map<Key2, o3dBlendState*> blend_;
  std::map<Key2, o3dDepthStencilState*> depthStencil_;
  std::map<Key3, o3dRasterizerState*> rasterizer_;
  std::map<Key3, o3dSamplerState*> sampler_;
  std::atomic<bool> logged_[4] = {};
};
