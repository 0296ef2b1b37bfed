/*
 * Mirrors the game's active camera onto a render camera once per frame, then hands control to the
 * view's own step. Join and Leave put the slot on and off the list that drives Update.
 */
#include "game/frontend/camera_following_view.h"

#include "engine/graphics/graphics_manager.h"
#include "game/interfaces/camera_stack.h"

CameraFollowingView::CameraFollowingView(IGraphicsManager* graphics, const ICameraStackService* cameras)
    : graphics_(graphics), cameras_(cameras) {}

CameraFollowingView::~CameraFollowingView() { Leave(); }

const UpdatePassInvoker& CameraFollowingView::List() {
  // One shared pass object identifies the list, so Join and Leave must both use it to refer to the
  // same subscription.
  static const UpdatePass<CameraFollowingView, &CameraFollowingView::slot_, float, &CameraFollowingView::Update> pass;
  return pass;
}

bool CameraFollowingView::Join() { return SubscriberSlot::SubscribeLocal(slot_, List()) != nullptr; }

bool CameraFollowingView::Leave() {
  // An unlisted slot counts as success, so the destructor may run after an explicit Leave.
  if (slot_.slot.GetState() == SubscriberSlot::kNone) return true;
  return SubscriberSlot::UnsubscribeLocal(slot_, List());
}

bool CameraFollowingView::IsListed() const {
  const uint32_t state = slot_.slot.GetState();
  return state == SubscriberSlot::kLive || state == SubscriberSlot::kPending;
}

bool CameraFollowingView::CopyActiveCamera() {
  if (graphics_ == nullptr || cameras_ == nullptr) return false;
  const ICameraStack* stack = cameras_->FindStack(graphics_->GetActiveCameraName().Text());
  const CameraSettings* camera = stack != nullptr ? stack->TopCamera() : nullptr;
  // Returning before the first write leaves the previous camera, flag and comparison intact
  // together.
  if (camera == nullptr) return false;
  // The shared mapping keeps a projection kind of 5 and sets every dirty
  // bit (the frame and the projection both changed).
  depthComparison_ = MapCameraOntoRenderCamera(*camera, graphics_->AdjustFieldOfView(camera->fieldOfView),
                                               graphics_->GetAspectRatio(), &camera_);
  cameraFlag_ = camera->firstFlag;
  return true;
}

bool CameraFollowingView::Update(float frameTime) {
  if (disabled_) return false;
  // The result is ignored on purpose: UpdateView still runs on the last copied camera.
  CopyActiveCamera();
  UpdateView(frameTime);
  return false;
}
