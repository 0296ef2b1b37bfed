/*
 * Two file-local owning pointers, the debug-draw instance and a small marker object, are filled
 * together by StartUp and emptied together by ShutDown. The getters hand out plain pointers
 * without ownership, so callers must not keep them past ShutDown.
 */
#include "game/lighting/global_debug_draw.h"

#include <memory>

#include "engine/ui/font/font_debug_draw.h"

namespace global_debug_draw {
namespace {

// The one-byte module object.
struct Module {
  uint8_t started = 1;
};

std::unique_ptr<Module> gModule;
std::unique_ptr<FontDebugDraw> gDebugDraw;

}  // namespace

bool StartUp(o3dxEffectSystem* effects, int32_t displayWidth, int32_t displayHeight) {
  // A repeated call returns before SetScreenSize, so it does not change the size either.
  if (gModule != nullptr) return false;
  gModule = std::make_unique<Module>();
  gDebugDraw = std::make_unique<FontDebugDraw>(effects, kScreenCapacity, kWorldCapacity, kDefaultWidth, kDefaultHeight);
  gDebugDraw->SetScreenSize(static_cast<float>(displayWidth), static_cast<float>(displayHeight));
  return true;
}

void ShutDown() {
  gDebugDraw.reset();
  gModule.reset();
}

}  // namespace global_debug_draw

FontDebugDraw* GetGlobalDebugDraw() { return global_debug_draw::gDebugDraw.get(); }

const void* GetGlobalDebugDrawModule() { return global_debug_draw::gModule.get(); }
