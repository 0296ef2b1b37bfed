// UILayerDrawer: the user-interface kit's drawing entry as the render pipeline
// sees it: the movies of a numbered layer drawn into a colour and a depth
// target. The kit's renderer installs the instance; until one is
// installed nothing is drawn. UiRenderState is the 64-byte render-state
// record the kit's renderer copies whole.
//
// Threads: the RunLoop thread (the render pipeline's). Bad input: a call
// without an installed kit does nothing.
#pragma once

#include <cstdint>

class o3dSurface;

struct UiRenderState {
  uint8_t bytes[64] = {};
};
static_assert(sizeof(UiRenderState) == 64, "the kit copies 64 bytes");

class UILayerDrawer {
 public:
  static UILayerDrawer* Instance();
  // Null removes the instance.
  static void SetInstance(UILayerDrawer* kit);

  // Draws the movies of `layer` (every movie of it when `movies` is null)
  // into the two targets, shifted by the offsets; null render state and
  // colour scale select the renderer's own defaults.
  virtual void DrawLayer(o3dSurface* colour, o3dSurface* depth, const void* movies, int32_t layer,
                         const UiRenderState* state, float xOffset, float yOffset, const float* colourScale) = 0;

 protected:
  ~UILayerDrawer() = default;
};

// Draws through the installed kit; nothing without one.
void DrawUiLayer(o3dSurface* colour, o3dSurface* depth, const void* movies, int32_t layer, const UiRenderState* state,
                 float xOffset, float yOffset, const float* colourScale);
