// UiHitTestView: the hit test's view of the game as the UI component sees
// it: the size of the window the UI shows in, the graphics manager's aspect
// value, and its main view (view 0): a centred window point goes through
// the inverse of the view's projection, and a hit point comes back into
// the world through the inverse of its view matrix. Without a window or a
// graphics manager the hit test answers false.
//
// Threads: the game thread.
#pragma once

#include <functional>

#include "game/frontend/user_interface_services.h"

class IGraphicsManager;

class UiHitTestView final : public IUIHitTestView {
 public:
  // Both looked up on every call (either may come and go).
  UiHitTestView(std::function<const IGraphicsManager*()> graphics, const IUiWindowProvider* window)
      : graphics_(std::move(graphics)), window_(window) {}

  bool WindowSize(int32_t* width, int32_t* height) const override;
  // 0 without a graphics manager (the hit test then answers false).
  float Aspect() const override;
  oMatrix44 ViewTransform() const override;
  UIVector3 FromView(const UIVector3& point) const override;

 private:
  std::function<const IGraphicsManager*()> graphics_;
  const IUiWindowProvider* window_;
};
