#include "engine/ui/ui_kit_system.h"

#include <atomic>

namespace {
std::atomic<UIKitSystem*> g_kit{nullptr};
}  // namespace

UIKitSystem* UIKitSystem::Instance() { return g_kit.load(std::memory_order_acquire); }

void UIKitSystem::SetInstance(UIKitSystem* kit) { g_kit.store(kit, std::memory_order_release); }

void DrawUiLayer(o3dSurface* colour, o3dSurface* depth, const void* movies, int32_t layer, const UiRenderState* state,
                 float xOffset, float yOffset, const float* colourScale) {
  if (UIKitSystem* kit = UIKitSystem::Instance()) {
    kit->DrawLayer(colour, depth, movies, layer, state, xOffset, yOffset, colourScale);
  }
}
