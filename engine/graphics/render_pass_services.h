// The render pipeline's named passes and the stereo display, as renderers
// outside the pipeline use them.
// - IRenderPipelineService: a renderer registers a pass by name and is
//   handed, once a frame while the pass is registered, the frame's views
//   with their flare flag and their stereo pairing.
// - IStereoDisplayService: whether stereo output is active and each eye's
//   scale.
//
// Threads: the RunLoop thread (registration and the frame's pass).
#pragma once

#include <cstdint>

class FragmentScene;
class RenderCamera;

// One view of a frame as a pass renderer sees it. Views of one stereo pair
// share a pair index (-1: a flat view) and name their eye (1 or 2).
struct PipelinePassView {
  FragmentScene* scene = nullptr;
  RenderCamera* camera = nullptr;
  bool allowsLensFlares = false;
  int32_t stereoPair = -1;
  uint32_t eye = 0;
};

class IPipelinePassRenderer {
 public:
  virtual void RenderPass(const PipelinePassView* views, uint32_t count) = 0;

 protected:
  ~IPipelinePassRenderer() = default;
};

// What holds device objects (buffers, declarations, render items) made
// through the pipeline's device and render manager: told to let all of
// them go, and to forget the pipeline, when the pipeline's objects are
// released (the device closing at the run's end, or the manager's
// teardown), while the device still exists.
class IDeviceObjectHolder {
 public:
  virtual void ReleaseDeviceObjects() = 0;

 protected:
  ~IDeviceObjectHolder() = default;
};

class IRenderPipelineService {
 public:
  static constexpr const char* kInterfaceName = "IRenderPipelineService";
  // False when the name is taken or the pass cannot be made.
  virtual bool RegisterRenderPass(const char* name, IPipelinePassRenderer* renderer) = 0;
  virtual void UnregisterRenderPass(const char* name, IPipelinePassRenderer* renderer) = 0;
  // A holder is told once, then forgotten; adding one twice keeps one.
  virtual void AddDeviceObjectHolder(IDeviceObjectHolder* holder) = 0;
  virtual void RemoveDeviceObjectHolder(IDeviceObjectHolder* holder) = 0;

 protected:
  ~IRenderPipelineService() = default;
};

class IStereoDisplayService {
 public:
  static constexpr const char* kInterfaceName = "IStereoDisplayService";
  virtual bool IsActive() const = 0;
  // The scale of eye 1 or 2.
  virtual float EyeScale(uint32_t eye) const = 0;

 protected:
  ~IStereoDisplayService() = default;
};
