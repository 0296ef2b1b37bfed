// IGraphicsConfig: the graphics configuration as the head-mounted display
// code reads and drives it, looked up on the owner object: the main device
// context, the stereoscopic mode (3 and 4 are the HMD modes), whether stereo
// is on (mode not 0), whether the HMD renders (mode 3 or 4 with the HMD
// output in use), the render output with its list of output hooks, and the
// renderer's four picture values (neutral 1.0, 2.2, 1.0, 1.0).
//
// Game thread, except the output hooks, which run where the renderer calls
// them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class o3dDeviceContext;
class o3dSurface;

// The targets a render output has drawn, as its hooks see them.
class IRenderTargetSet {
 public:
  // The slot of the output target.
  static constexpr uint32_t kOutputTargetSlot = 2;
  // The surface of a target slot's sub-resource, with a reference added;
  // null when the slot holds none.
  virtual o3dSurface* GetTargetSurface(uint32_t slot, uint32_t subresource) const = 0;

 protected:
  ~IRenderTargetSet() = default;
};

// A hook of a render output: called once the output's targets are drawn,
// with the output's device context.
class IRenderOutputHook {
 public:
  virtual void CopyOutput(const IRenderTargetSet& targets, o3dDeviceContext* context) = 0;

 protected:
  ~IRenderOutputHook() = default;
};

// A render output's hook list, run in the order the hooks were added.
class RenderOutputHooks {
 public:
  void Add(IRenderOutputHook* hook) {
    if (hook != nullptr) hooks_.push_back(hook);
  }
  // Removes the first matching entry; false when there is none.
  bool Remove(IRenderOutputHook* hook) {
    auto it = std::find(hooks_.begin(), hooks_.end(), hook);
    if (it == hooks_.end()) return false;
    hooks_.erase(it);
    return true;
  }
  void Run(const IRenderTargetSet& targets, o3dDeviceContext* context) const {
    for (IRenderOutputHook* hook : hooks_) hook->CopyOutput(targets, context);
  }
  size_t Count() const { return hooks_.size(); }

 private:
  std::vector<IRenderOutputHook*> hooks_;
};

class IGraphicsConfig {
 public:
  static constexpr const char* kInterfaceName = "IGraphicsConfig";

  virtual o3dDeviceContext* GetMainDeviceContext() const = 0;
  virtual int32_t GetStereoscopicMode() const = 0;
  virtual bool IsStereoOn() const = 0;
  virtual bool IsHmdRendering() const = 0;
  // Null when there is no render output.
  virtual RenderOutputHooks* GetRenderOutput() const = 0;
  virtual void SetPictureValues(const float values[4]) = 0;

 protected:
  ~IGraphicsConfig() = default;
};
