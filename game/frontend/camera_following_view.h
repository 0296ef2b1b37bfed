// CameraFollowingView: a view of the front end (the galaxy map's, a cockpit
// panel's) that looks through the game's active camera. While it has
// joined its list, every frame copies the camera the graphics manager names
// active onto the view's render camera and then runs the view's own step.
//
// The copy: the graphics manager's field-of-view adjustment of the camera's
// angle, the camera's near and far distances, the graphics manager's aspect
// ratio; projection kind 3 (infinite perspective) when the camera's depth
// flag is set, else 0, a kind of 5 (custom, rebuilt depth) kept; the depth
// comparison 5 with the flag set, else 6; the camera transform made
// orthonormal. Every dirty bit of the render camera is set. The camera is
// the top camera of the stack of the active name, found through the camera
// stack service (which asks the services further up when it lacks it).
//
// A disabled view keeps its last values and skips its own step. A view
// whose graphics manager, camera service, stack or camera is missing keeps
// its values and still runs its own step.
//
// The list: one per-frame list of the front end in the hub bound to the
// view's update slot (`Slot().BindHub`, the owner's frame hub); `Join`
// when the owner goes live, `Leave` before it goes away (the destructor
// leaves too). A view stays listed until it leaves.
//
// Game thread (the hub's thread), as the cameras it reads.
#pragma once

#include <cstdint>

#include "engine/renderer/render_camera.h"
#include "src/core/app/subscriber_hub.h"

class IGraphicsManager;
class ICameraStackService;

class CameraFollowingView {
 public:
  CameraFollowingView(IGraphicsManager* graphics, const ICameraStackService* cameras);
  virtual ~CameraFollowingView();
  CameraFollowingView(const CameraFollowingView&) = delete;
  CameraFollowingView& operator=(const CameraFollowingView&) = delete;

  // The slot whose hub the owner binds before `Join`.
  UpdateSlot& Slot() { return slot_; }
  // Subscribes the slot in its hub's camera-following list; false while the
  // slot has no hub or the list cannot be made.
  bool Join();
  // Unsubscribes it; true when the slot is no longer listed.
  bool Leave();
  bool IsListed() const;

  // The per-frame step above; always false (the view stays listed).
  bool Update(float frameTime);

  void SetDisabled(bool disabled) { disabled_ = disabled; }
  bool IsDisabled() const { return disabled_; }

  RenderCamera& Camera() { return camera_; }
  const RenderCamera& Camera() const { return camera_; }
  // The camera's depth flag as last copied.
  uint8_t CameraFlag() const { return cameraFlag_; }
  // The pass's depth comparison (kCameraDepthCompareSet or ...Clear; 0
  // before the first copy).
  uint32_t DepthComparison() const { return depthComparison_; }

  // The list's key (one list per hub for every camera-following view).
  static const UpdatePassInvoker& List();

 protected:
  // The view's own per-frame step, after the copy.
  virtual void UpdateView(float frameTime) { (void)frameTime; }

 private:
  // False, leaving the view alone, when there is no camera to copy.
  bool CopyActiveCamera();

  UpdateSlot slot_;
  IGraphicsManager* graphics_;
  const ICameraStackService* cameras_;
  RenderCamera camera_;
  uint32_t depthComparison_ = 0;
  uint8_t cameraFlag_ = 0;
  bool disabled_ = false;
};
