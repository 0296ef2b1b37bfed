// StereoExtraDisplayComponent (class key 0x4A51F551, a pool of one): shows
// the stereo output a second time, in an extra window on another monitor,
// for onlookers, when the application configuration's "StereoExtraDisplay"
// section asks for it. The late-start hook makes the window and its swap
// chain and hooks the copy into the render output; each frame the window is
// presented, and while stereo rendering is off it is cleared to black,
// hidden, or left as it is, by the configured behaviour.
//
// Game thread; CopyOutput runs where the renderer calls its output hooks.
#pragma once

#include <cstdint>

#include "engine/graphics/graphics_config.h"
#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"

class oWindow;
class o3dSurface;
class o3dSwapChain;

class StereoExtraDisplayComponent final : public ComponentBase, public IRenderOutputHook {
 public:
  static constexpr const char* kClassName = "StereoExtraDisplayComponent";
  static constexpr uint32_t kClassKey = 0x4A51F551u;
  static constexpr const char* kWindowTitle = "Vantor - Quorlan";
  static constexpr uint32_t kBackBufferFormat = 77;
  static constexpr uint32_t kOpaqueBlack = 0xFF000000u;

  StereoExtraDisplayComponent(GameObject* owner, const void* data);
  ~StereoExtraDisplayComponent() override;

  void OnSecondaryOn() override { LateStart(); }
  void OnSecondaryOff() override { LateStop(); }
  void LateStart();
  void LateStop();

  // The render output's hook: copies the output target into the window's
  // back buffer.
  void CopyOutput(const IRenderTargetSet& targets, o3dDeviceContext* context) override;

  // The frame-update passes.
  bool ShowOrHide(float dt);
  bool ClearWhileStereoOff(float dt);
  bool Present(float dt);

  // Inspection.
  oWindow* Window() const { return window_; }
  o3dSwapChain* SwapChain() const { return swapChain_; }
  int32_t Behaviour() const { return behaviour_; }
  bool IsShown() const { return shown_; }

  SubscriberSlot showSlot_;
  SubscriberSlot clearSlot_;
  SubscriberSlot presentSlot_;

 private:
  IGraphicsConfig* graphics_ = nullptr;
  RenderOutputHooks* output_ = nullptr;  // the list the hook is in
  o3dSurface* backBuffer_ = nullptr;
  o3dSwapChain* swapChain_ = nullptr;
  oWindow* window_ = nullptr;
  int32_t behaviour_ = 0;
  bool shown_ = false;
  bool showSubscribed_ = false;
  bool clearSubscribed_ = false;
  bool presentSubscribed_ = false;
};
