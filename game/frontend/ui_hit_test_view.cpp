/*
 * Answers the hit test's questions about window size, aspect and view by asking the window
 * provider and graphics manager afresh each time. ViewTransform leads from projected space into
 * view space, and FromView continues from there into the world.
 */
#include "game/frontend/ui_hit_test_view.h"

#include "engine/graphics/graphics_manager.h"
#include "src/core/window/window_system.h"

bool UiHitTestView::WindowSize(int32_t* width, int32_t* height) const {
  oWindow* window = window_ != nullptr ? window_->ProviderWindow() : nullptr;
  // Width and height are left unwritten on failure, so callers must check the result first.
  if (window == nullptr) return false;
  *width = window->Desc().width;
  *height = window->Desc().height;
  return true;
}

float UiHitTestView::Aspect() const {
  // The function object itself may be empty, and calling an empty std::function throws, so it is
  // tested before its result is.
  const IGraphicsManager* graphics = graphics_ ? graphics_() : nullptr;
  return graphics != nullptr ? graphics->GetAspectRatio() : 0.0f;
}

oMatrix44 UiHitTestView::ViewTransform() const {
  const IGraphicsManager* graphics = graphics_ ? graphics_() : nullptr;
  if (graphics == nullptr) return oMatrix44::Identity();
  oMatrix44 projection = oMatrix44::Identity();
  graphics->GetProjectionMatrix(&projection, 0);
  return projection.Inverse();
}

UIVector3 UiHitTestView::FromView(const UIVector3& point) const {
  const IGraphicsManager* graphics = graphics_ ? graphics_() : nullptr;
  if (graphics == nullptr) return point;
  oMatrix44 view = oMatrix44::Identity();
  graphics->GetViewMatrix(&view, 0);
  // StoreAligned needs 16-byte alignment, which a plain float array does not promise.
  alignas(16) float p[4];
  // The fourth component of 1 makes the view's translation apply; with 0 the point would only be
  // rotated.
  view.Inverse().TransformPoint(oVector4(point.x, point.y, point.z, 1.0f)).StoreAligned(p);
  return UIVector3{p[0], p[1], p[2]};
}
