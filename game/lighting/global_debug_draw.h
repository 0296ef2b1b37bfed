// The program's global debug-draw instance: made at renderer start-up with
// the renderer's effect system (screen batch 0xC000, world batch 0x20000,
// a default screen of 1280 x 720 then set to the display size; negative
// sizes count as 0) and handed out by GetGlobalDebugDraw. It draws its text
// with a font of the font system (FontDebugDraw). The module object is
// non-null while the module is started; the frame end asks for it before
// it flushes the instance.
//
// Threads: start-up, shutdown and drawing on the rendering thread. A second
// start-up keeps the first instance; shutdown without a start-up does
// nothing.
#pragma once

#include <cstdint>

class FontDebugDraw;
class o3dxEffectSystem;

namespace global_debug_draw {

constexpr uint32_t kScreenCapacity = 0xC000;
constexpr uint32_t kWorldCapacity = 0x20000;
constexpr uint32_t kDefaultWidth = 1280;
constexpr uint32_t kDefaultHeight = 720;

// False (nothing made) when already started.
bool StartUp(o3dxEffectSystem* effects, int32_t displayWidth, int32_t displayHeight);
void ShutDown();

}  // namespace global_debug_draw

// The instance while started, else null.
FontDebugDraw* GetGlobalDebugDraw();
// The module object while started, else null.
const void* GetGlobalDebugDrawModule();
