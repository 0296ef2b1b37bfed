/*
 * Draws the two debug message roots over the presented image while the component is active.
 * Activation puts the drawer on the screen-draw list, whose call reaches DrawOnScreen; that
 * fetches the roots and hands them to DrawRoots. Each root is then placed by a pixel-to-clip
 * transform, laid out and drawn.
 */
#include "client/standin_debug_message_drawer.h"

#include <memory>

#include "engine/devtools/debug_message_service.h"
#include "engine/objects/component_type.h"
#include "src/core/maths/matrix.h"
#include "src/core/o3dx/debug_draw.h"

namespace {

std::unique_ptr<ComponentType<StandInDebugMessageDrawer>> gDrawerType;

// From pixels of a width x height target (x right, y up from the bottom
// left) to clip coordinates, the origin at (x, y).
oMatrix44 PixelBase(float x, float y, float width, float height) {
  // With width 1920, x = 16 gives 2 * 16 / 1920 - 1, about -0.983, and one unit to the right adds
  // 2 / 1920.
  oMatrix44 base = oMatrix44::Identity();
  base.rows[0] = oVector4(2.0f / width, 0.0f, 0.0f, 0.0f);
  base.rows[1] = oVector4(0.0f, 2.0f / height, 0.0f, 0.0f);
  base.translation = oVector4(2.0f * x / width - 1.0f, 2.0f * y / height - 1.0f, 0.0f, 1.0f);
  return base;
}

void DrawRoot(DebugLayoutNode* root, DebugDraw* draw, float y, float width, float height) {
  if (root == nullptr || root->description == nullptr) return;
  // Labels end at x = 0: the root's left end goes to the margin.
  const float left = StandInDebugMessageDrawer::kMargin - root->Bounds(draw).min.x();
  // Labels reaching to x = -120 give left = 16 + 120 = 136, so their left end lands on pixel 16.
  root->SetWorldTransform(PixelBase(left, y, width, height));
  root->Layout(draw);
  root->Draw(draw);
}

}  // namespace

// Removes the drawer here as well, so one destroyed while still active does not stay on the list.
StandInDebugMessageDrawer::~StandInDebugMessageDrawer() { screen_draw::Remove(this); }

void StandInDebugMessageDrawer::OnActivated() { screen_draw::Add(this); }

void StandInDebugMessageDrawer::OnDeactivated() { screen_draw::Remove(this); }

void StandInDebugMessageDrawer::DrawOnScreen(const ScreenDrawTarget& target) {
  IDebugMessages* messages = LookupInterface<IDebugMessages>();
  if (messages == nullptr || target.debug == nullptr) return;
  DebugRef<DebugLayoutNode> top = messages->GetRoot(1);
  DebugRef<DebugLayoutNode> bottom = messages->GetRoot(0);
  DrawRoots(top.Get(), bottom.Get(), target.debug, target.width, target.height);
}

void StandInDebugMessageDrawer::DrawRoots(DebugLayoutNode* top, DebugLayoutNode* bottom, DebugDraw* draw,
                                          uint32_t width, uint32_t height) {
  // PixelBase divides by both sizes, so an empty target has to stop here.
  if (draw == nullptr || width == 0 || height == 0) return;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  DrawRoot(top, draw, h - kMargin, w, h);
  DrawRoot(bottom, draw, kMargin, w, h);
}

void RegisterStandInDebugMessageDrawer() {
  // A second call keeps the existing type; after unregistering, a new one can be made.
  if (gDrawerType == nullptr) {
    gDrawerType = std::make_unique<ComponentType<StandInDebugMessageDrawer>>(StandInDebugMessageDrawer::kClassName, 1);
  }
}

void UnregisterStandInDebugMessageDrawer() { gDrawerType.reset(); }
