// The debug text renderer as the game's overlays use it: one line of text
// at a screen position, a text height and a 32-bit colour word. Game
// thread; registered globally by whatever draws the debug text.
#pragma once

#include <cstdint>

class IDebugTextRenderer {
 public:
  static constexpr const char* kInterfaceName = "IDebugTextRenderer";
  virtual void DrawLine(float x, float y, float height, uint32_t colour, const char* text) = 0;

 protected:
  ~IDebugTextRenderer() = default;
};
