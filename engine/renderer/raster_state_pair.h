// RasterStatePair: three shared rasterizer states for passes that switch
// between filled and wire drawing: 0 solid with the given cull mode, 1 the
// same as wireframe, 2 solid without culling; Apply puts the selected one
// into a device context's pending state.
//
// Threads: made and released on the device thread; Apply on the thread of
// the context. Bad input: an index above 2 selects state 2.
#pragma once

#include <cstdint>

class o3dDevice;
class o3dDeviceContext;
class o3dRasterizerState;

class RasterStatePair {
 public:
  RasterStatePair() = default;
  ~RasterStatePair() { Release(); }
  RasterStatePair(const RasterStatePair&) = delete;
  RasterStatePair& operator=(const RasterStatePair&) = delete;

  void Init(o3dDevice* device, uint32_t cullMode);
  void Select(uint32_t index) { selected_ = index < 3 ? index : 2; }
  uint32_t Selected() const { return selected_; }
  o3dRasterizerState* State(uint32_t index) const { return index < 3 ? states_[index] : nullptr; }
  void Apply(o3dDeviceContext* context) const;
  // The current context drops any of the three it still holds (taking the
  // device's default instead), then the references go.
  void Release();

 private:
  o3dDevice* device_ = nullptr;
  o3dRasterizerState* states_[3] = {};
  uint32_t selected_ = 0;
};
