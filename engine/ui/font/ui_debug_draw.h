// UiDebugDraw: the program's global debug-draw instance, made at renderer
// start-up with the buffer sizes 0xC000 and 0x20000 and a 1280 x 720
// viewport, drawing its text with a font of the font system.
//
// Threads: the rendering thread (as DebugDraw).
#pragma once

#include <cstdint>

#include "engine/ui/font/font_debug_draw.h"

class UiDebugDraw : public FontDebugDraw {
 public:
  static constexpr uint32_t kScreenCapacity = 0xC000;
  static constexpr uint32_t kWorldCapacity = 0x20000;
  static constexpr uint32_t kWidth = 1280;
  static constexpr uint32_t kHeight = 720;

  explicit UiDebugDraw(o3dxEffectSystem* effectSystem, uint32_t screenCapacity = kScreenCapacity,
                       uint32_t worldCapacity = kWorldCapacity, uint32_t width = kWidth, uint32_t height = kHeight)
      : FontDebugDraw(effectSystem, screenCapacity, worldCapacity, width, height) {}
};
