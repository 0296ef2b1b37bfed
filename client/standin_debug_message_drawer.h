// StandInDebugMessageDrawer: a stand-in component that stands for the
// game's debug-message drawer. On its object (beside the object's
// DebugMessageService) it draws the two message roots over the presented
// image once a frame while the object is active: root 1 (growing down)
// from the top left, root 0 (growing up) from the bottom left, each laid
// out first, in pixels of the back buffer (a 16-pixel margin, a label's
// left end at the margin) through the frame's debug draw. No data block.
// Made by its factory (class name "StandInDebugMessageDrawer", a pool of
// one). Frames without a debug draw, and roots without a layout
// description, draw nothing.
//
// Threads: activation and deactivation on the game thread; the drawing on
// the device thread, which is the client's game thread too.
#pragma once

#include <cstdint>

#include "engine/graphics/screen_draw.h"
#include "engine/objects/component_base.h"

class DebugDraw;
class DebugLayoutNode;

class StandInDebugMessageDrawer final : public ComponentBase, public IScreenDrawer {
 public:
  static constexpr const char* kClassName = "StandInDebugMessageDrawer";
  static constexpr float kMargin = 16.0f;

  StandInDebugMessageDrawer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~StandInDebugMessageDrawer() override;

  void OnActivated() override;
  void OnDeactivated() override;
  void DrawOnScreen(const ScreenDrawTarget& target) override;

  // Lays out and draws the roots (either may be null) on a back buffer of
  // that size: world positions are clip coordinates, one layout unit one
  // pixel.
  static void DrawRoots(DebugLayoutNode* top, DebugLayoutNode* bottom, DebugDraw* draw, uint32_t width,
                        uint32_t height);
};

// Registers the component's factory (once) and removes it.
void RegisterStandInDebugMessageDrawer();
void UnregisterStandInDebugMessageDrawer();
