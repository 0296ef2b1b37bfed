// The overlay text renderers over the font system. TextRenderer: the
// global text renderer, one line of text at a screen position, height and
// colour while enabled, with the view's text flags (the low two bits
// cleared). DebugTextRenderer: the debug text renderer of the graphics
// pipeline, made with a capacity and a virtual screen (1000 and 1280 x 720
// by the pipeline build), which takes the view's camera and flushes and
// draws once a frame.
//
// Threads: the rendering thread (as DebugDraw). The global one is set and
// cleared by its owner; none by default.
#pragma once

#include <cstdint>

#include "engine/ui/font/font_debug_draw.h"

class TextRenderer : public FontDebugDraw {
 public:
  TextRenderer(o3dxEffectSystem* effectSystem, uint32_t screenCapacity, uint32_t worldCapacity, uint32_t width,
               uint32_t height);

  static TextRenderer* Global();
  static void SetGlobal(TextRenderer* renderer);

  void SetTextFlags(uint32_t flags) { textFlags_ = flags & ~3u; }
  uint32_t TextFlags() const { return textFlags_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }

  // One line of text (nothing while disabled or for a null text).
  void DrawLine(float x, float y, float height, uint32_t colour, const char* text);

 private:
  uint32_t textFlags_ = 0;
  bool enabled_ = false;
};

class DebugTextRenderer : public TextRenderer {
 public:
  // The capacity is the screen batch's, the world batch takes none.
  DebugTextRenderer(o3dxEffectSystem* effectSystem, uint32_t capacity, uint32_t width, uint32_t height);

  // The view's camera: its view-projection rows (world text).
  void SetCamera(const float viewProjection[16]);
  const float* Camera() const { return camera_; }
  // The frame's end: flush, then draw with an identity transform; false
  // when nothing could be drawn.
  bool EndFrame();

 private:
  float camera_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
