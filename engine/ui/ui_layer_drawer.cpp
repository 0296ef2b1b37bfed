/*
 * Keeps one process-wide pointer to the installed drawer and forwards draw calls to it.
 */
#include "engine/ui/ui_layer_drawer.h"

#include <atomic>

namespace {
std::atomic<UILayerDrawer*> g_kit{nullptr};
}  // namespace

UILayerDrawer* UILayerDrawer::Instance() { return g_kit.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in Instance: a caller that sees the new pointer
// also sees what was written before it.
void UILayerDrawer::SetInstance(UILayerDrawer* kit) { g_kit.store(kit, std::memory_order_release); }

void DrawUiLayer(o3dSurface* colour, o3dSurface* depth, const void* movies, int32_t layer, const UiRenderState* state,
                 float xOffset, float yOffset, const float* colourScale) {
  if (UILayerDrawer* kit = UILayerDrawer::Instance()) {
    kit->DrawLayer(colour, depth, movies, layer, state, xOffset, yOffset, colourScale);
  }
}
