// Screen draws: what draws straight onto the presented image once a frame,
// over everything the pipelines rendered (the developer tools' overlays:
// the debug messages, the galaxy analyzer's mass image, the planet
// editor's preview). The client runs the drawers after the frame's
// pipelines with the back buffer bound, in the order they were added,
// then flushes and draws the debug draw's queue over them.
//
// A drawer is added once (a second Add keeps its place) and removed before
// it goes; Remove waits for a run under way. Add and Remove take the
// drawers' lock, so they are called from any thread but never from inside
// a drawer; Run is the renderer's (the device thread).
#pragma once

#include <cstdint>

class DebugDraw;
class QuadRenderer;

struct ScreenDrawTarget {
  QuadRenderer* quads = nullptr;  // the renderer's screen quads (never null in a run)
  DebugDraw* debug = nullptr;     // the frame's debug draw (null: none this frame)
  uint32_t width = 0;             // the back buffer's size in pixels
  uint32_t height = 0;
};

class IScreenDrawer {
 public:
  virtual void DrawOnScreen(const ScreenDrawTarget& target) = 0;

 protected:
  ~IScreenDrawer() = default;
};

namespace screen_draw {
void Add(IScreenDrawer* drawer);
void Remove(IScreenDrawer* drawer);
bool Contains(const IScreenDrawer* drawer);
// Runs every drawer on the target; the number run. Nothing without quads
// or with an empty size.
uint32_t Run(const ScreenDrawTarget& target);
}  // namespace screen_draw
